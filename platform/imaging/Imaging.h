// Our own image primitives, under the names and argument orders the library's operations use.
//
// Rules every primitive obeys (pinned by tests/unit/imaging_*):
// - Pictures are rows of `step` bytes; a step may exceed width x channels x sample size.
// - Buffers from ippiMalloc_* have rows aligned to 64 bytes and start on a 64-byte boundary.
// - `AC4` forms never read or write channel 3.
// - Results of 8-bit arithmetic round to nearest and saturate unless a primitive says otherwise.
// - Filters are true convolutions (the kernel is reversed); borders replicate unless stated.
// - A primitive given a null pointer, a non-positive size or a step too small for its width answers
//   ippStsNullPtrErr / ippStsSizeErr / ippStsStepErr and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

typedef uint8_t Ipp8u;
typedef uint16_t Ipp16u;
typedef int16_t Ipp16s;
typedef int32_t Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

struct IppiSize {
    int width;
    int height;
};

struct IppiPoint {
    int x;
    int y;
};

struct IppiRect {
    int x;
    int y;
    int width;
    int height;
};

enum IppStatus : int {
    ippStsNoErr = 0,
    ippStsNoOperation = 1,  // a warning: nothing was done
    ippStsSqrtNegArg = 3,   // a warning: negative input met, the output was still written
    ippStsErr = -2,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsStepErr = -14,
    ippStsAnchorErr = -34,
    ippStsMaskSizeErr = -33,
};

// The processor-specific variant, chosen once by ippStaticInit.
enum class CpuLevel { Generic, SSE42, AVX2 };

// Picks the implementation every primitive uses for the rest of the process. Called once at load.
IppStatus ippStaticInit();
CpuLevel ippGetCpuLevel();

// Aligned pictures. `pStepBytes` receives the row pitch in bytes; null on failure or bad sizes.
Ipp8u* ippiMalloc_8u_C1(int width, int height, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C2(int width, int height, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C3(int width, int height, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C4(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C1(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C2(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C3(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C4(int width, int height, int* pStepBytes);
Ipp32f* ippiMalloc_32f_C1(int width, int height, int* pStepBytes);
Ipp32f* ippiMalloc_32f_C4(int width, int height, int* pStepBytes);
void ippiFree(void* ptr);

// Aligned byte buffers.
Ipp8u* ippsMalloc_8u(int length);
void ippsFree(void* ptr);

}  // namespace imaging
