// The shared GPU image operations the effects chain into their GPU renders.
//
// Each operation is a small class made on the stack with the effect's GPUHelper; a call builds its
// programs from the CommonShaders records, draws full-target quads and frees everything it made
// before it returns (temporaries handed in by the caller are used and left alive). Rules they share:
// - Texture arguments are host records; a region of interest may sit anywhere inside its texture.
//   Every neighbour a program reads is held inside the source's region: past an edge it reads the
//   nearest edge texel (the edge replicates; nothing wraps round, nothing of a margin is read).
// - "Swapped" means format 1, 4 or 9: the same storage as 0, 3 or 8 with the channels in the other
//   order. Operations given swap uniforms put the channels right; the others (blur, filters,
//   segment tree, clamp) treat the four channels alike and keep the storage order they read.
// - Strict operations report true only when every step succeeded and stop at the first failure;
//   set-up-result operations report whether the program was built and the filter and blend set-up
//   held, and draw once the program is built. A caller discards the output of a failed operation.
//
// Kernel orientation. CFilter and CFilter3x3 correlate: with kernel K of w x h (row-major, rows
// running down the texture as the rows of a frame run down memory) and anchor (ax, ay),
//   out(x, y) = sum over i < w, j < h of K[j][i] * src(x + i - ax, y + j - ay).
// The processor filters convolve (the kernel reversed), out(x, y) = sum K[j][i] * src(x + ax - i,
// y + ay - j). So a kernel K at anchor (ax, ay) here equals, on the processor, K turned half round,
// K'[j][i] = K[h - 1 - j][w - 1 - i], at anchor (w - 1 - ax, h - 1 - ay); a kernel symmetric about
// its centre gives the same picture both ways. ReverseKernel makes K' from K.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Interfaces.h"
#include "core/Random.h"
#include "gpu/GPUHelper.h"

namespace GPUProcessors {

class CGPUProcessor {
public:
    explicit CGPUProcessor(GPUHelper* helper) : m_pHelper(helper) {}
    ~CGPUProcessor() { m_pHelper = nullptr; }
    CGPUProcessor(const CGPUProcessor&) = delete;
    CGPUProcessor& operator=(const CGPUProcessor&) = delete;

    // A region of at least one texel and a texture object that reports valid.
    static bool CheckTexture(const TextureParams& texture);
    // Equal regions; with withFormat also equal formats as the texture objects report them.
    static bool IsTexturesEqual(const TextureParams& a, const TextureParams& b, bool withFormat);

protected:
    GPUHelper* m_pHelper;
};

class CCopy : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    // src over the whole of dst: a source of another size is scaled (nearest texel).
    bool Process(const TextureParams& src, const TextureParams& dst);
    // src over whatever target is current, channels turned round when swap is set.
    bool ToCurrentRT(const TextureParams& src, bool swap);
    bool IsSupported();
};

class CResize : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    // As CCopy, sampling the source linearly.
    bool Process(const TextureParams& src, const TextureParams& dst);
    bool ToCurrentRT(const TextureParams& src, bool swap);
};

// A separable tent blur: kx across, ky down (window lengths). An odd length L = 2h + 1 weighs the
// offsets -h..h as 1, 2, .., h + 1, .., 2, 1; an even length L = 2h weighs -(h - 1)..h as
// 1, 2, .., h, h, .., 2, 1, the extra texel on the right and below (as the processor's tent, whose
// row and column filters are anchored at h). Lengths 0 and 1 leave the picture as it is.
class CBlur : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    // The vertical pass goes into the temporary (made here when none is given), the horizontal
    // pass from it into dst; src may be dst.
    bool Process(const TextureParams& src, const TextureParams& dst, int kx, int ky, TextureParams* temporary,
                 bool withFormat);
    bool IsSupported();

private:
    friend class CDilateEllipseFast;
    // twinTemporary: the temporary may be the channel-swapped twin of src (same storage); the blur
    // treats the four channels alike, so the order of either does not matter to it.
    bool Run(const TextureParams& src, const TextureParams& dst, int kx, int ky, TextureParams* temporary,
             bool withFormat, bool twinTemporary);
};

// One direction of a bilateral filter, for CSmooth.
class CBilateralFast : public CGPUProcessor {
public:
    enum Direction { kVertical = 1, kHorizontal = 2 };

    // The uniforms of one direction for a window of `kernel` texels.
    struct Constants {
        int nKernelHalfSize;
        float fPosScale;
        float fValScale;
        float fPosAdjustment;
    };
    static Constants GetConstants(int kernel, float rangeSigma, float spatial);

    using CGPUProcessor::CGPUProcessor;
    bool ProcessDirection(const TextureParams& src, const TextureParams& dst, int kernel, float rangeSigma,
                          float spatial, Direction direction);
    bool IsSupported();
};

// Edge-preserving smoothing: horizontal bilateral, contrast curve, vertical bilateral, contrast
// curve, through an 8-bit temporary.
class CSmooth : public CGPUProcessor {
public:
    // The window length for a region `height` rows high: 2 * trunc(height / 240 * (2 when doubled)
    // * radius * 15) in single precision (as the processor's smoothing divides), 3 at the least,
    // 619 at the most, made odd.
    static int KernelSize(int height, float radius, bool doubled);

    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src, const TextureParams& dst, float f1, float f2, float radius, float contrast,
                 bool doubled);
    bool IsSupported();
};

// Layer blends of src1 over src0 (true colour order, 0..1; the result keeps src0's alpha):
//   Hue        src1's hue with src0's saturation and luminosity
//   Pop        overlay: 2ab where src0 is below one half, else 1 - 2(1 - a)(1 - b)
//   Screen     1 - (1 - a)(1 - b)
//   Multiply   ab
//   Lighten    max(a, b); Darken min(a, b)
//   Dodge      a / (1 - b), 1 where b is 1, at most 1; monochrome writes red's result to all three
//   ColorBurn  1 - (1 - a) / b, 0 where b is 0 (1 where a is 1), at least 0
//   Negation   1 - |1 - a - b|
// with a from src0 and b from src1.
class CBlend : public CGPUProcessor {
public:
    enum BlendTypeEnum {
        kHue = 0,
        kPop,
        kScreen,
        kMultiply,
        kLighten,
        kDarken,
        kDodge,
        kColorBurn,
        kNegation,
        kBlendTypes,
    };

    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, BlendTypeEnum type,
                 bool monochrome);
    bool IsSupported(BlendTypeEnum type);
};

// Every channel into min..max.
class CClamp : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src, const TextureParams& dst, float min, float max);
    bool IsSupported();
};

// The colour matrix of Processors::CColorTwist::GetMatrix in red-first order (row r: output
// channel r from red, green, blue and a constant); alpha is kept and the colours end in 0..1.
class CColorTwist : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src, const TextureParams& dst, const float matrix[3][4]);
    bool IsSupported();
};

// clamp(c0 * src0 + c1 * src1, low, high) in every channel.
class CCombine : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float c0, float c1,
                 float low, float high);
    bool IsSupported();
};

// (1 - w) * src0 + w * src1 per channel, w0..w2 for red, green and blue, w3 for alpha.
class CMix : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float w0, float w1,
                 float w2, float w3);
    bool Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float w);
    bool IsSupported();
};

// A kernel of any size as 4 x 4 tiles, one pass each, added up in a float target (see the kernel
// orientation above).
class CFilter : public CGPUProcessor {
public:
    struct Tile {
        float fMatrix[16];  // M[k][l] = kernel[(4 ty + k) * width + 4 tx + l], 0 outside it
        int nShiftX;        // 4 tx - anchorX
        int nShiftY;        // 4 ty - anchorY
    };
    // The passes in drawing order: tile rows top to bottom, columns left to right.
    static std::vector<Tile> Tiles(int width, int height, const float* kernel, int anchorX, int anchorY);
    // K turned half round: the processor's form of a kernel of this operation's, anchor aside.
    static std::vector<float> ReverseKernel(const float* kernel, int width, int height);

    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src, const TextureParams& dst, int width, int height, const float* kernel,
                 int anchorX, int anchorY);
    bool IsSupported();

private:
    // A kernel that is column[j] * row[i]: a line down the columns, then a line across.
    bool ProcessSeparable(const TextureParams& src, const TextureParams& dst, const std::vector<float>& row,
                          const std::vector<float>& column, int anchorX, int anchorY);
};

// A 3 x 3 kernel anchored at its centre. Row-major (as CFilter) unless inShaderOrder, which takes
// the nine values column by column: element [i][j] of the given order is offset (i - 1, j - 1).
class CFilter3x3 : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src, const TextureParams& dst, const float* matrix, bool inShaderOrder);
    bool IsSupported();
};

// Counts the byte values of chosen channels of src into a float target one row high and `buckets`
// texels wide: value v lands in bucket v * buckets / 256 (rounded down), a channel's counts in that
// channel of the target (red counts in red, ...).
class CHistogram : public CGPUProcessor {
public:
    enum ColorPlane { kRed = 1, kGreen = 2, kBlue = 4, kAlpha = 8, kRGB = 7, kAll = 15 };

    struct Planes {
        int nChannels;
        int aChannels[4];  // 0 red, 1 green, 2 blue, 3 alpha
        uint32_t nReadFormat;
        int nBytesPerPixel;
    };
    static Planes GetPlanes(ColorPlane plane);

    using CGPUProcessor::CGPUProcessor;
    bool ProcessGPU(const TextureParams& src, const TextureParams& dst, ColorPlane plane, int buckets);
    bool IsSupportedGPU();
};

// The median runs on the processor; only its capability test is here.
class CMedian : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    bool IsSupported();
};

// Fills a whole texture (not only its region) with values of the process-wide C generator, which the
// caller seeds: bytes rand() % 256 for 8-bit formats, floats (rand() % 10000) / 9999 otherwise.
class CNoiseGen : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    // Fills the texture with values drawn from `random`, texel by texel in memory order.
    bool Process(const TextureParams& texture, CRandom& random);
};

// The summed-area table of src: dst(x, y) = the sum of src over columns 0..x and rows 0..y of the
// region, per channel, built by running sums along the rows and then down the columns, each in two
// passes (the sums inside blocks, then the blocks before). dst should be a float texture.
class CSegmentTree : public CGPUProcessor {
public:
    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src, const TextureParams& dst);
    bool IsSupported();
};

// An elliptic dilation (maxFilter; else an erosion) of `size` texels across, built up in steps that
// each work on a copy shrunk by the step and blurred. alphaOnly keeps the colours of src.
class CDilateEllipseFast : public CGPUProcessor {
public:
    struct Iteration {
        int nRadiusX;  // this step across, in texels
        int nRadiusY;  // and down (halved with halveVertical)
        int nStepX;    // samples per side of the ellipse across, 1..3
        int nStepY;    // and down
        int nWidth;    // the shrunk copy's region
        int nHeight;
    };
    // The steps for a source region of width x height.
    static std::vector<Iteration> Iterations(int size, bool halveVertical, int width, int height);
    // The factor ProcessResize shrinks by for sizes above 20 (1 at or below).
    static double ResizeFactor(int size);

    using CGPUProcessor::CGPUProcessor;
    bool Process(const TextureParams& src, const TextureParams& dst, int size, bool halveVertical, bool alphaOnly,
                 bool maxFilter, TextureParams* temporary1, TextureParams* temporary2);
    bool ProcessResize(const TextureParams& src, const TextureParams& dst, int size, bool halveVertical,
                       bool alphaOnly, bool maxFilter, TextureParams* temporary1, TextureParams* temporary2);

private:
    bool Check(const TextureParams& src, const TextureParams& dst, int size, const TextureParams* temporary1,
               const TextureParams* temporary2) const;
};

}  // namespace GPUProcessors
