// Copying, filling, channel order and format conversion.
#include <algorithm>
#include <cstring>

#include "core/Processors.h"
#include "platform/imaging/RowLoop.h"

namespace Processors {

using namespace imaging;

namespace {

// Only ippStsNoErr passes. The library reports warnings as positive codes, so a call that ran with
// a warning also counts as failed here.
bool Ok(IppStatus status) { return status == ippStsNoErr; }
// channelOffset counts samples of T, not bytes: At<Ipp32f>(f, 1) lies 4 bytes into the first
// pixel, at its second channel. Primitives that work on one channel of four then meet the wanted
// channel in each pixel.
template <class T>
T* At(const FrameArg& f, int channelOffset = 0) { return reinterpret_cast<T*>(f.m_pBuffer) + channelOffset; }
int Step(const FrameArg& f) { return static_cast<int>(f.m_nStep); }
IppiSize Whole(const FrameArg& f) { return IppiSize{f.m_nWidth, f.m_nHeight}; }
bool IsChannel(int c) { return c >= 0 && c <= 3; }

// Float to 8-bit as the format conversions define it: above 1 gives 255, below 0 gives 0, else
// v * 255 + 0.5 truncated. NaN gives 0.
IMAGING_ROW inline uint8_t ToByte(float v) {
    // The clamp comes before the cast because converting an out-of-range float to int is
    // undefined. The 0.0f must stay the first argument of std::max: a NaN passes through std::min,
    // compares false there, and 0.0f is returned. For example, 0.5 gives 127.5 + 0.5 = 128, and
    // 1.0 gives 255.5, cut to 255.
    return static_cast<uint8_t>(static_cast<int>(std::max(0.0f, std::min(v * 255.0f + 0.5f, 255.0f))));
}
// 1 / 255, rounded. A byte converted to float with it comes back unchanged through ToByte, whose
// added 0.5 absorbs the rounding error.
constexpr float kByteToFloat = 0.003921569f;

// The case is chosen at compile time from the two sample types. Equal types pass the value through
// untouched, so floats outside 0..1 are not clamped on that path.
template <class To, class From>
IMAGING_ROW inline To ConvertSample(From v) {
    if constexpr (std::is_same_v<To, From>)
        return v;
    else if constexpr (std::is_same_v<To, float>)
        return v * kByteToFloat;
    else
        return ToByte(v);
}

// Sample type to sample type, channel by channel name, so a change of order comes for free.
template <class S, class D>
void ConvertPixels(const FrameArg& src, const FrameArg& dst, IppiSize size) {
    const int w = size.width;
    ForEachRow(size.height, [=](int y) IMAGING_ROW {
        const S* s = src.Row<const S>(y);
        D* d = dst.Row<D>(y);
        for (int x = 0; x < w; ++x) {
            using C = typename D::Channel;
            // Source and destination fields are matched by name, so each type's own layout decides
            // where a sample lands: going from BGRA8 to ARGB32F, blue moves from the first
            // position to the last.
            const S p = s[x];
            d[x].b = ConvertSample<C>(p.b);
            d[x].g = ConvertSample<C>(p.g);
            d[x].r = ConvertSample<C>(p.r);
            d[x].a = ConvertSample<C>(p.a);
        }
    });
}

// Every pixel's four channels reversed; src may be dst.
template <class P>
void ReversePixels(const FrameArg& src, const FrameArg& dst, IppiSize size) {
    const int w = size.width;
    ForEachRow(size.height, [=](int y) IMAGING_ROW {
        const P* s = src.Row<const P>(y);
        P* d = dst.Row<P>(y);
        for (int x = 0; x < w; ++x) {
            // The whole pixel is copied out before the write. In place, s[x] and d[x] are the same
            // memory, and assigning through references would lose channels.
            const P p = s[x];
            // The initialiser is positional, so this is a reversal only while P declares its
            // fields in the order b, g, r, a. On an ARGB frame the names are mere positions;
            // reversing those gives BGRA just the same.
            d[x] = P{p.a, p.r, p.g, p.b};
        }
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool CCopy::Process(CFrame* src, CFrame* dst) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!s.IsValid() || !d.IsValid())
        return false;
    IppiSize size = Overlap({&s, &d});
    if (d.m_nDepth == 1)
        return Ok(ippiCopy_8u_C1R(At<Ipp8u>(s), Step(s), At<Ipp8u>(d), Step(d), size));
    // From here the source's kind picks the primitive and the destination need only have the same
    // bytes per pixel. Channel order is not compared: a BGRA8 source goes into an ARGB8
    // destination byte for byte. CChannelReverse or CColorSpaceConverter does the reordering.
    switch (s.m_kind) {
    case FrameKind::Color8:
        return d.m_nDepth == 4 && Ok(ippiCopy_8u_C4R(At<Ipp8u>(s), Step(s), At<Ipp8u>(d), Step(d), size));
    case FrameKind::Color32f:
        return d.m_nDepth == 16 && Ok(ippiCopy_32f_C4R(At<Ipp32f>(s), Step(s), At<Ipp32f>(d), Step(d), size));
    case FrameKind::Gray32f:
        return d.m_nDepth == 4 && Ok(ippiCopy_32f_C1R(At<Ipp32f>(s), Step(s), At<Ipp32f>(d), Step(d), size));
    default: return false;
    }
}

// Copies a rectangle, clipped to both frames. Offsets are clamped first and the size is then cut
// to what remains on each side; a negative offset becomes 0 without shortening the width. With a
// source 100 wide, x = -10, width = 50, a destination 30 wide and dstX = 5: sx = 0, dx = 5 and w =
// min(50, 100, 25) = 25.
bool CCopy::Process(CFrame* src, int x, int y, int width, int height, CFrame* dst, int dstX, int dstY) {
    if (!src || !dst)
        return false;
    // The inner std::max keeps the upper bound from falling below 0, since std::clamp is undefined
    // when its bounds are reversed.
    const int sx = std::clamp(x, 0, std::max(src->m_nWidth, 0)), sy = std::clamp(y, 0, std::max(src->m_nHeight, 0));
    const int dx = std::clamp(dstX, 0, std::max(dst->m_nWidth, 0)), dy = std::clamp(dstY, 0, std::max(dst->m_nHeight, 0));
    const int w = std::min({width, src->m_nWidth - sx, dst->m_nWidth - dx});
    const int h = std::min({height, src->m_nHeight - sy, dst->m_nHeight - dy});
    // An empty rectangle is a success with nothing to do. This is decided before the formats are
    // looked at, so even frames of different depths return true here.
    if (w <= 0 || h <= 0)
        return true;
    FrameArg s = Describe(src), d = Describe(dst);
    if (!s.IsValid() || !d.IsValid() || s.m_nDepth != d.m_nDepth)
        return false;
    // Bytes per pixel, held as ptrdiff_t so that the column offsets below are not computed in int.
    // For a float colour frame it is 16, so sx = 3 starts 48 bytes into the row.
    const ptrdiff_t depth = s.m_nDepth;
    unsigned char* from = s.m_pBuffer + sy * s.m_nStep + sx * depth;
    unsigned char* to = d.m_pBuffer + dy * d.m_nStep + dx * depth;
    const IppiSize size{w, h};
    switch (s.m_kind) {
    case FrameKind::Color8: return Ok(ippiCopy_8u_C4R(from, Step(s), to, Step(d), size));
    case FrameKind::Gray8: return Ok(ippiCopy_8u_C1R(from, Step(s), to, Step(d), size));
    case FrameKind::Color32f:
        return Ok(ippiCopy_32f_C4R(reinterpret_cast<Ipp32f*>(from), Step(s), reinterpret_cast<Ipp32f*>(to), Step(d), size));
    case FrameKind::Gray32f:
        return Ok(ippiCopy_32f_C1R(reinterpret_cast<Ipp32f*>(from), Step(s), reinterpret_cast<Ipp32f*>(to), Step(d), size));
    default: return false;
    }
}

// Moves one channel between colour and grey frames, or between two colour frames, of the same
// sample type; 8-bit and float do not mix. Channels are memory positions, not colours: 3 is alpha
// in a BGRA frame but blue in an ARGB one. The index for a grey side is ignored and not checked.
// In a colour destination the other three channels keep their values.
bool CCopyPlane::Process(CFrame* src, CFrame* dst, int srcChannel, int dstChannel) {
    FrameArg s = Describe(src), d = Describe(dst);
    IppiSize size = Overlap({&s, &d});
    const int i = srcChannel, j = dstChannel;
    switch (s.m_kind) {
    case FrameKind::Color32f:
        if (d.m_kind == FrameKind::Gray32f && IsChannel(i))
            return Ok(ippiCopy_32f_C4C1R(At<Ipp32f>(s, i), Step(s), At<Ipp32f>(d), Step(d), size));
        if (d.m_kind == FrameKind::Color32f && IsChannel(i) && IsChannel(j))
            return Ok(ippiCopy_32f_C4CR(At<Ipp32f>(s, i), Step(s), At<Ipp32f>(d, j), Step(d), size));
        return false;
    case FrameKind::Gray32f:
        return d.m_kind == FrameKind::Color32f && IsChannel(j) &&
               Ok(ippiCopy_32f_C1C4R(At<Ipp32f>(s), Step(s), At<Ipp32f>(d, j), Step(d), size));
    case FrameKind::Color8:
        if (d.m_kind == FrameKind::Gray8 && IsChannel(i))
            return Ok(ippiCopy_8u_C4C1R(At<Ipp8u>(s, i), Step(s), At<Ipp8u>(d), Step(d), size));
        if (d.m_kind == FrameKind::Color8 && IsChannel(i) && IsChannel(j))
            return Ok(ippiCopy_8u_C4CR(At<Ipp8u>(s, i), Step(s), At<Ipp8u>(d, j), Step(d), size));
        return false;
    case FrameKind::Gray8:
        return d.m_kind == FrameKind::Color8 && IsChannel(j) &&
               Ok(ippiCopy_8u_C1C4R(At<Ipp8u>(s), Step(s), At<Ipp8u>(d, j), Step(d), size));
    default: return false;
    }
}

// The colour is packed as 0xAARRGGBB whatever the frame's order, and grey frames take its lowest
// byte, blue. For example, 0x80FF4020 is stored as 20 40 FF 80 in BGRA8, as 80 FF 40 20 in ARGB8,
// and as 0x20 in a grey 8-bit frame.
bool CSetColor::Process(CFrame* frame, unsigned colour) {
    FrameArg f = Describe(frame);
    const Ipp8u a = colour >> 24, r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const bool swapped = IsSwappedFormat(f.m_pfPixelFormat);
    switch (f.m_kind) {
    case FrameKind::Color32f: {
        const Ipp32f bgra[4] = {b / 255.0f, g / 255.0f, r / 255.0f, a / 255.0f};
        const Ipp32f argb[4] = {bgra[3], bgra[2], bgra[1], bgra[0]};
        return Ok(ippiSet_32f_C4R(swapped ? argb : bgra, At<Ipp32f>(f), Step(f), Whole(f)));
    }
    case FrameKind::Gray32f: return Ok(ippiSet_32f_C1R(b / 255.0f, At<Ipp32f>(f), Step(f), Whole(f)));
    case FrameKind::Color8: {
        const Ipp8u bgra[4] = {b, g, r, a}, argb[4] = {a, r, g, b};
        return Ok(ippiSet_8u_C4R(swapped ? argb : bgra, At<Ipp8u>(f), Step(f), Whole(f)));
    }
    case FrameKind::Gray8: return Ok(ippiSet_8u_C1R(b, At<Ipp8u>(f), Step(f), Whole(f)));
    default: return false;
    }
}

// Fills one channel, given by memory position, and leaves the other three as they are. Just the
// low byte of value counts, on a 0..255 scale for float frames too: 0x1FF is taken as 255 and
// stored as 1.0. Grey frames are refused.
bool CSetChannelColor::Process(CFrame* frame, unsigned channel, unsigned value) {
    FrameArg f = Describe(frame);
    if (channel > 3)
        return false;
    const int c = static_cast<int>(channel);
    const Ipp8u v = value & 0xFF;
    switch (f.m_kind) {
    case FrameKind::Color32f: return Ok(ippiSet_32f_C4CR(v / 255.0f, At<Ipp32f>(f, c), Step(f), Whole(f)));
    case FrameKind::Color8: return Ok(ippiSet_8u_C4CR(v, At<Ipp8u>(f, c), Step(f), Whole(f)));
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------

bool CChannelReverse::Process(CFrame* src, CFrame* dst) {
    FrameArg s = Describe(src), d = Describe(dst);
    // Only the sample types must agree. Reversal is its own inverse, so the same code serves BGRA
    // to ARGB and back, and the frames' formats are not consulted.
    if (s.m_kind == FrameKind::Color8 && d.m_kind == FrameKind::Color8)
        return Process8u(s, d);
    if (s.m_kind == FrameKind::Color32f && d.m_kind == FrameKind::Color32f)
        return Process32f(s, d);
    return false;
}

// Rearranges a frame in place: order[i] is the old channel that position i receives. {3, 2, 1, 0}
// reverses the pixel; {2, 1, 0, 3} exchanges the first and third channels.
bool CChannelReverse::Process(CFrame* frame, const unsigned* order) {
    FrameArg f = Describe(frame);
    // All four entries are checked before any pixel is touched, because they index the
    // four-element array below and go unchecked into Process8u.
    if (!order || !std::all_of(order, order + 4, [](unsigned c) { return c <= 3; }))
        return false;
    if (f.m_kind == FrameKind::Color8)
        return Process8u(f, order);
    if (f.m_kind != FrameKind::Color32f)
        return false;
    // The entries are read into locals so that the by-value capture holds the numbers themselves
    // and not just the pointer.
    const int o0 = order[0], o1 = order[1], o2 = order[2], o3 = order[3], w = f.m_nWidth;
    ForEachRow(f.m_nHeight, [=](int y) IMAGING_ROW {
        float* p = f.Row<float>(y);
        for (int x = 0; x < w; ++x) {
            // All four samples are saved first, since each write may destroy a channel that a
            // later one needs: with {3, 2, 1, 0}, position 3 wants the old channel 0, which is
            // overwritten at once.
            float old[4] = {p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]};
            p[4 * x] = old[o0];
            p[4 * x + 1] = old[o1];
            p[4 * x + 2] = old[o2];
            p[4 * x + 3] = old[o3];
        }
    });
    return true;
}

bool CChannelReverse::Process8u(const FrameArg& src, const FrameArg& dst) {
    // The library's in-place form serves a shared buffer; separate buffers go through the row
    // loop, limited to the area both frames cover.
    if (src.m_pBuffer == dst.m_pBuffer) {
        static const int kReverse[4] = {3, 2, 1, 0};
        return Ok(ippiSwapChannels_8u_C4IR(At<Ipp8u>(dst), Step(dst), Whole(dst), kReverse));
    }
    ReversePixels<VideoSample>(src, dst, Overlap({&src, &dst}));
    return true;
}

bool CChannelReverse::Process8u(const FrameArg& frame, const unsigned* order) {
    // The primitive wants int entries. Their range was already checked by the public Process.
    const int table[4] = {int(order[0]), int(order[1]), int(order[2]), int(order[3])};
    return Ok(ippiSwapChannels_8u_C4IR(At<Ipp8u>(frame), Step(frame), Whole(frame), table));
}

// No in-place case is needed: ReversePixels reads a pixel whole before writing it.
bool CChannelReverse::Process32f(const FrameArg& src, const FrameArg& dst) {
    ReversePixels<VideoSampleFloat>(src, dst, Overlap({&src, &dst}));
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Samples changes the sample type, and the channel order too where the formats differ in it;
// Reverse keeps the type and changes just the order. None marks a pair that is not offered.
enum class Conversion { None, Samples, Reverse };

// The format pairs CColorSpaceConverter::Process offers.
struct ConversionPair {
    PixelFormat from, to;
    Conversion how;
};
// Each entry holds for one direction. ARGB8 to BGRA32F and BGRA32F to ARGB8 are not listed, nor
// are equal formats, so Process returns false for them. A new entry marked Samples must join an
// 8-bit and a float format, or the converter's inner branch rejects it.
const ConversionPair s_conversionPairs[] = {
    {kPixelFormatBGRA8, kPixelFormatBGRA32F, Conversion::Samples},  {kPixelFormatARGB8, kPixelFormatARGB32F, Conversion::Samples},
    {kPixelFormatBGRA8, kPixelFormatARGB32F, Conversion::Samples},  {kPixelFormatBGRA32F, kPixelFormatBGRA8, Conversion::Samples},
    {kPixelFormatARGB32F, kPixelFormatARGB8, Conversion::Samples},  {kPixelFormatARGB32F, kPixelFormatBGRA8, Conversion::Samples},
    {kPixelFormatARGB8, kPixelFormatBGRA8, Conversion::Reverse},    {kPixelFormatBGRA8, kPixelFormatARGB8, Conversion::Reverse},
    {kPixelFormatBGRA32F, kPixelFormatARGB32F, Conversion::Reverse}, {kPixelFormatARGB32F, kPixelFormatBGRA32F, Conversion::Reverse},
};

Conversion ConversionFor(PixelFormat from, PixelFormat to) {
    for (const ConversionPair& p : s_conversionPairs)
        if (p.from == from && p.to == to)
            return p.how;
    return Conversion::None;
}

// The Y'CbCr stages. Y' is scaled without the 16/255 offset; only Cb and Cr carry it.
const float s_toR4FLMatrix[3][4] = {
    {0.299f, 0.587f, 0.114f, 0.0f}, {-0.168736f, -0.331264f, 0.5f, 0.5f}, {0.5f, -0.418688f, -0.081312f, 0.5f}};
// 219/255 for Y' and 224/255 for Cb and Cr, applied after the matrix has centred the chroma on
// 0.5. A grey pixel's Cb thus becomes 0.5 * 0.8784314 + 0.0627451 = 0.50196, which is 128/255.
const float s_toR4FLScale[3] = {0.8588235f, 0.8784314f, 0.8784314f};
const float s_toR4FLOffset[3] = {0.0f, 0.0627451f, 0.0627451f};
const float s_fromR4FLOffset[3] = {0.0f, -0.0627451f, -0.0627451f};
// The reciprocals, 255/219 and 255/224. The way back must undo the steps in reverse order: offset,
// scale, centre, matrix. A Cb of 0.50196 becomes 0.43922, then 0.5, then 0, which adds no colour.
const float s_fromR4FLScale[3] = {1.1643835f, 1.1383928f, 1.1383928f};
const float s_fromR4FLCentre[3] = {0.0f, -0.5f, -0.5f};
// The rows yield red, green and blue from (Y', Cb, Cr), the order of channels 1 to 3 in an ARGB
// pixel.
const float s_fromR4FLMatrix[3][4] = {{1.0f, 0.0f, 1.402f, 0.0f}, {1.0f, -0.344f, -0.714f, 0.0f}, {1.0f, 1.772f, 0.0f, 0.0f}};

}  // namespace

bool CColorSpaceConverter::Process(CFrame* src, CFrame* dst) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!s.IsValid() || !d.IsValid())
        return false;
    switch (ConversionFor(s.m_pfPixelFormat, d.m_pfPixelFormat)) {
    case Conversion::Reverse: return CChannelReverse().Process(src, dst);
    case Conversion::Samples: {
        IppiSize size = Overlap({&s, &d});
        // Two nested dispatches turn the run-time formats into types, the source's first and then
        // the destination's; the inner result is handed out through the outer one.
        return DispatchPixelFormat(s.m_pfPixelFormat, false, [&](auto from) {
            return DispatchPixelFormat(d.m_pfPixelFormat, false, [&](auto to) {
                using S = typename decltype(from)::Type;
                using D = typename decltype(to)::Type;
                if constexpr (S::kFloat == D::kFloat)
                    return false;  // not a pair of the table
                else {
                    ConvertPixels<S, D>(s, d, size);
                    return true;
                }
            });
        });
    }
    default: return false;
    }
}

bool CColorSpaceConverter::ARGB32ToAppleR4FL(CFrame& src, CFrame& dst) { return Convert(src, dst, true); }

bool CColorSpaceConverter::AppleR4FLToARGB32(CFrame& src, CFrame& dst) { return Convert(src, dst, false); }

// Both directions run here, and both frames must be ARGB32F, with Y', Cb and Cr standing in
// channels 1 to 3. Unlike the rectangle copy, an empty overlap is a failure. The stages are joined
// by &&, so the first that fails stops the chain and may leave the destination half converted.
bool CColorSpaceConverter::Convert(CFrame& src, CFrame& dst, bool toR4FL) {
    FrameArg s = Describe(&src), d = Describe(&dst);
    if (s.m_kind != FrameKind::Color32f || d.m_kind != FrameKind::Color32f || s.m_pfPixelFormat != kPixelFormatARGB32F ||
        d.m_pfPixelFormat != kPixelFormatARGB32F)
        return false;
    IppiSize size = Overlap({&s, &d});
    if (size.width <= 0 || size.height <= 0)
        return false;
    // The first stage reads the source; the later ones work on the destination in place.
    bool ok = toR4FL ? ProcessColorMatrix32f(s, d, size, s_toR4FLMatrix) && ProcessMulC32f(d, size, s_toR4FLScale) &&
                           ProcessAddC32f(d, d, size, s_toR4FLOffset)
                     : ProcessAddC32f(s, d, size, s_fromR4FLOffset) && ProcessMulC32f(d, size, s_fromR4FLScale) &&
                           ProcessAddC32f(d, d, size, s_fromR4FLCentre) && ProcessColorMatrix32f(d, d, size, s_fromR4FLMatrix);
    // The stages never touch channel 0; a distinct destination takes the source's alpha.
    if (ok && s.m_pBuffer != d.m_pBuffer)
        ok = Ok(ippiCopy_32f_C4CR(At<Ipp32f>(s), Step(s), At<Ipp32f>(d), Step(d), size));
    return ok;
}

// Starting one sample into the row makes channels 1 to 3 the three that the AC4 primitives work
// on; the fourth sample, which they leave alone, is then the next pixel's alpha.
bool CColorSpaceConverter::ProcessColorMatrix32f(const FrameArg& src, const FrameArg& dst, IppiSize size,
                                                 const float matrix[3][4]) {
    if (src.m_pBuffer == dst.m_pBuffer)
        return Ok(ippiColorTwist_32f_AC4IR(At<Ipp32f>(dst, 1), Step(dst), size, matrix));
    return Ok(ippiColorTwist_32f_AC4R(At<Ipp32f>(src, 1), Step(src), At<Ipp32f>(dst, 1), Step(dst), size, matrix));
}

// In place only, because scaling is the second stage in both directions and the values are already
// in the destination.
bool CColorSpaceConverter::ProcessMulC32f(const FrameArg& frame, IppiSize size, const float values[3]) {
    return Ok(ippiMulC_32f_AC4IR(values, At<Ipp32f>(frame, 1), Step(frame), size));
}

bool CColorSpaceConverter::ProcessAddC32f(const FrameArg& src, const FrameArg& dst, IppiSize size, const float values[3]) {
    // Equal buffers mean a later stage, or a caller converting a frame onto itself; otherwise this
    // is the first stage, which brings the source into the destination.
    if (src.m_pBuffer == dst.m_pBuffer)
        return Ok(ippiAddC_32f_AC4IR(values, At<Ipp32f>(dst, 1), Step(dst), size));
    return Ok(ippiAddC_32f_AC4R(At<Ipp32f>(src, 1), Step(src), values, At<Ipp32f>(dst, 1), Step(dst), size));
}

}  // namespace Processors
