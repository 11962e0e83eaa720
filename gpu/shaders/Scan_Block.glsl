// stage: fragment
// vertex: VertexDefault
// The first half of running sums along vAxis: each texel plus those before it inside its block of
// nBlock texels (blocks start at the region's start). Scan_Carry then adds the blocks before.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform vec2 vAxis;
uniform int nBlock;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;

void main()
{
    float along = dot(TargetTexel(vRTCoord), vAxis);
    int inBlock = int(along - float(nBlock) * floor(along / float(nBlock)));
    vec4 sum = texture2D(Texture0_texture, vTexCoord0);
    // Never past the region's start: the block starts inside it.
    vec2 back = -vAxis * TexelStep(Texture0);
    for (int k = 1; k < 128; ++k) {
        if (k > inBlock)
            break;
        sum += texture2D(Texture0_texture, vTexCoord0 + float(k) * back);
    }
    gl_FragColor = sum;
}
