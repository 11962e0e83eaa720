// Processor-side image operations: small stateless classes used as local objects, one `Process`
// call (or a named conversion) on CFrame objects, true when the work was done.
//
// Every operation first runs its frame arguments through the one prepare step below (Describe):
// a null frame or buffer, a pitch that cannot hold a row, or a depth that disagrees with the pixel
// format makes the argument invalid, and the operation then reports false and writes nothing. An
// operation on several frames accepts only the pairs it lists: as a rule every frame must be of the
// first frame's kind (the same sample type and channel count), whose format selects the path. The
// work covers the overlap (smallest width and height), each frame addressed from its top-left pixel
// and walking its own pitch. After the prepare step the loops trust their inputs.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "core/ColorTwist.h"
#include "core/Frame.h"
#include "core/PixelTypes.h"
#include "platform/imaging/Imaging.h"

namespace Processors {

// What a frame argument holds once its buffer, depth, format and pitch agree. Any frame of depth 1
// is one 8-bit channel, whatever its format says.
enum class FrameKind { Invalid, Gray8, Gray32f, Color8, Color32f };

// One frame argument as the loops see it: rows of m_nStep bytes from m_pBuffer.
struct FrameArg {
    unsigned char* m_pBuffer = nullptr;
    ptrdiff_t m_nStep = 0;  // negative when the rows run downward in memory (host records only)
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nDepth = 0;
    PixelFormat m_pfPixelFormat = kPixelFormatBGRA8;
    FrameKind m_kind = FrameKind::Invalid;

    bool IsValid() const { return m_kind != FrameKind::Invalid; }
    bool IsColor() const { return m_kind == FrameKind::Color8 || m_kind == FrameKind::Color32f; }
    template <class T>
    T* Row(int y) const { return reinterpret_cast<T*>(m_pBuffer + m_nStep * y); }
};

// The prepare step.
FrameArg Describe(const CFrame* frame);
FrameArg Describe(const FrameParams* params);
// The overlap of the frames; 0 x 0 when any of them is invalid.
imaging::IppiSize Overlap(std::initializer_list<const FrameArg*> frames);
// Whether a pass pixel by pixel over size from s to d reads each pixel before anything writes it:
// s and d are the same picture, or their pixels share no byte.
bool PixelByPixelSafe(const FrameArg& s, const FrameArg& d, imaging::IppiSize size);
// Where each named channel of pixel type T sits, counted in samples from the pixel's start. Loops
// index rows of samples with these rather than copying pixel structs, which the vectoriser takes.
template <class T>
struct ChannelIndex {
    using Channel = typename T::Channel;
    static constexpr int b = offsetof(T, b) / sizeof(Channel);
    static constexpr int g = offsetof(T, g) / sizeof(Channel);
    static constexpr int r = offsetof(T, r) / sizeof(Channel);
    static constexpr int a = offsetof(T, a) / sizeof(Channel);
};

// The alpha channel's place in a four-channel pixel of this format: 0 for ARGB, 3 for BGRA.
constexpr int AlphaChannel(PixelFormat format) { return IsSwappedFormat(format) ? 0 : 3; }

// ---------------------------------------------------------------------------------------------
// Copying and filling

class CCopy {
public:
    // The overlap; a destination of depth 1 takes one byte per pixel from any source.
    bool Process(CFrame* src, CFrame* dst);
    // A rectangle, clipped to both frames; an empty rectangle copies nothing and reports true.
    bool Process(CFrame* src, int x, int y, int width, int height, CFrame* dst, int dstX, int dstY);
};

class CCopyPlane {
public:
    // Channel srcChannel into channel dstChannel: 4 to 1, 1 to 4 or 4 to 4 channels of one sample type.
    bool Process(CFrame* src, CFrame* dst, int srcChannel, int dstChannel);
};

class CSetColor {
public:
    // colour is 0xAARRGGBB; the whole frame is filled.
    bool Process(CFrame* frame, unsigned colour);
};

class CSetChannelColor {
public:
    // The low byte of value (divided by 255 in float frames) into one channel of the whole frame.
    bool Process(CFrame* frame, unsigned channel, unsigned value);
};

// ---------------------------------------------------------------------------------------------
// Channel order and format conversion

class CChannelReverse {
public:
    // BGRA <-> ARGB between two frames of one sample type, or in place when they share a buffer.
    bool Process(CFrame* src, CFrame* dst);
    // New channel c takes old channel order[c], in place over the whole frame.
    bool Process(CFrame* frame, const unsigned* order);

private:
    static bool Process8u(const FrameArg& src, const FrameArg& dst);
    static bool Process8u(const FrameArg& frame, const unsigned* order);
    static bool Process32f(const FrameArg& src, const FrameArg& dst);
};

class CColorSpaceConverter {
public:
    // Between 8-bit and float and between BGRA and ARGB, for the pairs of the table in the .cpp.
    bool Process(CFrame* src, CFrame* dst);
    // Float ARGB (format 4) to and from the Y'CbCr-with-alpha form: alpha in channel 0, Y', Cb, Cr
    // in channels 1 to 3.
    bool ARGB32ToAppleR4FL(CFrame& src, CFrame& dst);
    bool AppleR4FLToARGB32(CFrame& src, CFrame& dst);

private:
    // Stages on channels 1 to 3 of float ARGB pictures, seen as the colours of an AC4 picture that
    // starts one float into each pixel; src may be dst.
    static bool ProcessColorMatrix32f(const FrameArg& src, const FrameArg& dst, imaging::IppiSize size,
                                      const float matrix[3][4]);
    static bool ProcessMulC32f(const FrameArg& frame, imaging::IppiSize size, const float values[3]);
    static bool ProcessAddC32f(const FrameArg& src, const FrameArg& dst, imaging::IppiSize size, const float values[3]);
    bool Convert(CFrame& src, CFrame& dst, bool toR4FL);
};

// ---------------------------------------------------------------------------------------------
// Weighted sums and blends

class CAdd {
public:
    // second = first * a / 255 + second * b / 255, weights clamped to 0..255. The first frame is
    // scaled in place on the way, except when both weights are 128.
    bool Process(CFrame* first, CFrame* second, int a, int b);

private:
    static bool Process(imaging::Ipp8u* first, int firstStep, imaging::Ipp8u* second, int secondStep,
                        imaging::IppiSize size, int channels, int a, int b);
    static bool Process(imaging::Ipp32f* first, int firstStep, imaging::Ipp32f* second, int secondStep,
                        imaging::IppiSize size, int channels, int a, int b);
};

class CMix {
public:
    // out = a * first + b * second in every channel.
    bool Process(CFrame* first, CFrame* second, CFrame* out, float a, float b);
};

class CDodgeBlend {
public:
    // Colour dodge of the colour channels; out's alpha is not written. mono spreads red's result.
    bool Process(CFrame* base, CFrame* blend, CFrame* out, bool mono);
};

class CInvert {
public:
    bool Process(CFrame* src, CFrame* dst);
};

class CInvertChannel {
public:
    // In place over m_nWidth x m_nHeight: one channel of a four-channel frame, every sample of a
    // one-channel frame.
    bool Process(CFrame* frame, int channel);
};

// ---------------------------------------------------------------------------------------------
// Alpha

class CAlphaBlend {
public:
    // over composited on under into out; out may be under.
    bool Process(CFrame* over, CFrame* under, CFrame* out, bool premultiplied);
    bool Process(const FrameParams* over, const FrameParams* under, FrameParams* out, bool premultiplied);
};

class CAlphaPremul {
public:
    // The colour channels times alpha; dst's alpha channel is not written. src may be dst.
    bool Process(CFrame& src, CFrame& dst);
};

// ---------------------------------------------------------------------------------------------
// Tinted monochrome and HSV

class CMonoChrome {
public:
    // Luminance times the tint (0x00BBGGRR) in the colour channels; dst's alpha is the source's.
    bool Process(CFrame* src, CFrame* dst, unsigned tint);
};

// The library's HSV form: hue, saturation, value, alpha in channels 0 to 3 whatever the format,
// computed with blue in the place of red (hue 0 is blue, 1/3 green, 2/3 red).
class CRGBToHSV {
public:
    bool Process(CFrame* src, CFrame* dst);

    static void HSVAFromBGRA(const VideoSampleFloat& pixel, float hsva[4]);
    static void HSVAFromARGB(const VideoSampleSwappedFloat& pixel, float hsva[4]);
};

class CHSVToRGB {
public:
    // Reads the HSV form from src and writes the format of dst.
    bool Process(CFrame* src, CFrame* dst);
};

// ---------------------------------------------------------------------------------------------
// Float frames in place (formats 3 and 4, the whole frame)

class CSqrInPlace {
public:
    bool Process(CFrame* frame);
};

class CSqrtInPlace {
public:
    // False when a sample was negative (it becomes NaN); the frame is written either way.
    bool Process(CFrame* frame);
};

class CThresholdLTInPlace {
public:
    // A sample below its channel's level becomes that level.
    bool Process(CFrame* frame, const float* levels);
};

}  // namespace Processors

#include "core/ProcessorsFilter.h"
