// "Posterize": hue, saturation and brightness scaled in HSV, then every colour channel reduced to a
// few levels (2 to 9), plain or dithered: the flat colour areas of a poster print. Works on the
// host's formats; float frames keep 16 bits through the effect.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CPosterize final : public CEffect<CPosterize> {
public:
    EASEL_EFFECT_DECLARATIONS(5, 8);


    // What a render takes from the five parameters.
    struct Settings {
        float fHue;         // h = 0.5 + Color Shift
        float fSaturation;  // s = 0.5 + Color
        float fValue;       // v = 0.5 + Brightness
        int nLevels;        // L = Levels item + 2
        int nDither;        // the Dither item: none, three error diffusions, Bayer
        // The three factors as the 16-bit HSV scaling takes them: 128 x factor, truncated.
        uint16_t Steps(float factor) const { return static_cast<uint16_t>(128.0f * factor); }
        // All three at 128: the HSV step changes nothing.
        bool KeepsColours() const { return Steps(fHue) == 128 && Steps(fSaturation) == 128 && Steps(fValue) == 128; }
    };
    static Settings ReadSettings(IVideoHost* host);

    // The paths of the 8-bit formats and of the float formats, from S into D (W x H views).
    static bool Posterize8u(CProcessorRender& render, const Settings& settings);
    static bool Posterize32f(CProcessorRender& render, const Settings& settings);
};
