// stage: fragment
// vertex: VertexDefault
// Every colour channel of unit 0 reduced to nLevel levels as the processor reduces 8-bit samples:
// the sample v goes to the nearest of the levels k x 255 / (L - 1), written rounded half up.
#version 120
#include "Prelude.glsl"

uniform int nLevel;
varying vec2 vTexCoord0;

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    float steps = float(nLevel - 1);
    vec3 v = floor(c.rgb * 255.0 + 0.5);
    // No sample lies halfway between two levels, so the quotient stays clear of whole numbers.
    vec3 k = floor((2.0 * v * steps + 255.0) / 510.0);
    // Level k is k x 255 / (L - 1) rounded half up; a quarter of the smallest fraction (1 / (2 (L - 1)))
    // keeps an inexact division from falling below a whole number.
    vec3 level = floor((510.0 * k + steps) / (2.0 * steps) + 0.25 / steps);
    gl_FragColor = vec4(level / 255.0, c.a);
}
