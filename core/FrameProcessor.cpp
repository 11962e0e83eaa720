#include "core/FrameProcessor.h"

#include <algorithm>
#include <cstring>

#include "core/Frame.h"
#include "core/Processors.h"
#include "platform/imaging/Imaging.h"

using namespace Processors;
using namespace imaging;

namespace {

// The prepare step of the operations that wrap their records: a record with a buffer whose pitch
// holds its rows. The operation run on the frames checks their formats and depths.
bool Wrap(CFrame& frame, const FrameParams* params) { return params && params->pBuffer && frame.Init(params); }

bool IsChannel(int channel) { return channel >= 0 && channel <= 3; }

int InterpolationOf(int mode) {
    switch (mode) {
    case 0: return IPPI_INTER_NN;
    case 2: return IPPI_INTER_CUBIC;
    default: return IPPI_INTER_LINEAR;
    }
}

// Scales `size` pixels from `start`, walking the source's pitch, to the whole destination. Both are
// four-channel pictures of one sample type.
bool ResizeTo(const FrameArg& src, const unsigned char* start, IppiSize size, const FrameArg& dst, int mode) {
    if (!src.IsColor() || dst.m_kind != src.m_kind || size.width <= 0 || size.height <= 0)
        return false;
    const double xFactor = static_cast<double>(dst.m_nWidth) / size.width;
    const double yFactor = static_cast<double>(dst.m_nHeight) / size.height;
    const IppiRect roi{0, 0, size.width, size.height};
    const IppiSize dstSize{dst.m_nWidth, dst.m_nHeight};
    const int srcStep = static_cast<int>(src.m_nStep), dstStep = static_cast<int>(dst.m_nStep);
    if (src.m_kind == FrameKind::Color8)
        return ippiResize_8u_C4R(start, size, srcStep, roi, dst.m_pBuffer, dstStep, dstSize, xFactor, yFactor,
                                 InterpolationOf(mode)) == ippStsNoErr;
    return ippiResize_32f_C4R(reinterpret_cast<const Ipp32f*>(start), size, srcStep, roi,
                              reinterpret_cast<Ipp32f*>(dst.m_pBuffer), dstStep, dstSize, xFactor, yFactor,
                              InterpolationOf(mode)) == ippStsNoErr;
}

// The two sides of a 4:2:2 conversion, top row first: the packed picture holds two bytes per pixel
// of its own width, the other is 8-bit BGRA, the primitives' channel order.
bool IsPacked(const FrameParams* p) {
    return p && p->pBuffer && p->nByteSpan > 0 && p->nWidth >= 0 && p->nHeight >= 0 &&
           p->nByteSpan >= 2 * static_cast<int64_t>(p->nWidth);
}

bool IsBGRA(const FrameParams* p) {
    if (!p || p->nByteSpan <= 0)
        return false;
    const FrameArg f = Describe(p);
    return f.m_kind == FrameKind::Color8 && f.m_pfPixelFormat == kPixelFormatBGRA8;
}

IppiSize SharedSize(const FrameParams* a, const FrameParams* b) {
    return IppiSize{std::min(a->nWidth, b->nWidth), std::min(a->nHeight, b->nHeight)};
}

// Flips move rows of bytes whatever the pixels hold: a buffer, a positive depth and a pitch that
// holds the rows are enough.
bool WrapRows(CFrame& frame, const FrameParams* params) { return params && params->nDepth > 0 && Wrap(frame, params); }

// The bytes that the first `rows` rows of `bytes` each occupy, as [begin, end).
struct Extent {
    uintptr_t begin = 0, end = 0;
};
Extent ExtentOf(const CFrame& frame, int rows, size_t bytes) {
    if (rows <= 0 || bytes == 0)
        return Extent{};
    const uintptr_t begin = reinterpret_cast<uintptr_t>(frame.m_pBuffer);
    return Extent{begin, reinterpret_cast<uintptr_t>(frame.Row(rows - 1)) + bytes};
}

// The frames an operation reads and writes row by row over their shared width and height: the same
// rows in place, or apart. Pictures that otherwise share bytes would read rows already written.
bool ApartOrSame(const CFrame& s, const CFrame& d) {
    if (s.m_pBuffer == d.m_pBuffer && s.m_nByteSpan == d.m_nByteSpan)
        return true;
    const int rows = std::min(s.m_nHeight, d.m_nHeight);
    const size_t width = static_cast<size_t>(std::min(s.m_nWidth, d.m_nWidth));
    const Extent a = ExtentOf(s, rows, width * static_cast<size_t>(s.m_nDepth));
    const Extent b = ExtentOf(d, rows, width * static_cast<size_t>(d.m_nDepth));
    return !(a.begin < b.end && b.begin < a.end);
}

void SwapBytes(unsigned char* a, unsigned char* b, size_t bytes) {
    unsigned char chunk[512];
    while (bytes) {
        const size_t n = std::min(bytes, sizeof chunk);
        std::memcpy(chunk, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, chunk, n);
        a += n;
        b += n;
        bytes -= n;
    }
}

// Rows i and n - 1 - i exchange their first `bytes` bytes; an odd middle row stays.
void ReverseRows(const CFrame& frame, int n, size_t bytes) {
    for (int i = 0; i < n / 2; ++i)
        SwapBytes(frame.Row(i), frame.Row(n - 1 - i), bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

HRESULT FrameProcessor::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_FAIL;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_FrameProcessor))
        return AnswerInterface(this, static_cast<IFrameProcessor*>(this), out);
    return E_NOINTERFACE;
}

unsigned long FrameProcessor::AddRef() { return m_nRefCount.Increment(); }

unsigned long FrameProcessor::Release() { return ReleaseObject(m_nRefCount, this); }

// ---------------------------------------------------------------------------------------------

// Both frames keep their formats, so that the copy takes four bytes, four floats or one float per
// pixel as they hold; a destination of depth 1 takes one byte per pixel from any source, and any
// other difference of depth is refused.
bool FrameProcessor::Copy(FrameParams* src, FrameParams* dst) {
    CFrame s, d;
    return Wrap(s, src) && Wrap(d, dst) && ApartOrSame(s, d) && CCopy().Process(&s, &d);
}

// The records are used as they are, a negative pitch walking up from the buffer's row.
bool FrameProcessor::Resize(FrameParams* src, FrameParams* dst, int mode) {
    // The records go through the prepare step of every other operation first.
    CFrame wrappedSrc, wrappedDst;
    if (!Wrap(wrappedSrc, src) || !Wrap(wrappedDst, dst))
        return false;
    const FrameArg s = Describe(src), d = Describe(dst);
    return ResizeTo(s, s.m_pBuffer, IppiSize{s.m_nWidth, s.m_nHeight}, d, mode);
}

bool FrameProcessor::ResizeCrop(FrameParams* src, tagRECT* rect, FrameParams* dst, int mode) {
    CFrame wrappedSrc, wrappedDst;
    if (!rect || !Wrap(wrappedSrc, src) || !Wrap(wrappedDst, dst))
        return false;
    const FrameArg s = Describe(src), d = Describe(dst);
    if (!s.IsValid() || !d.IsValid())
        return false;
    if (rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top ||
        rect->right >= s.m_nWidth || rect->bottom >= s.m_nHeight)
        return false;
    // Cut to the destination's size from the rectangle's top-left corner: the crop never shrinks.
    const IppiSize size{std::min(rect->right - rect->left + 1, d.m_nWidth), std::min(rect->bottom - rect->top + 1, d.m_nHeight)};
    const unsigned char* start = s.m_pBuffer + rect->top * s.m_nStep + static_cast<ptrdiff_t>(rect->left) * s.m_nDepth;
    return ResizeTo(s, start, size, d, mode);
}

bool FrameProcessor::ReverseChannels(FrameParams* src, FrameParams* dst) {
    CFrame s, d;
    return Wrap(s, src) && Wrap(d, dst) && ApartOrSame(s, d) && CChannelReverse().Process(&s, &d);
}

bool FrameProcessor::YUY2ToRGBA(FrameParams* src, FrameParams* dst, unsigned char alpha, IMemoryAllocator*) {
    if (!IsPacked(src) || !IsBGRA(dst))
        return false;
    const IppiSize size = SharedSize(src, dst);
    return size.width > 0 && size.height > 0 &&
           ippiYCbCr422ToBGR_8u_C2C4R(src->pBuffer, src->nByteSpan, dst->pBuffer, dst->nByteSpan, size, alpha) == ippStsNoErr;
}

bool FrameProcessor::RGBAToYUY2(FrameParams* src, FrameParams* dst, IMemoryAllocator*) {
    if (!IsBGRA(src) || !IsPacked(dst))
        return false;
    const IppiSize size = SharedSize(src, dst);
    return size.width > 0 && size.height > 0 &&
           ippiBGRToYCbCr422_8u_AC4C2R(src->pBuffer, src->nByteSpan, dst->pBuffer, dst->nByteSpan, size) == ippStsNoErr;
}

bool FrameProcessor::SetChannelValue(FrameParams* frame, unsigned channel, unsigned value) {
    CFrame f;
    return channel <= 3 && Wrap(f, frame) && CSetChannelColor().Process(&f, channel, value);
}

// The first record is the output: the foreground composited over the background into it.
bool FrameProcessor::AlphaBlend(FrameParams* dst, FrameParams* foreground, FrameParams* background, bool premultiplied) {
    CFrame d, fg, bg;
    return Wrap(d, dst) && Wrap(fg, foreground) && Wrap(bg, background) &&
           CAlphaBlend().Process(&fg, &bg, &d, premultiplied);
}

bool FrameProcessor::SwapChannels(FrameParams* frame, unsigned* order) {
    CFrame f;
    return order && Wrap(f, frame) && CChannelReverse().Process(&f, order);
}

bool FrameProcessor::AlphaPremul(FrameParams* frame) {
    CFrame f;
    return Wrap(f, frame) && CAlphaPremul().Process(f, f);
}

bool FrameProcessor::AppleR4FLToARGB32(FrameParams* src, FrameParams* dst) {
    CFrame s, d;
    return Wrap(s, src) && Wrap(d, dst) && CColorSpaceConverter().AppleR4FLToARGB32(s, d);
}

bool FrameProcessor::ARGB32ToAppleR4FL(FrameParams* src, FrameParams* dst) {
    CFrame s, d;
    return Wrap(s, src) && Wrap(d, dst) && CColorSpaceConverter().ARGB32ToAppleR4FL(s, d);
}

// Destination row n - 1 - i takes source row i, n the smaller height. Two records of one picture
// flip it in place; pictures that otherwise share bytes are refused rather than smeared.
bool FrameProcessor::FlipFrame(FrameParams* src, FrameParams* dst) {
    CFrame s, d;
    if (!WrapRows(s, src) || !WrapRows(d, dst) || s.m_nDepth != d.m_nDepth)
        return false;
    const int n = std::min(s.m_nHeight, d.m_nHeight);
    const size_t bytes = std::min(static_cast<size_t>(s.m_nWidth), static_cast<size_t>(d.m_nWidth)) * s.m_nDepth;
    if (s.m_pBuffer == d.m_pBuffer && s.m_nByteSpan == d.m_nByteSpan) {
        ReverseRows(d, n, bytes);
        return true;
    }
    const Extent a = ExtentOf(s, n, bytes), b = ExtentOf(d, n, bytes);
    if (a.begin < b.end && b.begin < a.end)
        return false;
    for (int i = 0; i < n; ++i)
        std::memcpy(d.Row(n - 1 - i), s.Row(i), bytes);
    return true;
}

bool FrameProcessor::FlipFrame(FrameParams* frame) {
    CFrame f;
    if (!WrapRows(f, frame))
        return false;
    ReverseRows(f, f.m_nHeight, static_cast<size_t>(f.m_nWidth) * f.m_nDepth);
    return true;
}

bool FrameProcessor::CopyChannel(FrameParams* src, FrameParams* dst, int srcChannel, int dstChannel) {
    CFrame s, d;
    return IsChannel(srcChannel) && IsChannel(dstChannel) && Wrap(s, src) && Wrap(d, dst) &&
           CCopyPlane().Process(&s, &d, srcChannel, dstChannel);
}

bool FrameProcessor::InvertChannel(FrameParams* frame, int channel) {
    CFrame f;
    return IsChannel(channel) && Wrap(f, frame) && CInvertChannel().Process(&f, channel);
}

bool FrameProcessor::SqrInPlace(FrameParams* frame) {
    CFrame f;
    return Wrap(f, frame) && CSqrInPlace().Process(&f);
}

bool FrameProcessor::SqrtInPlace(FrameParams* frame) {
    CFrame f;
    return Wrap(f, frame) && CSqrtInPlace().Process(&f);
}

bool FrameProcessor::ThresholdLTInPlace(FrameParams* frame, const float* levels) {
    CFrame f;
    return levels && Wrap(f, frame) && CThresholdLTInPlace().Process(&f, levels);
}
