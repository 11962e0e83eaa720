// stage: fragment
// vertex: VertexBiTexture
// A box of nRuns * nRun + nRest texels along vAxis, starting nFirst texels from the target's texel
// t, divided by fDivisor: nRuns runs of nRun texels read from unit 0 (Blur_Run.glsl's sums of
// unit 1) nRun texels apart, then the nRest texels left over read from unit 1 itself. Unit 0 is read
// about t + nOffset0 and unit 1 about t + nOffset1, so either may reach past the other's edges.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int nFirst;
uniform int nRun;
uniform int nRuns;
uniform int nRest;
uniform int nOffset0;
uniform int nOffset1;
uniform float fDivisor;
uniform vec2 vAxis;
varying vec2 vRTCoord;

void main()
{
    vec2 t = TargetTexel(vRTCoord);
    vec2 texel0 = TexelStep(Texture0), step0 = vAxis * texel0;
    vec2 texel1 = TexelStep(Texture1), step1 = vAxis * texel1;
    vec2 first0 = Texture0.vShift, last0 = Texture0.vShift + Texture0.vScale;
    vec2 first1 = Texture1.vShift, last1 = Texture1.vShift + Texture1.vScale;
    vec2 start0 = Texture0.vShift + (t + vAxis * float(nOffset0 + nFirst)) * texel0;
    vec2 start1 = Texture1.vShift + (t + vAxis * float(nOffset1 + nFirst + nRuns * nRun)) * texel1;
    vec4 sum = vec4(0.0);
    for (int k = 0; k < nRuns; ++k)
        sum += texture2D(Texture0_texture, clamp(start0 + step0 * float(k * nRun), first0, last0));
    for (int i = 0; i < nRest; ++i)
        sum += texture2D(Texture1_texture, clamp(start1 + step1 * float(i), first1, last1));
    gl_FragColor = sum / fDivisor;
}
