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
    // The step and the region's bounds once, not at every tap.
    vec2 step = axis * TexelStep(Texture0);
    vec2 first = Texture0.vShift, last = Texture0.vShift + Texture0.vScale;
    vec4 centre = texture2D(Texture0_texture, clamp(vTexCoord0, first, last));
    float w0 = exp(fPosAdjustment);
    vec4 sum = centre * w0;
    vec4 total = vec4(w0);
    for (int i = 1; i <= nKernelHalfSize; ++i) {
        float position = fPosScale * float(i * i) + fPosAdjustment;
        for (int side = -1; side <= 1; side += 2) {
            vec4 n = texture2D(Texture0_texture, clamp(vTexCoord0 + step * float(side * i), first, last));
            vec4 d = n - centre;
            vec4 w = exp(vec4(position) + fValScale * d * d);
            sum += w * n;
            total += w;
        }
    }
    gl_FragColor = ApplySwap(SwapChannels, sum / total);
}
