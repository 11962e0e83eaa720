// "Charcoal": the edges of a smoothed gray picture become soft dark strokes in a pen colour on a
// surface colour, optionally tinted with the source's own colours, finished by an S-shaped
// contrast curve.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CCharcoal final : public CEffect<CCharcoal> {
public:
    EASEL_EFFECT_DECLARATIONS(6, 10);


    // The 256-entry contrast table for contrast c.
    static void CreateGammaTable(float c, unsigned char* table);
    // The table for c over the colour channels of the overlap; alpha is the source's. 8-bit
    // four-channel frames only; source may be destination.
    static bool Contrast(CFrame* source, CFrame* destination, float c);

    // What a render takes from the six parameters.
    struct Settings {
        float fWidth;     // w = 2 x Width + 0.01
        float fDetails;   // e = 1 - Details
        float fContrast;  // c
        float fColor;     // the Color slider as read
        uint32_t dwPen;   // the Charcoal colour, 0x00BBGGRR
        uint32_t dwPaper; // the Surface colour
        int nColor;       // N = 255 x Color, truncated
    };
    static Settings ReadSettings(IVideoHost* host);
    // The blur size for a picture `height` rows high: w x sqrt(height / 240 x field factor).
    static float BlurSigma(float width, int height, int field);
    // Pen, surface and source colours mixed by the strokes in Q (a gray picture), pixel by pixel of
    // the overlap of P and Q.
    static bool DrawStrokes(CFrame& P, CFrame& Q, const Settings& settings);
};
