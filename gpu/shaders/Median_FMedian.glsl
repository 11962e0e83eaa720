// stage: fragment
// vertex: VertexDefault
// The diagonal median, selection: for the j-th texel of the diagonal (target texel j of one row)
// the value below which half of its window's histogram (row j of unit 0, 256 buckets) lies, per
// channel, as 0..1.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int nRadius;
varying vec2 vRTCoord;

void main()
{
    float j = TargetTexel(vRTCoord).x;
    float side = float(2 * nRadius + 1);
    float middle = floor(side * side * 0.5) + 1.0;
    vec4 running = vec4(0.0);
    vec4 median = vec4(255.0);
    for (int b = 0; b < 256; ++b) {
        running += texture2D(Texture0_texture, TexelAt(Texture0, vec2(float(b), j)));
        median = min(median, mix(vec4(255.0), vec4(float(b)), vec4(greaterThanEqual(running, vec4(middle)))));
    }
    gl_FragColor = median / 255.0;
}
