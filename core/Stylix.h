// The drawing and painting operations on 8-bit frames: stateless classes used as local objects,
// one `Process` call on CFrame objects, true when the work was done.
//
// They take 8-bit frames of one, three or four bytes per pixel (a four-byte frame of one float
// channel is not one) whose pitch holds a row, and work on the overlap of their frames, each frame
// addressed from its top-left pixel by its own byte pitch. The windowed operations filter a bordered
// work copy of the source (the median reads the source itself, its edge pixels standing in beyond
// it, through a copy when it shares bytes with the destination), so they may run in place and never
// read outside a frame. A frame or a
// parameter an operation cannot handle makes it report false; so does a failed allocation, border
// copy or primitive.
#pragma once

#include "core/Frame.h"

namespace Stylix {

// An interleaved picture of 8-bit or 16-bit samples, one to four per pixel, in a buffer of the image
// library's aligned allocator, which it owns. The rectangle of interest is kept for callers; no
// operation reads it.
class CStylixFrame {
public:
    CStylixFrame() = default;
    ~CStylixFrame();
    CStylixFrame(const CStylixFrame&) = delete;
    CStylixFrame& operator=(const CStylixFrame&) = delete;

    // Frees an owned buffer, then allocates width x height pixels of `channels` (1..4) samples of
    // `sampleBytes` (1 or 2). False, with no buffer and pitches of 0, when that cannot be done.
    bool Init(int width, int height, int channels, int sampleBytes);

    unsigned char* m_pBuffer = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nByteSpan = 0;
    int m_nPixelSpan = 0;
    int m_nChannels = 0;
    int m_nSampleBytes = 1;
    bool m_bLocalAlloc = false;
    int m_nRoiX = 0;
    int m_nRoiY = 0;
    int m_nRoiWidth = 0;
    int m_nRoiHeight = 0;
};

// Gaussian blur with an unnormalised kernel: its centre is 1 and its sum above 1, so the result is a
// weighted sum and brightens (saturating at 255).
class CGuassian {
public:
    // exp(-(k^2 + m * j^2) / (2 sigma^2)) over columns k = -R..R and rows j = -Rj..Rj, stored row by
    // row in an array the caller frees with delete[]; m = 4 and Rj = R / 2 when compress is set (for
    // fields), else m = 1 and Rj = R. R is one more than the first a with exp(-a^2 / 2 sigma^2) <= 0.01,
    // at most kMaxRadius. False for a sigma that is not a positive number.
    static bool BuildKernel(float sigma, bool compress, float*& kernel, int& width, int& height);
    // Frames of one depth: 1, 3 or 4 bytes per pixel, alpha filtered too.
    bool Process(CFrame& source, CFrame& destination, float sigma, bool compress, MemoryAllocator* allocator);

    static constexpr int kMaxRadius = 256;
};

class CEdge {
public:
    // n x n weights of -1 with n^2 - 1 at the centre; n odd and at least 1.
    static bool BuildKernel(int n, float*& kernel);
    // One-channel frames.
    bool Process(CFrame& source, CFrame& destination, int n);
};

class CNegate {
public:
    // 255 - v in place, one-channel frames.
    bool Process(CFrame& frame);
};

class CFillBorder {
public:
    // Makes destination a new frame, x columns wider on each side and y rows higher at the top and
    // bottom, holding the source with its edge pixels repeated into the border. Depths 1 and 4;
    // the new frame is of format 0 (6 for depth 1).
    bool Process(CFrame& source, CFrame& destination, int x, int y, MemoryAllocator* allocator);
    bool Process(CFrame& source, CFrame& destination, int n, MemoryAllocator* allocator);
};

class CRGBToGray {
public:
    // Three or four channels into one, channel 0 weighted as red whatever the format.
    bool Process(CFrame& source, CFrame& destination);
};

class CGrayToRGB {
public:
    // One channel into channels 0 to 2 of a three- or four-channel frame; alpha becomes 255.
    bool Process(CFrame& source, CFrame& destination);
};

class CHSV {
public:
    // Hue, saturation and value of four-channel frames multiplied by the factors in steps of 1/128,
    // through 16-bit HSV; alpha passes through. Channel 0 is taken as red, so on BGRA frames hue 0
    // is blue. A factor below 0 (or not a number) counts as 0.
    bool Process(CFrame& source, CFrame& destination, float hue, float saturation, float value);
};

class CMedian {
public:
    // The median of a (2 rx + 1) x (2 ry + 1) window: channels 0 to 2 of BGRA frames, all four of
    // ARGB frames; frames of any other format are copied.
    bool Process(CFrame& source, CFrame& destination, int rx, int ry);
    bool Process(CFrame& frame, int rx, int ry);
};

class CSharpen {
public:
    // The 3 x 3 sharpen of channels 0 to 2 of four-channel frames.
    bool Process(CFrame& source, CFrame& destination);
    bool Process(CFrame& frame);
};

}  // namespace Stylix
