// stage: fragment
// vertex: VertexDefault
// The second half of running sums along vAxis, over the output of Scan_Block: each texel plus the
// last texel of every block of nBlock texels before its own, which holds that block's sum.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform vec2 vAxis;
uniform int nBlock;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;

void main()
{
    vec2 here = TargetTexel(vRTCoord);
    int block = int(floor(dot(here, vAxis) / float(nBlock)));
    vec4 sum = texture2D(Texture0_texture, vTexCoord0);
    vec2 across = here - vAxis * dot(here, vAxis);
    for (int b = 0; b < 256; ++b) {
        if (b >= block)
            break;
        sum += texture2D(Texture0_texture, TexelAt(Texture0, across + vAxis * float(b * nBlock + nBlock - 1)));
    }
    gl_FragColor = sum;
}
