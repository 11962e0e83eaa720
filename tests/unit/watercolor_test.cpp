// Water Color on the processor: the median's window from the height, the brush and fields, the
// chain it renders, and the mix with the source.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Processors.h"
#include "core/Stylix.h"
#include "effects/WaterColor.h"
#include "host/VideoHost.h"

namespace {

TEST(WaterColorWindow, FollowsTheHeightTheBrushAndFields) {
    // The expected radii fit rows x brush / 240, cut to a whole number, with a field's rows
    // doubled first. At brush 6, 480 rows give 12, and a field of 540 gives 1080 x 6 / 240 = 27
    // across and half of that, 13, down. At brush 1, 239 rows stay below 1 and give no median.
    struct Case {
        int height;
        int field;
        float brushWidth;
        int rx, ry, passes;
    } cases[] = {
        {480, 0, 1, 12, 12, 1},
        {576, 0, 1, 14, 14, 2},  // 14.400001 in single precision
        {540, 1, 1, 27, 13, 2},  // a field of a 1080-line frame
        {500, 0, 1, 12, 12, 1},  // 500 lines are not above 500
        {501, 0, 1, 12, 12, 2},
        {239, 0, 0, 0, 0, 0},    // brush 1 on fewer than 240 lines: no median
        {240, 0, 0, 1, 1, 1},
        {200, 1, 0, 1, 1, 1},  // a field's vertical radius is at least 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, field " << c.field << ", brush width " << c.brushWidth);
        // The table lists the brush width as the user sets it, while Window takes the derived
        // brush: width 0 gives 1 and width 1 gives 6.
        const CWaterColor::MedianWindow w = CWaterColor::Window(c.height, c.field, 5 * c.brushWidth + 1);
        EXPECT_EQ(w.nRadiusX, c.rx);
        EXPECT_EQ(w.nRadiusY, c.ry);
        EXPECT_EQ(w.nPasses, c.passes);
    }
}

TEST(WaterColorSettings, DerivedValues) {
    CWaterColor effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    const CWaterColor::Settings s = CWaterColor::ReadSettings(&video);
    EXPECT_FLOAT_EQ(s.fBrush, 6);
    // Hue is measured from its middle, 0.5, and the distance is scaled by 0.3: the default 0.53
    // becomes 0.509.
    EXPECT_FLOAT_EQ(s.fHue, 0.5f + 0.3f * (0.53f - 0.5f));
    EXPECT_FLOAT_EQ(s.fSaturation, 0.69f);
    EXPECT_FLOAT_EQ(s.fBrightness, 0.435f);
    EXPECT_FLOAT_EQ(s.fContrast, 0.64f);
    EXPECT_FLOAT_EQ(s.fBlend, 0.885f);
}

// Bytes that differ from pixel to pixel, so a median of any size changes the picture.
std::vector<unsigned char> Texture(int width, int height) {
    // The fourth byte of a pixel varies by position as well, so a render that filtered, shifted or
    // dropped alpha would not go unnoticed.
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[(static_cast<size_t>(y) * width + x) * 4 + c] =
                    static_cast<unsigned char>(c == 3 ? 60 + x * 11 + y : (x * 37 + y * (13 + c * 6) + (x * y) % 23) % 256);
    return bytes;
}

FrameParams Params(std::vector<unsigned char>& bytes, int width, int height) {
    // The frame holds a pointer into the vector, so the vector must outlive it and must not be
    // resized while the frame is in use.
    return FrameParams{bytes.data(), width, height, width * 4, 4, 0, 0, kPixelFormatBGRA8, false};
}

TEST(WaterColorRender, RunsTheMedianTheHeightCallsFor) {
    // The expected chain is spelt out with the window each case must get, taken from the table
    // above rather than from the effect, so a render that measures the wrong height shows.
    struct Case {
        const char* what;
        int sourceRows, destinationRows;
        bool fields;
        float brushWidth;
        int rx, ry, passes;
    } cases[] = {
        {"480 rows", 480, 480, false, 1, 12, 12, 1},
        {"576 rows", 576, 576, false, 1, 14, 14, 2},
        {"a field of 540 rows", 540, 540, true, 1, 27, 13, 2},
        {"239 rows at the smallest brush", 239, 239, false, 0, 0, 0, 0},
        {"the overlap's height, not the source's", 576, 480, false, 1, 12, 12, 1},
    };
    const int width = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int rows = c.destinationRows;
        // The destination starts filled with 0x5A, so bytes that the render leaves unwritten show
        // up in the comparison.
        std::vector<unsigned char> src = Texture(width, c.sourceRows), dst(static_cast<size_t>(width) * rows * 4, 0x5A);
        FrameParams s = Params(src, width, c.sourceRows), d = Params(dst, width, rows);
        CWaterColor effect;
        host::VideoHost video;
        video.LoadDefaults(&effect);
        // This replaces the default brush width; ReadSettings below reads the same host, so the
        // expected picture uses the same remaining settings as the render.
        video.SetFloat(4, c.brushWidth);
        video.SetFloat(5, 1);  // the painted picture alone
        RenderInfo info{};
        info.nRenderFlags = c.fields ? kRenderFlagFields : 0;
        info.nFieldMode = c.fields ? 0 : 3;
        ASSERT_TRUE(effect.Render(&video, &s, nullptr, &d, &info));

        const CWaterColor::Settings settings = CWaterColor::ReadSettings(&video);
        std::vector<unsigned char> expected(dst.size());
        CFrame from, to;
        // The source is opened with the destination's row count. In the last case that takes the
        // top 480 of 576 rows, the part both pictures share.
        ASSERT_TRUE(from.Init(src.data(), width, rows, width * 4, 4, kPixelFormatBGRA8, false));
        ASSERT_TRUE(to.Init(expected.data(), width, rows, width * 4, 4, kPixelFormatBGRA8, false));
        MemoryAllocator allocator(nullptr);
        // The order matters: colours are changed first, the median then runs in place on that
        // result, once per pass, and sharpening comes last. With 0 passes the colours go straight
        // to sharpening.
        ASSERT_TRUE(Processors::CColorTwist().Process(&from, &to, settings.fContrast, settings.fBrightness,
                                                      settings.fSaturation, settings.fHue, allocator));
        for (int pass = 0; pass < c.passes; ++pass)
            ASSERT_TRUE(Stylix::CMedian().Process(to, c.rx, c.ry));
        ASSERT_TRUE(Stylix::CSharpen().Process(to));
        // Alpha is the fourth byte in this format and must come through unfiltered. The same index
        // fits both buffers because their widths are equal and both start at the top row.
        for (size_t i = 3; i < expected.size(); i += 4)
            expected[i] = src[i];
        ASSERT_EQ(dst, expected);
    }
}

TEST(WaterColorRender, BlendZeroGivesTheSourceItselfInEveryFormat) {
    const int width = 9, height = 7;
    const std::vector<unsigned char> bytes = Texture(width, height);
    struct Format {
        PixelFormat format;
        int depth;
    } formats[] = {{kPixelFormatBGRA8, 4}, {kPixelFormatARGB8, 4}, {kPixelFormatBGRA32F, 16}, {kPixelFormatARGB32F, 16}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.format);
        std::vector<unsigned char> src(static_cast<size_t>(width) * height * f.depth), dst(src.size(), 0x5A);
        if (f.depth == 16) {
            // Float samples that no 8-bit picture holds: the mix must take them from the source.
            for (size_t i = 0; i < bytes.size(); ++i) {
                // Each byte of the texture becomes one four-byte float, which fills the 16 bytes
                // of a pixel. The values run from about 0.001 to 0.998.
                const float v = (bytes[i] + 0.37f) / 256.0f;
                // Copying the bytes avoids treating a byte buffer as an array of floats.
                std::memcpy(&src[i * 4], &v, 4);
            }
        } else {
            src = bytes;
        }
        FrameParams s{src.data(), width, height, width * f.depth, f.depth, 0, 0, f.format, false};
        FrameParams d{dst.data(), width, height, width * f.depth, f.depth, 0, 0, f.format, false};
        CWaterColor effect;
        host::VideoHost video;
        video.LoadDefaults(&effect);
        video.SetFloat(5, 0);
        ASSERT_TRUE(effect.Render(&video, &s, nullptr, &d, nullptr));
        // The comparison is exact and includes alpha, so a float picture that had passed through 8
        // bits on the way would fail.
        EXPECT_EQ(dst, src);
    }
}

TEST(WaterColorRender, BlendMixesThePaintedPictureWithTheSource) {
    const int width = 8, height = 8;
    std::vector<unsigned char> src = Texture(width, height), painted(src.size()), mixed(src.size());
    FrameParams s = Params(src, width, height), p = Params(painted, width, height), m = Params(mixed, width, height);
    CWaterColor effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetFloat(5, 1);
    // The render at full blend supplies the painted picture that the half blend is checked
    // against. Both runs use the same source and settings except for the blend.
    ASSERT_TRUE(effect.Render(&video, &s, nullptr, &p, nullptr));
    video.SetFloat(5, 0.5f);
    ASSERT_TRUE(effect.Render(&video, &s, nullptr, &m, nullptr));
    int differ = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        if (i % 4 == 3) {
            // Alpha is left out of the mix: it equals the source's at both blend values.
            ASSERT_EQ(mixed[i], src[i]) << "alpha of pixel " << i / 4;
            ASSERT_EQ(painted[i], src[i]) << "alpha of pixel " << i / 4;
            continue;
        }
        // Weights 128 and 128 of 255: (128 x s + 128 x p) / 255, truncated.
        ASSERT_EQ(mixed[i], (128 * src[i] + 128 * painted[i]) / 255) << "byte " << i;
        // Counts the colour bytes that painting changed. If there were none, the mix would be
        // compared with two copies of one picture and would prove little.
        differ += painted[i] != src[i];
    }
    EXPECT_GT(differ, 0) << "the painted picture is the source";
}

TEST(WaterColorRender, NoBufferOrNoHostFails) {
    std::vector<unsigned char> src = Texture(4, 4), dst(src.size(), 0x5A);
    FrameParams s = Params(src, 4, 4), d = Params(dst, 4, 4);
    // A copy of the destination's description with a null buffer, so the real one stays usable for
    // the other two calls.
    FrameParams empty = d;
    empty.pBuffer = nullptr;
    CWaterColor effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    EXPECT_FALSE(effect.Render(&video, &s, nullptr, &empty, nullptr));
    EXPECT_FALSE(effect.Render(&video, nullptr, nullptr, &d, nullptr));
    EXPECT_FALSE(effect.Render(nullptr, &s, nullptr, &d, nullptr));
    // The calls that were given the real destination, one without a source and one without a host,
    // must fail before writing a byte to it.
    EXPECT_EQ(dst, std::vector<unsigned char>(src.size(), 0x5A));
}

}  // namespace
