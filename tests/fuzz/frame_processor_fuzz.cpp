// The frame processor given any host records: random sizes, pitches (negative, too small, padded),
// depths, formats and flags, over buffers sized from those same records, so that any report is the
// library reaching outside what it was handed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/FrameProcessor.h"

namespace {

// Hands out the fuzz bytes front to back as typed values. Once they run out every read gives zero
// bytes, so a short input still makes a complete case.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int32_t Int32() {
        uint32_t v = 0;
        // The first byte ends up highest: 01 02 03 04 gives 0x01020304, and a lone 01 at the end
        // of the input gives 0x01000000.
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Byte();
        return static_cast<int32_t>(v);
    }
    float Float() {
        int32_t bits = Int32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// One host picture: its record and the bytes the record describes, no more.
struct Picture {
    FrameParams params{};
    // params points into this vector, so its size must not change after Make.
    std::vector<unsigned char> bytes;

    void Make(Input& in) {
        static const int kDepths[] = {1, 4, 16, 2, 3, 8, 0, -4};
        static const PixelFormat kFormats[] = {kPixelFormatBGRA8,   kPixelFormatARGB8,  kPixelFormatBGRA32F,
                                               kPixelFormatARGB32F, kPixelFormatGray8,  kPixelFormatGray32F,
                                               static_cast<PixelFormat>(2), kPixelFormatRGBA32F_GPU};
        int width = in.Byte() % 40;
        int height = in.Byte() % 40;
        int depth = kDepths[in.Byte() % 8];
        PixelFormat format = kFormats[in.Byte() % 8];
        uint8_t pitchKind = in.Byte();
        // A depth of 0 or -4 counts as 1 only to size the row; the record keeps the odd value.
        int row = width * (depth > 0 ? depth : 1);
        int pitch = row + (pitchKind & 0x0F);  // padded
        // Width 10 at depth 4 gives a row of 40 and a pitch of 39 down to 36. An empty row gives
        // -1 to -4 here, before the sign bit is looked at.
        if (pitchKind & 0x10)
            pitch = row - 1 - (pitchKind >> 6);  // too small for its width
        if (pitchKind & 0x20)
            pitch = -pitch;  // bottom-up
        size_t stride = static_cast<size_t>(pitch < 0 ? -static_cast<int64_t>(pitch) : pitch);
        bytes.assign(stride * static_cast<size_t>(height) + 1, 0x5A);  // +1 so data() is never null
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 37 + pitchKind);
        unsigned char* first = bytes.data();
        // With 3 rows and stride 40 the first row starts at byte 80 and the others at 40 and 0. A
        // height of 0 is left out because height - 1 would wrap.
        if (pitch < 0 && height > 0)
            first += stride * static_cast<size_t>(height - 1);  // the first row is the highest in memory
        // One value in sixteen drops the buffer, and so does input that has run out.
        bool noBuffer = (in.Byte() & 0x0F) == 0;
        params = FrameParams{noBuffer ? nullptr : first, width, height, pitch, depth, 0, 0, format, (pitchKind & 0x80) != 0};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // The pictures and arguments are read whatever the operation, so changing this byte alone runs
    // another operation on the same data. A full case takes 51 bytes.
    uint8_t op = in.Byte();
    Picture a, b, c;
    a.Make(in);
    b.Make(in);
    c.Make(in);
    FrameProcessor processor;
    int x = in.Int32(), y = in.Int32();
    unsigned order[4] = {in.Byte() % 6u, in.Byte() % 6u, in.Byte() % 6u, in.Byte() % 6u};
    float levels[4] = {in.Float(), in.Float(), in.Float(), in.Float()};
    // Edges run from -8 to 247 in no order, so against pictures at most 39 wide the rectangle may
    // be inverted or lie outside.
    tagRECT rect{static_cast<int32_t>(in.Byte()) - 8, static_cast<int32_t>(in.Byte()) - 8,
                 static_cast<int32_t>(in.Byte()) - 8, static_cast<int32_t>(in.Byte()) - 8};
    switch (op % 19) {
    case 0: processor.Copy(&a.params, &b.params); break;
    // The remainder keeps the sign of x, so -7 to 7 can arrive.
    case 1: processor.Resize(&a.params, &b.params, x % 8); break;
    case 2: processor.ReverseChannels(&a.params, &b.params); break;
    case 3: processor.YUY2ToRGBA(&a.params, &b.params, static_cast<unsigned char>(x), nullptr); break;
    case 4: processor.RGBAToYUY2(&a.params, &b.params, nullptr); break;
    case 5: processor.SetChannelValue(&a.params, static_cast<unsigned>(x) % 6u, static_cast<unsigned>(y)); break;
    case 6: processor.AlphaBlend(&a.params, &b.params, &c.params, (x & 1) != 0); break;
    case 7: processor.SwapChannels(&a.params, order); break;
    case 8: processor.AlphaPremul(&a.params); break;
    case 9: processor.AppleR4FLToARGB32(&a.params, &b.params); break;
    case 10: processor.ARGB32ToAppleR4FL(&a.params, &b.params); break;
    case 11: processor.FlipFrame(&a.params, &b.params); break;
    case 12: processor.FlipFrame(&a.params); break;
    case 13: processor.CopyChannel(&a.params, &b.params, x % 6, y % 6); break;
    case 14: processor.InvertChannel(&a.params, x % 6); break;
    case 15: processor.SqrInPlace(&a.params); break;
    case 16: processor.SqrtInPlace(&a.params); break;
    case 17: processor.ThresholdLTInPlace(&a.params, levels); break;
    case 18: processor.ResizeCrop(&a.params, &rect, &b.params, x % 8); break;
    }
    return 0;
}
