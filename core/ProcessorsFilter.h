// Neighbourhood operations: border fills, convolutions, the tent blur, the elliptical dilation and
// the edge-preserving smoothing. They follow the rules of Processors.h (the prepare step, the
// overlap); beyond them, every geometry is checked before anything is read or written, so an
// operation whose borders or sizes do not fit its frames reports false and touches nothing.
#pragma once

#include <cstdint>

#include "core/Processors.h"

namespace Processors {

class CFillBorder {
public:
    // The image goes to (x, y) of dst and the rest of dst takes its nearest edge pixel. The image is
    // the whole of src, or, when src and dst share a buffer or have the same size, src's interior
    // inset by x columns and y rows on every side (so a frame can refresh its own margin).
    bool Process(CFrame* src, CFrame* dst, int x, int y);

private:
    static bool Process8u(const FrameArg& src, const FrameArg& dst, bool interior, int x, int y);
    static bool Process32f(const FrameArg& src, const FrameArg& dst, bool interior, int x, int y);
};

class CFilter {
public:
    // n x n convolution (true convolution, see Imaging.h) over the (width - 2h) x (height - 2h)
    // pixels of src that the kernel covers, h = n / 2; the result goes to dst's origin when atOrigin
    // is set, else to (h, h). dst must hold it, be of src's kind and share no pixels with src.
    bool Process(CFrame* src, CFrame* dst, const float* kernel, int n, bool atOrigin);
};

// One-dimensional convolutions reading src from (xBorder, yBorder), the anchor being the border
// along the filter's direction. 8-bit frames take integer kernels and the divisor, float frames
// float kernels; the other pairing reports false. Without filterAlpha dst's alpha keeps its value.
// As with CFilter, src and dst share no pixels.
class CFilterRow {
public:
    bool Process(CFrame* src, CFrame* dst, const int32_t* kernel, int length, int xBorder, int yBorder, int divisor,
                 bool filterAlpha);
    bool Process(CFrame* src, CFrame* dst, const float* kernel, int length, int xBorder, int yBorder, int divisor,
                 bool filterAlpha);
};

class CFilterColumn {
public:
    bool Process(CFrame* src, CFrame* dst, const int32_t* kernel, int length, int xBorder, int yBorder, int divisor,
                 bool filterAlpha);
    bool Process(CFrame* src, CFrame* dst, const float* kernel, int length, int xBorder, int yBorder, int divisor,
                 bool filterAlpha);
};

class CBlur {
public:
    // Separable tent blur of lengths 1..1000 (truncated, larger ones act as 1000; below 1, or NaN,
    // a copy). The two outermost rows and columns of the picture are replaced by the third from the
    // edge before blurring, as far as the picture is large enough (over 4 pixels). src and dst must
    // be of one kind; a BGRA/ARGB pair is reordered. Without blurAlpha dst's alpha is src's.
    bool Process(CFrame* src, CFrame* dst, float horizontal, float vertical, MemoryAllocator* allocator, bool blurAlpha);

    // The tent of a length: weights 1, 2, .. rising to the middle and falling again; returns the sum.
    static int TentKernel(int length, int32_t* weights);
};

class CDilateEllipse {
public:
    // Maximum over the ellipse inscribed in a width x height mask, with radii width / 2 and
    // height / 2 about (width / 2, height / 2), over the overlap; its edges replicate. A mask with
    // a zero radius holds no cell and the operation copies.
    bool Process(CFrame* src, CFrame* dst, int width, int height, MemoryAllocator* allocator);

    // Mask cell (i, j) is 1 inside the ellipse; mask holds width x height bytes.
    static void FillMask(unsigned char* mask, int width, int height);
};

// Edge-preserving smoothing of 8-bit frames: a horizontal and a vertical pass, each a mean weighted
// by distance and by difference from the centre sample, each followed by a tone curve. The tables
// are refilled by every call, so one object serves one call at a time.
class CSmooth {
public:
    // a: spatial shape, b: range, c: size (the kernel follows the frame height), v: curve strength.
    // Other formats than 8-bit BGRA (or one-channel pairs) are converted there and back; the work
    // frames are optional and used only when they fit. True when the destination was written.
    bool Process(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b, float c, float v,
                 bool field, CFrame* srcWork, CFrame* dstWork);
    bool Render_8u_AC4R(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b, float c,
                        float v, bool field);
    bool Render_8u_C1R(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b, float c,
                       float v, bool field);
    void FillGaussKernel(int n, float x);

    // The odd kernel size, 3 to 619, for a picture of this height.
    static int KernelSize(int height, float c, bool field);

    uint32_t m_anKernel[620];  // first n entries used, summing to about 256, none below 2
    uint32_t m_anRange[512];   // indexed by 255 + (neighbour - centre), entry 255 is 255
    uint8_t m_abCurve[256];

private:
    template <int Channels>
    bool Render(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b, float c, float v,
                bool field);
    void FillTables(float a, float b, float v, int n);
};

}  // namespace Processors
