// "Mural": the picture as a painted mural. A colour twist sets saturation, brightness and contrast,
// the edge-preserving smoothing flattens it into areas of even colour (Smoothing), an unsharp mask
// brings shading back into the areas (Shading), and the result is mixed with the source (Blend).
// The processor path works on the host's frames in their own format.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CSmoother final : public CEffect<CSmoother> {
public:
    EASEL_EFFECT_DECLARATIONS(6, 12);


    // What a render takes from the six sliders.
    struct Settings {
        float fColor;
        float fBrightness;
        float fContrast;
        float fRange;    // 0.5 x Smoothing + 0.1
        float fSize;     // Smoothing^2 x 0.6 + 0.2
        float fShading;  // 0.01 + Shading
        float fBlend;    // 0.01 + Blend (the GPU's mix weight is 0.01 + 0.99 x Blend)
        float fBlendSlider;
    };
    static Settings ReadSettings(IVideoHost* host);

    // The unsharp mask's blur length for a picture `height` rows high: even, at least 2.
    static int BlurLength(float size, int height);
    // The unsharp mask's 8-bit tables: a colour sample becomes high[source] - low[blurred].
    static void CreateUnsharpTables(float amount, int low[256], int high[256]);

    // The unsharp mask of source into destination over their overlap; the destination's alpha is
    // not written. Amount or size not above 0 copies. False when a frame has no buffer, the format
    // is not one of the four colour formats, or a step fails.
    static bool DetailEnchancer(CFrame* source, CFrame* destination, float amount, float size, bool field,
                                MemoryAllocator* allocator);

private:
    template <class Pixel>
    static bool DetailEnchancer8u(CFrame* source, CFrame* blurred, CFrame* destination, float amount);
    template <class Pixel>
    static bool DetailEnchancer32f(CFrame* source, CFrame* blurred, CFrame* destination, float amount);
};
