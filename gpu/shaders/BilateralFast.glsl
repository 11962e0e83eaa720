// The body of both directions of the bilateral filter; the stage defines BILATERAL_AXIS, the unit
// step along its direction, before including it.
uniform int SwapChannels;
uniform int nKernelHalfSize;
uniform float fPosScale;
uniform float fValScale;
uniform float fPosAdjustment;
varying vec2 vTexCoord0;

void main()
{
    vec2 axis = BILATERAL_AXIS;
    vec4 centre = SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(0.0));
    float w0 = exp(fPosAdjustment);
    vec4 sum = centre * w0;
    vec4 total = vec4(w0);
    for (int i = 1; i <= nKernelHalfSize; ++i) {
        float position = fPosScale * float(i * i) + fPosAdjustment;
        for (int side = -1; side <= 1; side += 2) {
            vec4 n = SampleNear(Texture0_texture, Texture0, vTexCoord0, axis * float(side * i));
            vec4 d = n - centre;
            vec4 w = exp(vec4(position) + fValScale * d * d);
            sum += w * n;
            total += w;
        }
    }
    gl_FragColor = ApplySwap(SwapChannels, sum / total);
}
