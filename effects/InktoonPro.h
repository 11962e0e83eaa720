// "Inktoon Plus": a cartoon. The picture is median-filtered into flat areas of paint whose
// brightness is quantised into a few layers, whose hue and saturation are shifted and scaled and
// whose contrast is reshaped by an S-curve; black ink lines come from the edges by a pencil-sketch
// technique (grey, edge-preserving smoothing, inversion, a radial blur, a colour dodge and a
// doubled contrast curve); the lines are merged into the paint, an unsharp mask adds bold shading at
// the edges, and the result is blended with the source.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/EffectBase.h"

// The sharpen kernel both paths share.
class CContrast {
public:
    // n x n (n odd): -1 / d^2 on the ring, the whole scaled so the ring sums to -v, and v + 1 at the
    // centre; the kernel sums to 1. Nothing happens for a null pointer.
    void fillCore(float* values, int n, double v);
};

class CCartoonPro final : public CEffect<CCartoonPro> {
public:
    static const EffectParamInfo s_Params[17];
    static const char* const _s_szPresetNames[21];
    static const uint64_t _s_llPresetData[21 * 17];
    static const char* const _s_szToolTips[17];
    static const EffectTables s_Tables;

    bool Render(IVideoHost* host, FrameParams* source, FrameParams* secondSource, FrameParams* destination,
                RenderInfo* info) override;
    bool GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned n) override;
    bool RenderGL(IVideoHost* host, TextureParams* source, TextureParams* secondSource, TextureParams* destination,
                  RenderInfo* info) override;

    // The working values of one render, as both paths compute them from the sliders.
    struct Settings {
        float fDensity;     // d
        float fCleanUp;     // c = 0.85 x Clean Up
        float fWidth;       // w
        float fMix;         // m
        float fLayers;      // L = 3 x Layers^2
        float fSmooth;      // s
        float fSharpen;     // k
        float fShading;     // a = 2 x Shading
        float fShadingSize; // q = Shading + 0.01
        float fColorShift;  // h
        float fColor;       // sat
        float fBrightness;  // b: values below the middle pulled towards it
        float fContrast;    // t
        float fBlend;
    };
    static Settings ReadSettings(IVideoHost* host);
    // The slider values as the host hands them, in parameter order (group rows ignored).
    static Settings Derive(const float sliders[17]);
    static float Brightness(float slider);

    // Sizes that follow the picture height.
    struct MedianRadii {
        int rx, ry;
    };
    static MedianRadii MedianRadius(float smooth, int height, int field);
    static int LineBorder(float width, int height);          // r of the line image
    static int DetailBlurSize(float shadingSize, int height); // z of the unsharp mask
    static int HueStep(float colorShift);                     // hs, in 1/256 of a turn
    // c1 and c2 of the line contrast.
    static void LineStrength(float cleanUp, float density, float& c1, float& c2);

    // The contrast table of curve weight alpha, power control beta and power base B.
    static void ContrastTable(float alpha, float beta, float base, unsigned char table[256]);
    // The table applied twice to every colour sample (alpha copied); gray or 8-bit four-channel
    // frames of one depth, over their overlap. src may be dst.
    static bool Contrast(CFrame* src, CFrame* dst, float alpha, float beta, float base);
    // The paint: median, contrast curve, HSV quantisation, optional sharpening, contrast curve.
    static bool Clasterize(CFrame& src, CFrame& dst, float strength, float layers, float smooth, float colorShift,
                           float color, float sharpen, float contrast, float brightness, int field);
    // The value map of Layers' bands over the histogram of V: each band's values map towards the
    // band's mean by the strength g / 256.
    static void BandTable(const uint64_t histogram[256], int bands, int g, unsigned char map[256]);
    // The line image: dark lines on white in an 8-bit one-channel frame.
    static bool SmoothLine(CFrame& src, CFrame& lines, float cleanUp, float density, float width, int field,
                           MemoryAllocator* allocator);
    // The radial kernel of the line blur: (2R + 1)^2 weights falling with the square root of the
    // distance, summing to 1.
    static std::vector<float> RadialKernel(int R);
    // src filtered with RadialKernel(R) into dst inset by R, as a plain 2-D filter places it (within
    // one level of it, through a few separable terms): one-channel 8-bit frames of one size.
    static bool RadialBlur(CFrame& src, CFrame& dst, int R);
    // Darkens the paint where the line image is darker than the paint's luminance.
    static bool MergeLines(CFrame& paint, CFrame& lines, float mix);
    // An unsharp mask of the colour channels.
    static bool DetailEnchancer(CFrame& src, CFrame& dst, float amount, float q, MemoryAllocator* allocator);

private:
    // The GPU stages: the paint into `paint`, the line image into `lines`, and merge, detail and
    // blend into `result`. Each answers whether every one of its steps succeeded.
    bool PaintGL(TextureParams& S8, TextureParams& paint, GLShaderProgram& contrast, const Settings& s, int field);
    bool LinesGL(TextureParams& S8, TextureParams& lines, GLShaderProgram& contrast, const Settings& s, int field);
    bool FinishGL(TextureParams& S8, TextureParams& paint, TextureParams& lines, TextureParams& result,
                  TextureParams& scratch, const Settings& s);
    // One quad into `target` with `program` bound, sampling t0 (and t1) as they are.
    template <class Uniforms>
    bool Draw(GLShaderProgram& program, const TextureParams& target, const TextureParams& t0, const TextureParams* t1,
              Uniforms&& uniforms);
    // The same with a program of its own, built for the pass and freed after it.
    template <class Uniforms>
    bool DrawWith(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment,
                  const TextureParams& target, const TextureParams& t0, const TextureParams* t1, Uniforms&& uniforms);
};
