// stage: fragment
// vertex: VertexDefault
// The band table: target texel v (0 to 255) gets the value v maps to. The 256 values fall into
// nBlocksNumber bands, band i running from i 256 / n up to (i + 1) 256 / n (integer divisions);
// each value moves towards its band's mean (counted in the third component of the histogram on
// unit 0) by fMix, 1 taking it there. An empty band has the mean 0.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform float fMix;
uniform int nBlocksNumber;
varying vec2 vRTCoord;

void main()
{
    int v = int(TargetTexel(vRTCoord).x);
    int n = max(nBlocksNumber, 1);
    int lo = 0;
    int hi = 256;
    for (int i = 0; i < 256; ++i) {
        if (i >= n)
            break;
        int a = i * 256 / n;
        int b = (i + 1) * 256 / n;
        if (v >= a && v < b) {
            lo = a;
            hi = b;
        }
    }
    float sum = 0.0;
    float count = 0.0;
    for (int j = 0; j < 256; ++j) {
        if (j >= lo && j < hi) {
            float k = texture2D(Texture0_texture, TexelAt(Texture0, vec2(float(j), 0.0))).b;
            sum += float(j) * k;
            count += k;
        }
    }
    float mean = count > 0.0 ? floor(sum / count) : 0.0;
    float g = floor(fMix * 256.0);
    float mapped = mod(floor((g * mean + float(v) * (256.0 - g)) / 256.0), 256.0);
    gl_FragColor = vec4(mapped / 255.0);
}
