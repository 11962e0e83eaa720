/*
 * Hands out 64-byte aligned memory for pictures and for scratch buffers. The picture allocators
 * differ only in sample type and bytes per pixel, and share one helper that pads the rows, checks
 * the sizes and reports the pitch through the step pointer. The caller must keep that pitch to get
 * from row to row. Failure shows as a null pointer, with a picture's pitch left at 0.
 */
#include "platform/imaging/Imaging.h"

#include <cstdlib>
#include <limits>

namespace imaging {

namespace {

constexpr size_t kAlign = 64;

// One allocation of `height` rows of `rowBytes`, each row padded to the alignment. The pitch must
// fit the int the callers keep it in, and the whole picture must fit size_t.
void* AllocatePicture(int width, int height, size_t pixelBytes, int* pStepBytes) {
    if (pStepBytes)
        *pStepBytes = 0;
    if (!pStepBytes || width <= 0 || height <= 0)
        return nullptr;
    size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    // Rounds up to a multiple of 64: 30 pixels of 3 bytes are 90 bytes, and (90 + 63) / 64 * 64
    // gives a pitch of 128.
    size_t step = (rowBytes + kAlign - 1) / kAlign * kAlign;
    if (step > static_cast<size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    // Dividing avoids the overflow that multiplying first could cause; step is at least 64 here.
    if (static_cast<size_t>(height) > std::numeric_limits<size_t>::max() / step)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, which the padded step
    // ensures.
    void* p = std::aligned_alloc(kAlign, step * static_cast<size_t>(height));
    if (p)
        *pStepBytes = static_cast<int>(step);
    return p;
}

}  // namespace

Ipp8u* ippiMalloc_8u_C1(int w, int h, int* s) { return static_cast<Ipp8u*>(AllocatePicture(w, h, 1, s)); }
Ipp8u* ippiMalloc_8u_C2(int w, int h, int* s) { return static_cast<Ipp8u*>(AllocatePicture(w, h, 2, s)); }
Ipp8u* ippiMalloc_8u_C3(int w, int h, int* s) { return static_cast<Ipp8u*>(AllocatePicture(w, h, 3, s)); }
Ipp8u* ippiMalloc_8u_C4(int w, int h, int* s) { return static_cast<Ipp8u*>(AllocatePicture(w, h, 4, s)); }
Ipp16u* ippiMalloc_16u_C1(int w, int h, int* s) { return static_cast<Ipp16u*>(AllocatePicture(w, h, 2, s)); }
Ipp16u* ippiMalloc_16u_C2(int w, int h, int* s) { return static_cast<Ipp16u*>(AllocatePicture(w, h, 4, s)); }
Ipp16u* ippiMalloc_16u_C3(int w, int h, int* s) { return static_cast<Ipp16u*>(AllocatePicture(w, h, 6, s)); }
Ipp16u* ippiMalloc_16u_C4(int w, int h, int* s) { return static_cast<Ipp16u*>(AllocatePicture(w, h, 8, s)); }
Ipp32f* ippiMalloc_32f_C1(int w, int h, int* s) { return static_cast<Ipp32f*>(AllocatePicture(w, h, 4, s)); }
Ipp32f* ippiMalloc_32f_C4(int w, int h, int* s) { return static_cast<Ipp32f*>(AllocatePicture(w, h, 16, s)); }

void ippiFree(void* ptr) { std::free(ptr); }

Ipp8u* ippsMalloc_8u(int length) {
    if (length <= 0)
        return nullptr;
    // Widening before adding 63 keeps a length near the int maximum from overflowing.
    size_t bytes = (static_cast<size_t>(length) + kAlign - 1) / kAlign * kAlign;
    return static_cast<Ipp8u*>(std::aligned_alloc(kAlign, bytes));
}

void ippsFree(void* ptr) { std::free(ptr); }

}  // namespace imaging
