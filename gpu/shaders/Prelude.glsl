// Included by every stage, after the stage's own #version line: the uniforms the library fills
// by itself when a program is built with automatic uniforms, and a few helpers.
//
// For texture unit N (0 to 9; the library sets units 0 to 7) the sampler TextureN_texture and the
// coordinate uniforms TextureN.<member> below. The spaces they convert between, per axis, with
// L = the texels of the texture's region less one:
//   RT    0..1 across the render target, edge to edge: the quad's texture coordinate
//   NORM  0 at the centre of the region's first texel, 1 at the centre of its last
//   TEX   0..1 across the region, edge to edge
//   TEXi  texel index inside the region, 0..L
// vScale and vShift take NORM to the coordinate texture2D samples at; one texel further along is
// vScaleTEXi more. A program declares (uses) only the members it needs; the others are skipped.
//
// Of the render target: vRTSize in pixels, and vRT2NORM_Scale, vRT2NORM_Shift taking RT to the
// target's own NORM (0 at its first pixel's centre, 1 at its last's).
//
// The shared vertex stages hand on, for the fragment stages to declare as they need:
//   varying vec2 vRTCoord;    RT of the fragment
//   varying vec2 vTexCoord0;  where unit 0 is sampled for the fragment: the target's first and
//                             last pixels meet the region's first and last texels
//   varying vec2 vTexCoord1;  the same for unit 1 (VertexBiTexture, VertexTriTexture)
//   varying vec2 vTexCoord2;  the same for unit 2 (VertexTriTexture)

struct TexInf {
    vec2 vScale;
    vec2 vShift;
    vec2 vScaleTEXi;
    vec2 vShiftTEXi;
    vec2 vRT2TEX_Scale;
    vec2 vRT2TEX_Shift;
    vec2 vRT2TEXi_Scale;
    vec2 vRT2TEXi_Shift;
    vec2 vTEX2NORM_Scale;
    vec2 vTEX2NORM_Shift;
    vec2 vTEX2TEXi_Scale;
    vec2 vTEX2TEXi_Shift;
    vec2 vTEXi2NORM_Scale;
    vec2 vTEXi2NORM_Shift;
    vec2 vNORM2TEXi_Scale;
    vec2 texelSize;
    vec2 roiLeftTop;
    vec2 roiWH;
};

uniform TexInf Texture0;
uniform TexInf Texture1;
uniform TexInf Texture2;
uniform TexInf Texture3;
uniform TexInf Texture4;
uniform TexInf Texture5;
uniform TexInf Texture6;
uniform TexInf Texture7;
uniform TexInf Texture8;
uniform TexInf Texture9;

uniform sampler2D Texture0_texture;
uniform sampler2D Texture1_texture;
uniform sampler2D Texture2_texture;
uniform sampler2D Texture3_texture;
uniform sampler2D Texture4_texture;
uniform sampler2D Texture5_texture;
uniform sampler2D Texture6_texture;
uniform sampler2D Texture7_texture;
uniform sampler2D Texture8_texture;
uniform sampler2D Texture9_texture;

uniform vec2 vRTSize;
uniform vec2 vRT2NORM_Scale;
uniform vec2 vRT2NORM_Shift;

// The render target's NORM for an RT coordinate.
#define RT_NORM(rt) ((rt) * vRT2NORM_Scale + vRT2NORM_Shift)
// Where unit U is sampled at NORM n, and texel d = (dx, dy) away from a sampling coordinate c.
#define TEX_AT_NORM(U, n) ((U).vShift + (n) * (U).vScale)
#define TEX_OFFSET(U, c, d) ((c) + (d) * (U).vScaleTEXi)

// Formats 1, 4 and 9 keep their channels in the other order: texture2D gives (g, r, a, b) of the
// true colour, and .grab turns it into true RGBA and back again.
vec4 ApplySwap(int swapped, vec4 colour)
{
    return swapped == 1 ? colour.grab : colour;
}
