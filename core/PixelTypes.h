// The four pixel types over which per-pixel loops are written once, and the one dispatch from
// PixelFormat to them. A channel-swapped format is another type, not another loop.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/Interfaces.h"

struct VideoSample {  // format 0
    uint8_t b, g, r, a;
    using Channel = uint8_t;
    using Sum = int64_t;
    static constexpr bool kFloat = false;
    static constexpr bool kSwapped = false;
    static constexpr PixelFormat kFormat = kPixelFormatBGRA8;
};

struct VideoSampleSwapped {  // format 1
    uint8_t a, r, g, b;
    using Channel = uint8_t;
    using Sum = int64_t;
    static constexpr bool kFloat = false;
    static constexpr bool kSwapped = true;
    static constexpr PixelFormat kFormat = kPixelFormatARGB8;
};

struct VideoSampleFloat {  // format 3
    float b, g, r, a;
    using Channel = float;
    using Sum = double;
    static constexpr bool kFloat = true;
    static constexpr bool kSwapped = false;
    static constexpr PixelFormat kFormat = kPixelFormatBGRA32F;
};

struct VideoSampleSwappedFloat {  // format 4
    float a, r, g, b;
    using Channel = float;
    using Sum = double;
    static constexpr bool kFloat = true;
    static constexpr bool kSwapped = true;
    static constexpr PixelFormat kFormat = kPixelFormatARGB32F;
};

static_assert(sizeof(VideoSample) == 4 && sizeof(VideoSampleSwapped) == 4);
static_assert(sizeof(VideoSampleFloat) == 16 && sizeof(VideoSampleSwappedFloat) == 16);

template <class T>
struct PixelTag {
    using Type = T;
};

// Calls fn(PixelTag<T>{}) for the pixel type of `format` and returns its result; for any other
// format returns `otherwise`. fn must return something convertible to R.
template <class R, class Fn>
R DispatchPixelFormat(PixelFormat format, R otherwise, Fn&& fn) {
    switch (format) {
    case kPixelFormatBGRA8: return fn(PixelTag<VideoSample>{});
    case kPixelFormatARGB8: return fn(PixelTag<VideoSampleSwapped>{});
    case kPixelFormatBGRA32F: return fn(PixelTag<VideoSampleFloat>{});
    case kPixelFormatARGB32F: return fn(PixelTag<VideoSampleSwappedFloat>{});
    default: return otherwise;
    }
}

// Bytes per pixel of a host format, 0 for formats no operation handles.
constexpr int PixelFormatDepth(PixelFormat format) {
    switch (format) {
    case kPixelFormatBGRA8:
    case kPixelFormatARGB8: return 4;
    case kPixelFormatBGRA32F:
    case kPixelFormatARGB32F: return 16;
    case kPixelFormatGray8: return 1;
    case kPixelFormatGray32F: return 4;
    default: return 0;
    }
}

constexpr bool IsSwappedFormat(PixelFormat format) {
    return format == kPixelFormatARGB8 || format == kPixelFormatARGB32F || format == kPixelFormatRGBA32FSwapped_GPU;
}

// The unswapped twin: 1 -> 0, 4 -> 3, 9 -> 8; other formats unchanged.
constexpr PixelFormat UnswappedFormat(PixelFormat format) {
    switch (format) {
    case kPixelFormatARGB8: return kPixelFormatBGRA8;
    case kPixelFormatARGB32F: return kPixelFormatBGRA32F;
    case kPixelFormatRGBA32FSwapped_GPU: return kPixelFormatRGBA32F_GPU;
    default: return format;
    }
}
