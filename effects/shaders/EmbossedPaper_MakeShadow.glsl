// stage: fragment
// vertex: VertexBiTexture
// A sheet's shadow: the canvas (unit 1) with fShadowColor laid over it through the mask (unit 0)
// moved by fShift (a part of the target's size) and softened over 3 x 3 texels, the mask being 0
// outside the picture. The softened cover is rounded to a byte, as the processor's is.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform vec2 fShift;
uniform vec4 fShadowColor;
varying vec2 vRTCoord;
varying vec2 vTexCoord1;

void main()
{
    vec2 target = TargetTexel(vRTCoord);
    vec2 shift = floor(fShift * vRTSize + 0.5);
    float cover = 0.0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            vec2 at = target - shift + vec2(float(i), float(j));
            if (all(greaterThanEqual(at, vec2(0.0))) && all(lessThan(at, vRTSize)))
                cover += texture2D(Texture0_texture, TexelAt(Texture0, at)).r;
        }
    float a = floor(cover * 255.0 / 9.0 + 0.5) / 255.0;
    vec4 canvas = texture2D(Texture1_texture, vTexCoord1);
    gl_FragColor = vec4(mix(canvas.rgb, fShadowColor.rgb, a), canvas.a);
}
