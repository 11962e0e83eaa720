// stage: fragment
// vertex: VertexDefault
// The maximum of unit 0 over the disc of radius fRadius texels about the fragment's texel.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform float fRadius;
varying vec2 vTexCoord0;

void main()
{
    int reach = int(fRadius);
    vec4 peak = SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(0.0));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (float(dx * dx + dy * dy) <= fRadius * fRadius)
                peak = max(peak, SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(dx, dy)));
    gl_FragColor = peak;
}
