// stage: fragment
// vertex: VertexDefault
// The sum of nTaps texels along vAxis of unit 0 from texel t + nOffset on, t being the target's
// texel (edges replicated): the runs a long tent blur is put together from (Blur_Comb.glsl). The
// offset lets the target reach past the source's edges.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int nTaps;
uniform int nOffset;
uniform vec2 vAxis;
varying vec2 vRTCoord;

void main()
{
    vec2 texel = TexelStep(Texture0), step = vAxis * texel;
    vec2 first = Texture0.vShift, last = Texture0.vShift + Texture0.vScale;
    vec2 start = Texture0.vShift + (TargetTexel(vRTCoord) + vAxis * float(nOffset)) * texel;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < nTaps; ++i)
        sum += texture2D(Texture0_texture, clamp(start + step * float(i), first, last));
    gl_FragColor = sum;
}
