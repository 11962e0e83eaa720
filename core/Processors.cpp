// The prepare step shared by every processor-side operation.
#include "core/Processors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Processors {

namespace {

// Depth 1 is settled before the format is looked at, so a one-byte frame tagged BGRA8 is still
// Gray8. Depth 4 fits both 8-bit colour and float gray, and there the format decides.
FrameKind KindOf(int depth, PixelFormat format) {
    if (depth == 1)
        return FrameKind::Gray8;
    switch (format) {
    case kPixelFormatBGRA8:
    case kPixelFormatARGB8: return depth == 4 ? FrameKind::Color8 : FrameKind::Invalid;
    case kPixelFormatBGRA32F:
    case kPixelFormatARGB32F: return depth == 16 ? FrameKind::Color32f : FrameKind::Invalid;
    case kPixelFormatGray32F: return depth == 4 ? FrameKind::Gray32f : FrameKind::Invalid;
    default: return FrameKind::Invalid;
    }
}

FrameArg Make(unsigned char* buffer, int width, int height, int step, int depth, PixelFormat format) {
    FrameArg f;
    f.m_pBuffer = buffer;
    f.m_nStep = step;
    f.m_nWidth = width;
    f.m_nHeight = height;
    f.m_nDepth = depth;
    f.m_pfPixelFormat = format;
    // Negated in 64 bits because -INT_MIN does not fit an int; width * depth is widened against
    // overflow too. Four BGRA8 pixels need a pitch of at least 16 in either direction, while a
    // width or height of 0 passes.
    int64_t pitch = step < 0 ? -static_cast<int64_t>(step) : step;
    bool fits = width >= 0 && height >= 0 && pitch >= static_cast<int64_t>(width) * depth;
    f.m_kind = buffer && fits ? KindOf(depth, format) : FrameKind::Invalid;
    // Float samples are read as floats: a picture whose start or pitch is not on a float boundary
    // is malformed, not something to read byte-misaligned.
    bool isFloat = f.m_kind == FrameKind::Color32f || f.m_kind == FrameKind::Gray32f;
    if (isFloat && (reinterpret_cast<uintptr_t>(buffer) % alignof(float) != 0 || pitch % alignof(float) != 0))
        f.m_kind = FrameKind::Invalid;
    return f;
}

}  // namespace

FrameArg Describe(const CFrame* frame) {
    if (!frame)
        return FrameArg{};
    return Make(frame->m_pBuffer, frame->m_nWidth, frame->m_nHeight, frame->m_nByteSpan, frame->m_nDepth,
                frame->m_pfPixelFormat);
}

FrameArg Describe(const FrameParams* params) {
    if (!params)
        return FrameArg{};
    return Make(params->pBuffer, params->nWidth, params->nHeight, params->nByteSpan, params->nDepth,
                params->pfPixelFormat);
}

imaging::IppiSize Overlap(std::initializer_list<const FrameArg*> frames) {
    imaging::IppiSize size{INT32_MAX, INT32_MAX};
    // Each frame can only shrink the size: 640 x 480 with 320 x 600 gives 320 x 480.
    for (const FrameArg* f : frames) {
        if (!f->IsValid())
            return imaging::IppiSize{0, 0};
        size.width = std::min(size.width, f->m_nWidth);
        size.height = std::min(size.height, f->m_nHeight);
    }
    // An empty list would otherwise return the INT32_MAX start values as a size.
    return frames.size() ? size : imaging::IppiSize{0, 0};
}

// Compares whole address ranges, so the answer errs towards false: two views side by side in one
// parent share no byte, yet their ranges interleave and the result is false.
bool PixelByPixelSafe(const FrameArg& s, const FrameArg& d, imaging::IppiSize size) {
    if ((s.m_pBuffer == d.m_pBuffer && s.m_nStep == d.m_nStep) || size.width <= 0 || size.height <= 0)
        return true;
    auto range = [&](const FrameArg& f) {
        // With a negative step the last row has the lowest address, so the ends swap to keep first
        // below last.
        const unsigned char* first = f.Row<unsigned char>(f.m_nStep < 0 ? size.height - 1 : 0);
        const unsigned char* last = f.Row<unsigned char>(f.m_nStep < 0 ? 0 : size.height - 1) + ptrdiff_t(size.width) * f.m_nDepth;
        return std::pair{reinterpret_cast<uintptr_t>(first), reinterpret_cast<uintptr_t>(last)};
    };
    const auto [s0, s1] = range(s);
    const auto [d0, d1] = range(d);
    return s1 <= d0 || d1 <= s0;
}

}  // namespace Processors
