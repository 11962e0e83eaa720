// Copies, channel copies, fills and channel order.
#include <cstring>

#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

namespace {

// Whole rows: memmove, so that a picture copied onto itself stays intact.
IppStatus CopyRows(const void* pSrc, int srcStep, void* pDst, int dstStep, IppiSize roi, int pixelBytes) {
    // Both pictures are checked with the same pixel size, since the bytes are moved unconverted.
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, pixelBytes), CheckPicture(pDst, dstStep, roi, pixelBytes)}))
        return s;
    // Widened first, so that the product is formed in size_t and not in int. Only these bytes of a
    // row are written; padding up to the next step keeps its content.
    const size_t rowBytes = static_cast<size_t>(roi.width) * pixelBytes;
    for (int y = 0; y < roi.height; ++y)
        std::memmove(RowOf(static_cast<unsigned char*>(pDst), dstStep, y),
                     RowOf(static_cast<const unsigned char*>(pSrc), srcStep, y), rowBytes);
    return ippStsNoErr;
}

// One channel: sample x of a row sits at x * stride samples from the row's (channel) pointer.
template <class T, int SrcStride, int DstStride>
IppStatus CopyChannel(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, SrcStride * sizeof(T)),
                                  CheckPicture(pDst, dstStep, roi, DstStride * sizeof(T))}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const T* s = RowOf(pSrc, srcStep, y);
        T* d = RowOf(pDst, dstStep, y);
        int x = 0;
        // Only 8-bit copies from one four-channel picture to another take the word path. For the
        // other forms the test is false at compile time and the plain loop below does the whole
        // row.
        if constexpr (sizeof(T) == 1 && SrcStride == 4 && DstStride == 4) {
            // Whole words up to the last pixel, whose word would run past the channel's picture;
            // the other three bytes of each word are stored back as they were read.
            for (; x + 1 < w; ++x) {
                // The low byte of a little-endian word is the sample the channel pointer points
                // at. A destination word 0x44332211 and a source word 0xAABBCCDD give 0x443322DD.
                // Because the neighbouring bytes are written back, no other thread may change the
                // destination's other channels meanwhile.
                const uint32_t out = (LoadWord(d + 4 * x) & ~0xFFu) | (LoadWord(s + 4 * x) & 0xFFu);
                // memcpy because a channel pointer may start at any byte of a pixel, so the word
                // need not be aligned.
                std::memcpy(d + 4 * x, &out, 4);
            }
        }
        // Goes on from the x reached above: just the last pixel after the word path, or the whole
        // row if that path was not compiled in or the picture is one pixel wide.
        for (; x < w; ++x)
            d[x * DstStride] = s[x * SrcStride];
    });
    return ippStsNoErr;
}

// Reads Channels values through the pointer without a null check, so callers that pass on a user's
// pointer test it first.
template <class T, int Channels>
IppStatus Fill(const T* value, T* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = CheckPicture(pDst, dstStep, roi, Channels * sizeof(T)))
        return s;
    // A local copy, which the row body captures by value; the fill then stays the same even if the
    // caller's array lies inside the picture being filled.
    T v[Channels];
    for (int c = 0; c < Channels; ++c)
        v[c] = value[c];
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        T* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < Channels; ++c)
                d[x * Channels + c] = v[c];
    });
    return ippStsNoErr;
}

// One channel of a four-channel picture, through its channel pointer.
template <class T>
IppStatus FillChannel(T value, T* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = CheckPicture(pDst, dstStep, roi, 4 * sizeof(T)))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        T* d = RowOf(pDst, dstStep, y);
        // Steps over whole pixels from the channel pointer, so the three samples between two
        // writes keep their values.
        for (int x = 0; x < w; ++x)
            d[x * 4] = value;
    });
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiCopy_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 1);
}
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 4);
}
// Pixel sizes are in bytes here: 4 is one float, and the four-channel form below passes 16.
IppStatus ippiCopy_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi) {
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 4);
}
IppStatus ippiCopy_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi) {
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 16);
}

// The caller picks the channel by offsetting the source pointer: with pSrc + 2, byte 2 of each
// pixel becomes the one-channel picture.
IppStatus ippiCopy_8u_C4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyChannel<Ipp8u, 4, 1>(pSrc, srcStep, pDst, dstStep, roi);
}
// Here the destination pointer picks the channel, and the other three channels of the destination
// keep their values.
IppStatus ippiCopy_8u_C1C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyChannel<Ipp8u, 1, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
// Both pointers carry their own channel offset, so a channel can also move, for example from
// channel 0 to channel 2.
IppStatus ippiCopy_8u_C4CR(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyChannel<Ipp8u, 4, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_32f_C4C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi) {
    return CopyChannel<Ipp32f, 4, 1>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_32f_C1C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi) {
    return CopyChannel<Ipp32f, 1, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_32f_C4CR(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi) {
    return CopyChannel<Ipp32f, 4, 4>(pSrc, srcStep, pDst, dstStep, roi);
}

// The value is a parameter of its own, so its address is never null and can be handed to Fill as a
// one-element array.
IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return Fill<Ipp8u, 1>(&value, pDst, dstStep, roi);
}
IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (!value)
        return ippStsNullPtrErr;
    return Fill<Ipp8u, 4>(value, pDst, dstStep, roi);
}
IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return FillChannel(value, pDst, dstStep, roi);
}
IppStatus ippiSet_32f_C1R(Ipp32f value, Ipp32f* pDst, int dstStep, IppiSize roi) {
    return Fill<Ipp32f, 1>(&value, pDst, dstStep, roi);
}
IppStatus ippiSet_32f_C4R(const Ipp32f value[4], Ipp32f* pDst, int dstStep, IppiSize roi) {
    if (!value)
        return ippStsNullPtrErr;
    return Fill<Ipp32f, 4>(value, pDst, dstStep, roi);
}
IppStatus ippiSet_32f_C4CR(Ipp32f value, Ipp32f* pDst, int dstStep, IppiSize roi) {
    return FillChannel(value, pDst, dstStep, roi);
}

IppStatus ippiSwapChannels_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, const int dstOrder[4]) {
    if (!dstOrder)
        return ippStsNullPtrErr;
    if (IppStatus s = CheckPicture(pSrcDst, srcDstStep, roi, 4))
        return s;
    // All four entries are tested before the first pixel changes, because they become shift
    // counts: an entry of 4 would shift a 32-bit word by 32, which is undefined. Repeats are
    // allowed, so {0, 0, 0, 3} spreads channel 0 over the first three.
    for (int c = 0; c < 4; ++c)
        if (dstOrder[c] < 0 || dstOrder[c] > 3)
            return ippStsChannelOrderErr;
    // A pixel as one little-endian word: byte c of the result is byte dstOrder[c] of the source.
    const unsigned s0 = 8u * dstOrder[0], s1 = 8u * dstOrder[1], s2 = 8u * dstOrder[2], s3 = 8u * dstOrder[3];
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        Ipp8u* row = RowOf(pSrcDst, srcDstStep, y);
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            std::memcpy(&p, row + 4 * x, 4);
            // Built from the saved word p, so the swap works in place. Order {2, 1, 0, 3} gives
            // shifts 16, 8, 0 and 24, and bytes 11 22 33 44 (hex) become 33 22 11 44.
            uint32_t q = ((p >> s0) & 0xFFu) | ((p >> s1) & 0xFFu) << 8 | ((p >> s2) & 0xFFu) << 16 | ((p >> s3) & 0xFFu) << 24;
            std::memcpy(row + 4 * x, &q, 4);
        }
    });
    return ippStsNoErr;
}

}  // namespace imaging
