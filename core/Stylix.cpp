// The drawing and painting operations: each makes its bordered work copy once and lets one
// primitive filter it without edge tests; the median's primitive repeats the edges itself.
#include "core/Stylix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/Processors.h"
#include "platform/imaging/Imaging.h"

namespace Stylix {

using namespace imaging;

// The border copies and the 2-D filters of the shared filter family.
namespace filters = imaging;

namespace {

// ippStsNoErr is the only status taken as success, so an IPP warning counts as failure in the
// operations that end in this test.
bool Ok(IppStatus status) { return status == ippStsNoErr; }

// A depth of 3 or 4 does not tell 8-bit channels from float samples, so Describe8u also asks the
// pixel format through this list.
bool IsFloatFormat(PixelFormat format) {
    return format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F || format == kPixelFormatGray32F;
}

// The prepare step: an 8-bit frame of 1, 3 or 4 bytes per pixel whose pitch holds a row.
struct Plane {
    Ipp8u* p = nullptr;
    int step = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    bool ok = false;
};

// The fields are filled in even when the frame is refused, so a caller must test ok before it uses
// any of them. An empty frame (width or height 0) with a buffer still passes.
Plane Describe8u(const CFrame& f) {
    Plane plane;
    plane.p = f.m_pBuffer;
    plane.step = f.m_nByteSpan;
    plane.width = f.m_nWidth;
    plane.height = f.m_nHeight;
    plane.depth = f.m_nDepth;
    // Depth 1 is accepted whatever the format says; only depths 3 and 4 need the float check.
    const bool eightBit = f.m_nDepth == 1 || ((f.m_nDepth == 3 || f.m_nDepth == 4) && !IsFloatFormat(f.m_pfPixelFormat));
    // The row length is computed in 64 bits, since a huge width times 4 would overflow an int and
    // could slip past the pitch test. A negative pitch fails here too, because the product is
    // never below 0.
    plane.ok = f.m_pBuffer && eightBit && f.m_nWidth >= 0 && f.m_nHeight >= 0 &&
               f.m_nByteSpan >= static_cast<int64_t>(f.m_nWidth) * f.m_nDepth;
    return plane;
}

// Operations on frames of different sizes work on the common top-left part: 100 x 50 against 80 x
// 60 gives 80 x 50. Destination pixels outside it are not written.
IppiSize Overlap(const Plane& a, const Plane& b) {
    return IppiSize{std::min(a.width, b.width), std::min(a.height, b.height)};
}

// Whether the size's rows of a and b share any byte.
bool SharesBytes(const Plane& a, const Plane& b, IppiSize size) {
    // This must come before the arithmetic below, where a height of 0 would make height - 1 wrap
    // round as an unsigned number.
    if (size.width <= 0 || size.height <= 0)
        return false;
    const auto first = [](const Plane& p) { return reinterpret_cast<uintptr_t>(p.p); };
    // One past the last byte used, leaving out the padding of the last row: a step of 16 with 2
    // rows of 3 four-byte pixels gives 16 + 12 = 28.
    const auto last = [&](const Plane& p) {
        return first(p) + static_cast<uintptr_t>(p.step) * static_cast<uintptr_t>(size.height - 1) +
               static_cast<uintptr_t>(size.width) * static_cast<uintptr_t>(p.depth);
    };
    // The whole spans are compared, not row by row, so two side-by-side regions of one tall buffer
    // count as sharing. That costs at most an unneeded copy.
    return first(a) < last(b) && first(b) < last(a);
}

// With a bordered copy, At(work, x, y) is the first pixel of the picture itself; a filter started
// there can reach x columns left and y rows up and stay inside the buffer.
Ipp8u* At(const CFrame& f, int x, int y) { return f.Row(y) + static_cast<ptrdiff_t>(x) * f.m_nDepth; }

// A new frame `work` holding the top-left size of the source at (x, y), its edge pixels repeated
// into a border of x columns and y rows on every side.
bool BorderedCopy(const Plane& src, IppiSize size, CFrame& work, int x, int y, PixelFormat format,
                  MemoryAllocator* allocator) {
    // The sums are made in 64 bits so that a large border is refused below instead of overflowing
    // an int.
    const int64_t w = static_cast<int64_t>(size.width) + 2 * static_cast<int64_t>(x);
    const int64_t h = static_cast<int64_t>(size.height) + 2 * static_cast<int64_t>(y);
    if (x < 0 || y < 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    if (!work.Init(static_cast<int>(w), static_cast<int>(h), src.depth, allocator, format, false))
        return false;
    // The copy calls take the top border before the left one, hence y before x in their last two
    // arguments.
    const IppiSize whole{work.m_nWidth, work.m_nHeight};
    switch (src.depth) {
    case 1: return Ok(filters::ippiCopyReplicateBorder_8u_C1R(src.p, src.step, size, work.m_pBuffer, work.m_nByteSpan, whole, y, x));
    case 3: return Ok(filters::ippiCopyReplicateBorder_8u_C3R(src.p, src.step, size, work.m_pBuffer, work.m_nByteSpan, whole, y, x));
    case 4: return Ok(filters::ippiCopyReplicateBorder_8u_C4R(src.p, src.step, size, work.m_pBuffer, work.m_nByteSpan, whole, y, x));
    default: return false;
    }
}

// Factor * 128 as the 16-bit constant of a scale by factor / 128.
Ipp16u Steps128(float factor) {
    // 1.0 gives 128 and 1.5 gives 192; fractions of a step are cut off. Factors from about 512 up
    // stay at 65535, and negative ones or NaN, which fails both comparisons, give 0.
    const float steps = factor * 128.0f;
    return steps >= 65535.0f ? Ipp16u(65535) : steps > 0.0f ? static_cast<Ipp16u>(steps) : Ipp16u(0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CStylixFrame

CStylixFrame::~CStylixFrame() {
    // Only a buffer the frame allocated itself is freed; one it merely points to is left to its
    // owner.
    if (m_bLocalAlloc && m_pBuffer)
        ippiFree(m_pBuffer);
    m_pBuffer = nullptr;
    m_bLocalAlloc = false;
}

// The old buffer is released before the new one is requested, so after a failure the previous
// picture is gone. The sizes then hold the requested values, but the buffer is null and both spans
// are 0.
bool CStylixFrame::Init(int width, int height, int channels, int sampleBytes) {
    if (m_bLocalAlloc && m_pBuffer)
        ippiFree(m_pBuffer);
    m_pBuffer = nullptr;
    m_bLocalAlloc = true;
    m_nWidth = width;
    m_nHeight = height;
    m_nChannels = channels;
    m_nSampleBytes = sampleBytes;
    m_nRoiX = m_nRoiY = 0;
    m_nRoiWidth = width;
    m_nRoiHeight = height;
    int pitch = 0;
    void* buffer = nullptr;
    // Any combination without a case here leaves the buffer null and so makes Init return false.
    if (sampleBytes == 1) {
        switch (channels) {
        case 1: buffer = ippiMalloc_8u_C1(width, height, &pitch); break;
        case 2: buffer = ippiMalloc_8u_C2(width, height, &pitch); break;
        case 3: buffer = ippiMalloc_8u_C3(width, height, &pitch); break;
        case 4: buffer = ippiMalloc_8u_C4(width, height, &pitch); break;
        default: break;
        }
    } else if (sampleBytes == 2) {
        switch (channels) {
        case 1: buffer = ippiMalloc_16u_C1(width, height, &pitch); break;
        case 2: buffer = ippiMalloc_16u_C2(width, height, &pitch); break;
        case 3: buffer = ippiMalloc_16u_C3(width, height, &pitch); break;
        case 4: buffer = ippiMalloc_16u_C4(width, height, &pitch); break;
        default: break;
        }
    }
    m_pBuffer = static_cast<unsigned char*>(buffer);
    m_nByteSpan = buffer ? pitch : 0;
    // Whole pixels per pitch, rounded down: a pitch of 64 with 3 one-byte channels gives 21 and
    // leaves a byte over. Testing the buffer first also keeps a channel count of 0 from reaching
    // the division.
    m_nPixelSpan = buffer ? pitch / (channels * sampleBytes) : 0;
    return buffer != nullptr;
}

// ---------------------------------------------------------------------------------------------
// CGuassian, CEdge

bool CGuassian::BuildKernel(float sigma, bool compress, float*& kernel, int& width, int& height) {
    // On success the caller owns the array and must release it with delete[]; on failure the
    // pointer is null and both sizes are 0.
    kernel = nullptr;
    width = height = 0;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(sigma > 0.0f) || !std::isfinite(sigma))
        return false;
    const float twoSigma2 = 2.0f * sigma * sigma;
    int a = 1;
    // Looks for the first distance whose weight is at most 0.01. For sigma 1 the weight at 3 is
    // about 0.011, so a stops at 4, r is 5 and the kernel is 11 wide. The bound on a keeps r from
    // exceeding kMaxRadius.
    while (a < kMaxRadius - 1 && std::exp(-static_cast<float>(a * a) / twoSigma2) > 0.01f)
        ++a;
    const int r = a + 1;
    // Compression halves the vertical reach and, with m = 4, makes a row offset j weigh as much as
    // a column offset 2j. With r = 5 the kernel becomes 11 x 5.
    const int rj = compress ? std::max(r / 2, 1) : r;
    const int m = compress ? 4 : 1;
    width = 2 * r + 1;
    height = 2 * rj + 1;
    kernel = new (std::nothrow) float[static_cast<size_t>(width) * height];
    if (!kernel) {
        width = height = 0;
        return false;
    }
    // The centre weight is exp(0) = 1 and the weights are not scaled to a sum of 1. Process relies
    // on that centre of 1 when it splits the kernel.
    for (int j = -rj; j <= rj; ++j)
        for (int k = -r; k <= r; ++k)
            kernel[(j + rj) * width + (k + r)] = std::exp(-static_cast<float>(k * k + m * j * j) / twoSigma2);
    return true;
}

// Source and destination need the same depth. They may be the same frame, because the filter reads
// from the bordered copy, which is complete before the first destination pixel is written.
bool CGuassian::Process(CFrame& source, CFrame& destination, float sigma, bool compress, MemoryAllocator* allocator) {
    const Plane s = Describe8u(source), d = Describe8u(destination);
    if (!s.ok || !d.ok || s.depth != d.depth)
        return false;
    float* raw = nullptr;
    int kw = 0, kh = 0;
    if (!BuildKernel(sigma, compress, raw, kw, kh))
        return false;
    const std::unique_ptr<float[]> kernel(raw);
    const int hw = kw / 2, hh = kh / 2;
    // The kernel is the outer product of its middle row and its middle column (each weight is a
    // product of two exponentials), so two one-dimensional passes give the 2-D filter's result.
    const std::unique_ptr<float[]> column(new (std::nothrow) float[kh]);
    if (!column)
        return false;
    // The column's weights lie kw floats apart in the kernel, so they are gathered into an array
    // of their own. As the centre weight is 1, row[k] * column[j] gives the 2-D weight with no
    // correction.
    for (int j = 0; j < kh; ++j)
        column[j] = kernel[j * kw + hw];
    // The middle row is already contiguous and is used in place, so the kernel must live until the
    // filter returns.
    const float* row = kernel.get() + hh * kw;
    const IppiSize size = Overlap(s, d);
    CFrame work;
    if (!BorderedCopy(s, size, work, hw, hh, kPixelFormatBGRA8, allocator))
        return false;
    const Ipp8u* from = At(work, hw, hh);
    // Describe8u lets through depths 1, 3 and 4 only, so the default case is depth 4.
    switch (s.depth) {
    case 1:
        return Ok(ippiFilterSeparable32f_8u_C1R(from, work.m_nByteSpan, d.p, d.step, size, row, kw, hw, column.get(), kh, hh));
    case 3:
        return Ok(ippiFilterSeparable32f_8u_C3R(from, work.m_nByteSpan, d.p, d.step, size, row, kw, hw, column.get(), kh, hh));
    default:
        return Ok(ippiFilterSeparable32f_8u_C4R(from, work.m_nByteSpan, d.p, d.step, size, row, kw, hw, column.get(), kh, hh));
    }
}

// Only odd sizes have a middle element to carry the positive weight. On success the caller owns
// the array, to be released with delete[].
bool CEdge::BuildKernel(int n, float*& kernel) {
    kernel = nullptr;
    // The largest kernel the library builds is the widest blur's.
    if (n < 1 || n % 2 == 0 || n > 2 * CGuassian::kMaxRadius + 1)
        return false;
    kernel = new (std::nothrow) float[static_cast<size_t>(n) * n];
    if (!kernel)
        return false;
    std::fill(kernel, kernel + n * n, -1.0f);
    // The centre balances all the others, so the weights add up to 0 and a flat area gives 0. For
    // n = 3, index 9 / 2 = 4 gets 8 against eight weights of -1.
    kernel[n * n / 2] = static_cast<float>(n * n - 1);
    return true;
}

bool CEdge::Process(CFrame& source, CFrame& destination, int n) {
    const Plane s = Describe8u(source), d = Describe8u(destination);
    if (!s.ok || !d.ok || s.depth != 1 || d.depth != 1)
        return false;
    float* raw = nullptr;
    if (!BuildKernel(n, raw))
        return false;
    const std::unique_ptr<float[]> kernel(raw);
    // The border is as wide as the kernel's reach, 2 for n = 5, so the window at a corner pixel
    // still lies inside the work copy.
    const int h = (n - 1) / 2;
    CFrame work;
    if (!CFillBorder().Process(source, work, h, h, nullptr))
        return false;
    return Ok(filters::ippiFilter32f_8u_C1R(At(work, h, h), work.m_nByteSpan, d.p, d.step, Overlap(s, d), kernel.get(),
                                   IppiSize{n, n}, IppiPoint{h, h}));
}

// ---------------------------------------------------------------------------------------------
// CNegate, CFillBorder, gray

bool CNegate::Process(CFrame& frame) {
    // Works in place on one-channel frames; inverting the bits turns v into 255 - v, so 10 becomes
    // 245.
    const Plane f = Describe8u(frame);
    return f.ok && f.depth == 1 && Ok(ippiNot_8u_C1IR(f.p, f.step, IppiSize{f.width, f.height}));
}

bool CFillBorder::Process(CFrame& source, CFrame& destination, int x, int y, MemoryAllocator* allocator) {
    // The destination is made anew, so it cannot also be the source.
    if (&source == &destination)
        return false;
    const Plane s = Describe8u(source);
    if (!s.ok || (s.depth != 1 && s.depth != 4))
        return false;
    // The destination grows by the border on both sides: a 10 x 10 source with x = 2 and y = 1
    // gives 14 x 12.
    return BorderedCopy(s, IppiSize{s.width, s.height}, destination, x, y, kPixelFormatBGRA8, allocator);
}

bool CFillBorder::Process(CFrame& source, CFrame& destination, int n, MemoryAllocator* allocator) {
    return Process(source, destination, n, n, allocator);
}

bool CRGBToGray::Process(CFrame& source, CFrame& destination) {
    const Plane s = Describe8u(source), d = Describe8u(destination);
    if (!s.ok || !d.ok || d.depth != 1)
        return false;
    if (s.depth == 3)
        return Ok(ippiRGBToGray_8u_C3C1R(s.p, s.step, d.p, d.step, Overlap(s, d)));
    // The AC4 form computes gray from the three colour channels and ignores the fourth.
    if (s.depth == 4)
        return Ok(ippiRGBToGray_8u_AC4C1R(s.p, s.step, d.p, d.step, Overlap(s, d)));
    return false;
}

bool CGrayToRGB::Process(CFrame& source, CFrame& destination) {
    const Plane s = Describe8u(source), d = Describe8u(destination);
    if (!s.ok || !d.ok || s.depth != 1 || (d.depth != 3 && d.depth != 4))
        return false;
    const IppiSize size = Overlap(s, d);
    bool ok = true;
    // Each pass copies the gray plane into one channel, the offset c choosing which byte of the
    // pixel is written. After a failed pass the remaining ones are skipped.
    for (int c = 0; c < 3; ++c)
        ok = ok && Ok(d.depth == 3 ? ippiCopy_8u_C1C3R(s.p, s.step, d.p + c, d.step, size)
                                   : ippiCopy_8u_C1C4R(s.p, s.step, d.p + c, d.step, size));
    // The three copies leave the fourth byte as it was, so it is set to 255 here for the pixels
    // just written.
    if (ok && d.depth == 4)
        ok = Ok(ippiSet_8u_C4CR(255, d.p + 3, d.step, size));
    return ok;
}

// ---------------------------------------------------------------------------------------------
// CHSV

bool CHSV::Process(CFrame& source, CFrame& destination, float hue, float saturation, float value) {
    const Plane s = Describe8u(source), d = Describe8u(destination);
    if (!s.ok || !d.ok || s.depth != 4 || d.depth != 4)
        return false;
    const IppiSize size = Overlap(s, d);
    // One pass, pixel by pixel: in place it reads each pixel before writing it, but frames that
    // share bytes in another layout would read what it wrote, so the source is then a copy.
    CFrame copy;
    Plane from = s;
    // Identical start and step means plain in-place work, which needs no copy. If the destination
    // started one row lower in the same buffer, writing its first row would change the source's
    // second row before it was read.
    if (SharesBytes(s, d, size) && (s.p != d.p || s.step != d.step)) {
        if (!copy.Init(size.width, size.height, 4, nullptr, source.m_pfPixelFormat, false) ||
            !Ok(ippiCopy_8u_C4R(s.p, s.step, copy.m_pBuffer, copy.m_nByteSpan, size)))
            return false;
        from = Describe8u(copy);
    }
    // A factor of 1 becomes 128, which stands for no scaling.
    const Ipp16u factors[3] = {Steps128(hue), Steps128(saturation), Steps128(value)};
    return Ok(ScaleHSV_8u_C4R(from.p, from.step, d.p, d.step, size, factors));
}

// ---------------------------------------------------------------------------------------------
// CMedian, CSharpen

bool CMedian::Process(CFrame& source, CFrame& destination, int rx, int ry) {
    // The limit keeps 2 * r + 1 within an int: the largest radius, 1073741823, gives exactly
    // 2147483647.
    if (rx < 0 || ry < 0 || rx > (INT32_MAX - 1) / 2 || ry > (INT32_MAX - 1) / 2)
        return false;
    const Processors::FrameArg kind = Processors::Describe(&source);
    // Frames of any other kind are not filtered: they are copied, the radii have no effect, and
    // the result is that of the copy.
    if (kind.m_kind != Processors::FrameKind::Color8)
        return Processors::CCopy().Process(&source, &destination);
    const Plane s = Describe8u(source), d = Describe8u(destination);
    if (!s.ok || !d.ok || d.depth != 4)
        return false;
    const IppiSize size = Overlap(s, d);
    // The window reads the picture alone, its edge pixels standing in beyond it (a bordered copy
    // would grow with the window: a tall strip's radius made it gigabytes). A source that shares
    // bytes with the destination is read from a copy of the overlap.
    CFrame copy;
    Plane from = s;
    // Unlike in CHSV, even exact in-place work needs the copy: the window reads neighbours of a
    // pixel, and those already processed would hold filtered values.
    if (SharesBytes(s, d, size)) {
        if (!copy.Init(size.width, size.height, 4, nullptr, source.m_pfPixelFormat, false) ||
            !Ok(ippiCopy_8u_C4R(s.p, s.step, copy.m_pBuffer, copy.m_nByteSpan, size)))
            return false;
        from = Describe8u(copy);
    }
    const IppiSize mask{2 * rx + 1, 2 * ry + 1};
    const IppiPoint anchor{rx, ry};
    // The C4 form filters all four bytes of a pixel, while the AC4 form used for the other formats
    // leaves the destination's fourth byte untouched.
    if (source.m_pfPixelFormat == kPixelFormatARGB8)
        return Ok(ippiFilterMedianBorderRepl_8u_C4R(from.p, from.step, d.p, d.step, size, mask, anchor));
    return Ok(ippiFilterMedianBorderRepl_8u_AC4R(from.p, from.step, d.p, d.step, size, mask, anchor));
}

// Passing one frame twice is allowed because the overlap test then makes the filter read from a
// copy.
bool CMedian::Process(CFrame& frame, int rx, int ry) { return Process(frame, frame, rx, ry); }

bool CSharpen::Process(CFrame& source, CFrame& destination) {
    const Plane s = Describe8u(source), d = Describe8u(destination);
    if (!s.ok || !d.ok || s.depth != 4 || d.depth != 4)
        return false;
    CFrame work;
    // The sharpening kernel is 3 x 3, so a border of one pixel is enough. The copy also lets
    // source and destination be the same frame.
    if (!CFillBorder().Process(source, work, 1, 1, nullptr))
        return false;
    // The fourth byte of each destination pixel is not written, so with separate frames it keeps
    // the destination's value, not the source's.
    return Ok(ippiFilterSharpen_8u_AC4R(At(work, 1, 1), work.m_nByteSpan, d.p, d.step, Overlap(s, d)));
}

bool CSharpen::Process(CFrame& frame) { return Process(frame, frame); }

}  // namespace Stylix
