// "Colored Pencil": the picture is smoothed with the edge-preserving smoothing, then each colour
// channel of each pixel is redrawn through a shading table indexed by its value and by its largest
// difference to its neighbours (strong differences become dark pencil lines, flat areas paper white
// or light shading), and a colour twist sets contrast, brightness, saturation and hue.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/EffectBase.h"

class CColoredPencil final : public CEffect<CColoredPencil> {
public:
    EASEL_EFFECT_DECLARATIONS(6, 10);

    // What a render takes from the six parameters.
    struct Settings {
        float fShade;       // 0.3 + 0.7 x (1 - Fill)
        float fDetail;      // 0.85 - 0.85 x Details
        float fContrast;    // the twist's four values
        float fBrightness;
        float fSaturation;
        float fHue;
    };
    static Settings ReadSettings(IVideoHost* host);
    // The smoothing's range for a detail value.
    static float SmoothingRange(float detail) { return 0.5f * detail + 0.1f; }

    // Entry [i][j]: the channel value i redrawn for a largest difference j to its neighbours.
    struct ShadingTable {
        unsigned char v[256][256];
    };
    static std::unique_ptr<ShadingTable> BuildShadingTable(float shade);
    // Q's pixels redrawn through the table from C, Q bordered by one repeated pixel on every side:
    // each colour byte against the same byte of the rows above, at and below it in its own column
    // and the one to its left. Alpha is C's. 8-bit BGRA frames, C two pixels wider and higher.
    static bool Shade(CFrame& C, CFrame& Q, const ShadingTable& table);

private:
    // The passes of a GPU render; the result lands in T2.
    bool Draw(const TextureParams& source, CGPUTexture& T1, CGPUTexture& T2, CGPUProgram& shading,
              const Settings& s, int field);
};
