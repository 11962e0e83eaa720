// "Oil": every pixel takes the colour of the most frequent luminance level in a window about it,
// then hue, saturation and brightness are scaled, a median smooths the strokes, and the result is
// mixed with the source.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class COilPaint final : public CEffect<COilPaint> {
public:
    EASEL_EFFECT_DECLARATIONS(6, 8);

    // What a render takes from the six parameters and the height of the picture it works on.
    struct Settings {
        float fHue;         // Color Shift + 0.5
        float fSaturation;  // Color + 0.5
        float fBrightness;  // Brightness + 0.5
        float fBlend;
        int nRx, nRy;       // brush radii across and down
        int nMx, nMy;       // median radii
    };
    static Settings ReadSettings(IVideoHost* host, int height, int fieldFactor);
    // Two medians instead of one for pictures this high.
    static bool TwoMedians(int height, int fieldFactor) { return fieldFactor * height > 500; }

    // The luminance bin of a BGRA pixel: (77 R + 150 G + 29 B) >> 8.
    static int Bin(const unsigned char* pixel) { return (77 * pixel[2] + 150 * pixel[1] + 29 * pixel[0]) >> 8; }

    // The mode filter from a bordered frame (rx columns more on either side, ry rows more above and
    // below) into the overlap of dst with its interior. Each output pixel is the colour last entered
    // into the most frequent bin of its (2 rx + 1) x (2 ry + 1) window, the lowest bin among equal
    // counts, as the window travels down each column from the left; `tables` are four tables of
    // 256 words, `bins` a byte for each pixel of the bordered frame. False for frames that are not
    // 8-bit BGRA.
    static bool ModeFilter(CFrame& bordered, CFrame& dst, int rx, int ry, uint32_t* tables, unsigned char* bins);
    // The histogram tables, the bordered copy and the filter: the whole mode step of a frame, in
    // place allowed.
    static bool ModeStep(CFrame& src, CFrame& dst, int rx, int ry, MemoryAllocator* allocator);
    // The median once, or twice when `twice`.
    static bool Smooth(CFrame& frame, const Settings& s, bool twice);
};
