// "Pencil Rubbing": the look of a rubbing over a textured surface. A 3 x 3 relief kernel, turned
// to the angle the user chooses, runs over the picture; a colour matrix then sets contrast,
// brightness, saturation and hue. Works on the host's formats.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CPencilRubbing final : public CEffect<CPencilRubbing> {
public:
    EASEL_EFFECT_DECLARATIONS(5, 7);


    // Turns the outer ring of a 3 x 3 kernel (nine floats, row by row) by x of a full turn, in
    // steps of 45 degrees with linear interpolation between neighbouring ring entries; the entry at
    // ring place i + k moves to place i. x = 0 and x = 1 leave it as it is. Returns 1.
    static int MatrixRotate(float* kernel, float x);
    // Every float sample of the first height rows and width columns into 0..1 (NaN stays). Four-
    // channel float frames (formats 3 and 4) only.
    static bool ClampImage(CFrame* frame, int width, int height);

    // What a render takes from the five sliders.
    struct Settings {
        float fContrast;
        float fBrightness;
        float fSaturation;
        float fHue;    // 0.5 + (Color Shift - 0.5) x 0.3: at most 30 % of the slider's turn
        float fAngle;  // the kernel's turn, a fraction of a full one
    };
    static Settings ReadSettings(IVideoHost* host);
    // The relief kernel turned by the angle. It sums to 2 and is symmetric under a half turn, so
    // convolution and correlation give the same picture.
    static void BuildKernel(float angle, float kernel[9]);
    // The kernel for a picture whose rows it meets in the other order.
    static void MirrorRows(float kernel[9]);
    // The kernel over S into D (W x H views), D's outer ring replicated from the ring inside it.
    static bool Relief(CProcessorRender& render, const float kernel[9]);
};
