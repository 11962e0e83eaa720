// "Lumivane Plus": a glowing halo around the bright parts of the picture. The colour-twisted
// picture is spread by an elliptic dilation whose size follows Halo and the frame height, its edges
// are brought out by a 3 x 3 edge kernel mixed in by Edges, the halo is softened by a 3 x 3 soft
// kernel and blended over the source by Blend.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CLumivane final : public CEffect<CLumivane> {
public:
    EASEL_EFFECT_DECLARATIONS(6, 11);

    // 3 x 3 kernels in row order, in tables of 16 whose last seven entries are 0. Both are symmetric
    // about their centre, so the processor's convolution and the GPU's correlation agree.
    static const float afSharpenKernel[16];
    static const float afSoftKernel[16];

    // What a render takes from the six sliders.
    struct Settings {
        float fColor;
        float fBrightness;
        float fContrast;
        float fHalo;
        float fEdges;
        float fBlend;
    };
    static Settings ReadSettings(IVideoHost* host);

    // The sizes a picture `height` rows high gets at field factor f (1 or 2).
    struct Halo {
        int n;            // f x height x Halo / 10, even
        int d;            // n + 1: the dilation mask's width and the scratch frames' margin
        int maskHeight;   // max(1, d / f)
        int edgeWeight;   // Edges x 255
        int blendWeight;  // Blend x 255
        // The processor's mask holds no cell (a radius of 0): the dilation copies.
        bool Empty() const { return d / 2 == 0 || maskHeight / 2 == 0; }
    };
    static Halo Sizes(const Settings& settings, int height, int fieldFactor);

    // The processor chain's steps on the scratch frames X and Y, (W + 2d) x (H + 2d).
    static bool SpreadHalo(CFrame& X, CFrame& Y, const Halo& halo, int width, int height);
    static bool DrawEdges(CFrame& X, CFrame& Y, const Halo& halo);
};
