// "Water Color": a colour twist, then a large median that flattens the picture into patches of
// colour whose size follows the brush and the frame height, a sharpen that gives the patches crisp
// borders, and a mix back with the source.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CWaterColor final : public CEffect<CWaterColor> {
public:
    EASEL_EFFECT_DECLARATIONS(6, 11);

    // What a render takes from the six parameters.
    struct Settings {
        float fBrush;       // 5 x Brush Width + 1
        float fContrast;    // the twist's four values
        float fBrightness;
        float fSaturation;
        float fHue;         // 0.5 + 0.3 x (Color Shift - 0.5)
        float fBlend;
    };
    static Settings ReadSettings(IVideoHost* host);

    // The median's window for a picture `height` rows high and how often it runs.
    struct MedianWindow {
        int nRadiusX;
        int nRadiusY;
        int nPasses;  // 0 when the radius is 0
    };
    static MedianWindow Window(int height, int field, float brush);
    // The median passes on an 8-bit BGRA frame in place.
    static bool Flatten(CFrame& frame, const MedianWindow& window);
    // The painted picture in D mixed with the source S by blend, in the host's format; blend 1
    // keeps the painted picture.
    static bool Blend(CFrame& S, CFrame& D, float blend);

    // The GPU sharpen, row by row: twice the texel less the mean of its eight neighbours, as the
    // processor's sharpen.
    static const float s_afSharpen[9];

private:
    // The passes of a GPU render; the result lands in T1.
    bool Paint(const TextureParams& source, CGPUTexture& T1, CGPUTexture& T2, const Settings& s,
               const MedianWindow& window);
    // T1's picture through the processor's median, and T1 made again from the result.
    bool FlattenOnProcessor(CGPUTexture& T1, const MedianWindow& window);
};
