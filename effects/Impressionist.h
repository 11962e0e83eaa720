// "Impressionist": the picture repainted with straight random brush strokes, each in the mean
// colour of the source under it, then optionally smoothed by a median, colour-twisted and mixed
// with the source.
//
// Both paths draw the same strokes from one source (the settings, the derived values, the
// generator's seed and GetRandomLine in draw order); the processor paints them, the GPU receives
// them as point records.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Random.h"
#include "effects/EffectBase.h"

class CImpressionist final : public CEffect<CImpressionist> {
public:
    EASEL_EFFECT_DECLARATIONS(12, 13);


    // The twelve parameters as a render reads them.
    struct Settings {
        float fBrushSize;
        float fBrushStroke;
        float fBrushAngle;
        bool bRandomSize;
        bool bRandomAngle;
        bool bLockVariations;
        float fBlend;
        float fContrast;
        float fBrightness;
        float fColor;
        float fColorShift;
        float fSmoothing;
    };
    static Settings ReadSettings(IVideoHost* host);

    // What a render of a width x height overlap works with.
    struct Derived {
        float fAspect;    // a, the stroke aspect
        int nLength;      // l = trunc(L x a), L = H / 8 at Brush Size 1
        int nWidth;       // w
        float fAngle;     // the fixed brush angle, radians
        int64_t nStrokes; // N, one stroke per ten pixels
        float fHue;       // the twist's hue, compressed to 0.35 .. 0.65
        float fSmooth;    // s = Smoothing squared
    };
    static Derived Derive(const Settings& s, int width, int height, float aspect);
    // The median radii for smoothing s > 0 of a picture `height` rows high.
    static void SmoothingRadii(float smooth, int height, float aspect, int& rx, int& ry);
    // The generator's seed: fixed with Lock Variations, else the host's number of the frame (0
    // without a record).
    static unsigned Seed(const Settings& s, const RenderInfo* info);

    // One stroke: end points in pixels of the frame and a width in pixels.
    struct Stroke {
        int32_t x0, y0, x1, y1;
        float fWidth;
    };
    static Stroke GetRandomLine(CRandom& random, int width, int height, float angle, bool randomAngle, int length,
                                int strokeWidth, bool randomSize, float aspect);
    // The N strokes of a render in draw order, each handed to `take(const Stroke&)`.
    template <class Take>
    static void ForEachStroke(const Settings& s, const Derived& d, const RenderInfo* info, int width, int height,
                              Take&& take) {
        CRandom random(Seed(s, info));
        for (int64_t i = 0; i < d.nStrokes; ++i)
            take(GetRandomLine(random, width, height, d.fAngle, s.bRandomAngle, d.nLength, d.nWidth, s.bRandomSize,
                               d.fAspect));
    }

    // One span of a stroke's walk: along column `line` (a stroke nearer horizontal) or row `line`
    // (nearer vertical), `count` pixels from `first` on.
    struct Span {
        int line;
        int first;
        int count;
    };
    // The spans of a stroke in walk order, unclipped; the first column (or row) of the walk is not
    // part of the stroke. Answers whether the spans run down columns.
    static bool Walk(const Stroke& stroke, float aspect, std::vector<Span>& spans);

    // The strokes over D in the mean colours of S under them, later strokes winning, for S and D
    // of one pixel format (any of the four) and the same size. Strokes are visited last first, so
    // each pixel is written once and only strokes that stay visible need a colour.
    static bool PaintStrokes(CFrame& S, CFrame& D, const std::vector<Stroke>& strokes, float aspect);

    // A stroke as the GPU takes it: x0 / (W - 1), y0 / (H - 1), x1 / (W - 1), y1 / (H - 1) (each
    // integer times the reciprocal, 1 for a size of 1) and half the width in pixels.
    static void MakeRecord(const Stroke& stroke, int width, int height, float record[5]);

private:
    // Everything of a GPU render but the usage report; false, the destination untouched, when any
    // step fails.
    bool PaintOnGPU(IVideoHost* host, TextureParams& source, TextureParams& destination, RenderInfo* info);
    bool PaintPasses(const Settings& s, const Derived& d, const RenderInfo* info, TextureParams& source, int mirror,
                     CGPUTexture& E, CGPUTexture& S, CGPUTexture& A, CGPUTexture& B, CGPUTexture& C,
                     CGPUProgram& strokes, CGPUProgram& colours, CGPUProgram& compose, CGPUBuffer& records);
};
