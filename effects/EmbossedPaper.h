// "Paper Collage": the brightness of a smoothed grey copy is sliced into 2 to 8 levels; each level
// becomes a sheet of paper covering every pixel at least as bright, coloured between the mean
// source colour of its pixels and a foreground-to-background ramp, and casting a soft shadow on the
// sheets below it.
//
// The one effect whose first base is the usage reporting: the GPUEffectHelper part the host holds
// follows it.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CEmbossedPaper final : public CBaseEffectHelper, public CEffect<CEmbossedPaper> {
public:
    EASEL_EFFECT_DECLARATIONS(11, 14);

    static constexpr int kMaxLayers = 8;

    // What a render takes from the eleven parameters.
    struct Settings {
        float fBalance, fRounding, fDistance, fAngle, fContrast;
        uint32_t dwForeground, dwBackground, dwShadow;  // 0x00BBGGRR
        int n;        // layers: 6 x Layers + 2
        int nBlend;   // b = 255 x Blend Colors
        int nShadow;  // s = 255 x (1 - Shadow)
        float fPhi;   // the shadow's angle
    };
    static Settings ReadSettings(IVideoHost* host);
    // J, the blur length for a picture `height` rows high.
    static int BlurLength(const Settings& s, int height);
    // d, the shadow distance.
    static int ShadowDistance(const Settings& s, int height, int fieldFactor);
    // The processor's shadow offsets: cos and sin of phi times d (sin halved for fields), rounded
    // with a 0.7 bias away from zero.
    static void ShadowOffsets(float phi, int d, int fieldFactor, int& dx, int& dy);

    // The n levels and the 256-entry table taking a grey value to its level.
    static void CreateGammaTable(float balance, int n, int* levels, unsigned char* table);

    // The mean red, green and blue (0 to 255) of the source pixels of each level, and their number;
    // a level without pixels has means of 0.
    struct LayerMeans {
        RGBColour mean[kMaxLayers] = {};
        uint64_t count[kMaxLayers] = {};
    };
    // The colour of each layer from its mean, the ramp and the contrast step.
    static void LayerColours(const Settings& s, const int* levels, const LayerMeans& means, RGBColour* colours);
    // The running shadow colour after a sheet of colour `under` is laid.
    static RGBColour NextShadow(RGBColour shadow, RGBColour under, int s);

    // Lays the sheets of the grey picture into it, with the colours of the source; the layer
    // masks and their shadows in frames of its own. False, the grey picture half written, when
    // one of them cannot be made.
    static bool Process(CFrame& source, CFrame& grey, const Settings& s, int fieldFactor, MemoryAllocator* allocator);
    // The 3 x 3 low-pass of a one-byte frame in place, zero outside it.
    static bool LowPassFilter(CFrame* frame, MemoryAllocator* allocator);

    // The grey picture of `source` times the tint into `target`.
    bool MonoChromeGL(TextureParams& source, TextureParams& target, uint32_t tint);
    // The sheets laid onto T0 (the blurred grey picture) in turn with `other`; `result` is the one
    // that holds the collage. False on any failed step.
    bool ProcessGL(TextureParams& source, TextureParams& T0, TextureParams& other, const Settings& s, int fieldFactor,
                   const RenderInfo* info, TextureParams*& result);
    // The layer sums of a source and its grey picture read back from the GPU; false when a read-back
    // fails or the formats are not the render's.
    bool CalcColorTab(TextureParams& source, TextureParams& grey, const unsigned char* table, const int* levels, int n,
                      LayerMeans& means);
};
