// Contrast, brightness, saturation, hue and tint as one affine colour matrix, shared by the
// processor colour twist and the GPU renders.
//
// The working matrices are 5 x 5, acting on a BGRA pixel as the row vector (c0, c1, c2, c3, 1):
// out = in * M, row k the contribution of input channel k, row 4 the offsets. The result handed
// out is 3 x 4: row r gives output channel r from input channels 0, 1, 2 and a constant.
#pragma once

#include "core/Frame.h"

namespace Processors {

class CColorTwist {
public:
    // Sliders run from 0 to 1 with 0.5 meaning no change (the neutral gain is still 0.9954). tint is
    // 0x00BBGGRR. The 8-bit formats 0 and 1 get offsets in 0..255 units. With native order false the
    // matrix is in red-first order, as the GPU programs take it; else in BGRA memory order.
    static bool GetMatrix(float contrast, float brightness, float saturation, float hue, unsigned tint,
                          float tintAmount, PixelFormat format, float matrix[3][4], bool nativeOrder);
    static bool GetMatrix(float contrast, float brightness, float saturation, float hue, PixelFormat format,
                          float matrix[3][4], bool nativeOrder);

    // The overlap of src and dst through the matrix; dst keeps src's alpha. src may be dst.
    bool Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue,
                 unsigned tint, float tintAmount, MemoryAllocator& allocator);
    bool Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue,
                 MemoryAllocator& allocator);

    // matrix := R * matrix (before non-zero) or matrix * R, R the rotation by degrees in the plane of
    // channels i and j.
    static void RotateColor(float matrix[5][5], float degrees, int i, int j, int before);
    // Rotates the hues of the matrix's output about the grey axis, keeping luminance.
    static void RotateHue(float matrix[5][5], float degrees);
    // Every float of a format-3 frame into 0..1; false for any other frame.
    static bool ClampValues(CFrame* frame);
};

}  // namespace Processors
