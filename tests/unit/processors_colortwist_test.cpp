// The colour twist: its matrix as golden tables (derived independently, in double precision, from
// the written steps), and Process on the four formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Processors.h"
#include "platform/imaging/Imaging.h"
#include "processors_fixture.h"

using namespace Processors;
using easeltest::TestFrame;

namespace {

// One set of slider values with the 3 by 4 matrix they must give. Rows are output channels and the
// first three columns input channels, both in blue, green, red order; the fourth column is the
// offset added afterwards, on a scale where 1.0 is full range. The one-pass test at the end loops
// over the same entries, so a new entry is also run through its byte comparison.
struct Golden {
    const char* name;
    float contrast, brightness, saturation, hue;
    unsigned tint;
    float tintAmount;
    float matrix[3][4];
};

// clang-format off
const Golden s_golden[] = {
    {"neutral: gain 0.995365, not the identity", 0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0.5f,
     {{0.9953650f, -0.0000011f, -0.0000001f, 0}, {-0.0000005f, 0.9953644f, -0.0000001f, 0}, {-0.0000005f, -0.0000011f, 0.9953653f, 0}}},
    {"contrast 0: gain 0.2", 0.0f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0.5f,
     {{0.2000002f, 0, 0, 0}, {0, 0.2000001f, 0, 0}, {0, 0, 0.2000003f, 0}}},
    {"contrast 1: gain 4.0", 1.0f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0.5f,
     {{4.0000048f, -0.0000043f, -0.0000006f, 0}, {-0.0000022f, 4.0000027f, -0.0000006f, 0}, {-0.0000022f, -0.0000043f, 4.0000064f, 0}}},
    {"saturation 0: every channel 0.3086 c0 + 0.6094 c1 + 0.082 c2, times the gain", 0.5f, 0.5f, 0.0f, 0.5f, 0xFFFFFFFF, 0.5f,
     {{0.3071693f, 0.6065747f, 0.0816198f, 0}, {0.3071693f, 0.6065747f, 0.0816198f, 0}, {0.3071693f, 0.6065747f, 0.0816198f, 0}}},
    {"hue 0: a half turn", 0.5f, 0.5f, 0.5f, 0.0f, 0xFFFFFFFF, 0.5f,
     {{-1.7105114f, 2.0509457f, 0.6613827f, 0}, {-0.7151458f, 1.0555802f, 0.6613825f, 0}, {-0.7081682f, 2.0309346f, -0.3404360f, 0}}},
    {"hue 0.25: a quarter turn", 0.5f, 0.5f, 0.5f, 0.25f, 0xFFFFFFFF, 0.5f,
     {{-0.7542148f, 0.0579132f, 1.7083337f, 0}, {-0.1832967f, 0.6288314f, 0.5552466f, 0}, {-1.3233995f, 1.1992394f, 1.1207473f, 0}}},
    {"all sliders and a tint", 0.7f, 0.6f, 0.8f, 0.3f, 0x00204080, 0.9f,
     {{-0.7718709f, -1.7125475f, 4.4584379f, -0.1921247f}, {0.1888980f, 1.7590947f, -0.0176467f, 0.0015128f},
      {-4.2404872f, 2.7285042f, 3.4363907f, 0.3887878f}}},
};
// clang-format on

void ExpectMatrix(const float actual[3][4], const float expected[3][4], float tolerance) {
    // The tolerance is absolute and the checks are non-fatal, so one run reports every cell that
    // is off, with its row and column.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "row " << r << " column " << c;
}

}  // namespace

TEST(ColorTwistMatrix, GoldenTables) {
    for (const Golden& g : s_golden) {
        SCOPED_TRACE(g.name);
        float m[3][4];
        EXPECT_TRUE(CColorTwist::GetMatrix(g.contrast, g.brightness, g.saturation, g.hue, g.tint, g.tintAmount,
                                           kPixelFormatBGRA32F, m, true));
        // 2e-5 on the largest entry, about 4.458, is a relative error near 4.5e-6. That leaves
        // room for single-precision arithmetic against tables worked out in double.
        ExpectMatrix(m, g.matrix, 2e-5f);
    }
}

TEST(ColorTwistMatrix, OffsetsFollowBrightnessTintAndTheSampleScale) {
    // The neutral gain, within about 1.3e-6 of the table's 0.9953650. Offsets carry this factor
    // too, so half a unit of tint arrives as 0.49768 and not 0.5.
    const float gain = 0.99536375f;
    float m[3][4];
    // Pure red (0x000000FF), amount 1: +0.5 g on red (channel 2), -0.5 g on blue and green.
    CColorTwist::GetMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0x000000FF, 1.0f, kPixelFormatBGRA32F, m, true);
    EXPECT_NEAR(m[0][3], -0.5f * gain, 1e-5);
    EXPECT_NEAR(m[1][3], -0.5f * gain, 1e-5);
    EXPECT_NEAR(m[2][3], 0.5f * gain, 1e-5);
    // Brightness 1 adds g to floats and 255 g to bytes, in both 8-bit orders.
    for (PixelFormat f : {kPixelFormatBGRA32F, kPixelFormatARGB32F, kPixelFormatBGRA8, kPixelFormatARGB8}) {
        CColorTwist::GetMatrix(0.5f, 1.0f, 0.5f, 0.5f, f, m, true);
        // The offset is in the units of the samples. For bytes that is 255 * 0.99536375, about
        // 253.82, and the tolerance grows with it to 0.0255.
        const float unit = f == kPixelFormatBGRA8 || f == kPixelFormatARGB8 ? 255.0f : 1.0f;
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m[r][3], unit * gain, 1e-4 * unit) << "format " << f;
    }
}

TEST(ColorTwistMatrix, RedFirstOrderSwapsRowsAndColumnsZeroAndTwo) {
    // The entry with all sliders moved has clearly different rows and columns. A nearly diagonal
    // matrix such as the neutral one would look almost the same with or without the swap. The
    // index is fixed, so inserting entries before this one changes which table is used here.
    const Golden& g = s_golden[6];
    float native[3][4], redFirst[3][4];
    CColorTwist::GetMatrix(g.contrast, g.brightness, g.saturation, g.hue, g.tint, g.tintAmount, kPixelFormatBGRA32F, native, true);
    // The format is the same in both calls, so the final flag alone has to cause the swap.
    CColorTwist::GetMatrix(g.contrast, g.brightness, g.saturation, g.hue, g.tint, g.tintAmount, kPixelFormatBGRA32F, redFirst, false);
    // Maps a red-first index to its blue-first one. For example redFirst[0][1] must equal
    // native[2][1], and redFirst[1][0] must equal native[1][2].
    const int swap[3] = {2, 1, 0};
    for (int r = 0; r < 3; ++r) {
        // Exact equality is intended: the other order may move entries around but may not round
        // them differently.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(redFirst[r][c], native[swap[r]][swap[c]]);
        // The offset stays in column 3 and only follows its row.
        EXPECT_EQ(redFirst[r][3], native[swap[r]][3]);
    }
}

TEST(ColorTwistMatrix, RotateColorMultipliesOnTheChosenSide) {
    // A 90-degree turn in the plane of channels 0 and 1: R[0][0] = R[1][1] = 0, R[1][0] = 1, R[0][1] = -1.
    float m[5][5] = {};
    // Starting from the identity makes each result entry readable as an entry of R, apart from
    // what the marker contributes.
    for (int i = 0; i < 5; ++i)
        m[i][i] = 1;
    m[0][2] = 2;  // a marker in row 0, column 2
    // RotateColor changes the matrix it is given, so each side of the product gets its own copy.
    float before[5][5], after[5][5];
    std::memcpy(before, m, sizeof m);
    std::memcpy(after, m, sizeof m);
    CColorTwist::RotateColor(before, 90, 0, 1, 1);  // R * m: row 1 of the result is row 0 of m
    CColorTwist::RotateColor(after, 90, 0, 1, 0);   // m * R: the marker stays in row 0
    // Entry [1][2] is R[1][0] * m[0][2] + R[1][1] * m[1][2] = 1 * 2 + 0 * 0 = 2. The tolerance is
    // there because the cosine of 90 degrees need not come out as exactly zero in floating point.
    EXPECT_NEAR(before[1][2], 2, 1e-6);
    EXPECT_NEAR(before[0][2], 0, 1e-6);
    EXPECT_NEAR(after[0][2], 2, 1e-6);
    EXPECT_NEAR(after[0][1], -1, 1e-6);  // row 0 of m is e0 + 2 e2; e0 * R = (0, -1, ...)
    // Index 4 lies outside the plane being turned, so this entry must stay exactly 1.
    EXPECT_EQ(after[4][4], 1.0f);
}

TEST(ColorTwistMatrix, ClampValuesHoldsEveryFloatOfAFloatBGRAFrameInRange) {
    TestFrame f(2, 2, kPixelFormatBGRA32F);
    // One sample for each case: below range, inside, above, and not a number. The last one sits in
    // the alpha channel, so the test also shows that alpha is clamped like the colours.
    const float samples[4] = {-0.5f, 0.25f, 1.5f, NAN};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                f.Set(x, y, c, samples[c]);
    ASSERT_TRUE(CColorTwist::ClampValues(&f.frame));
    const double clamped[4] = {0.0, 0.25, 1.0, 0.0};  // NaN is taken as below range
    // Pixel (1, 1) is the last one of the picture, so a clamp that stops early would show here.
    // 0.25 is exact in binary, which allows plain equality.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(f.Get(1, 1, c), clamped[c]);
    EXPECT_TRUE(f.IntactOutside(2, 2));
}

// ---------------------------------------------------------------------------------------------

namespace {

// Neutral sliders scale every colour by the neutral gain; the output alpha is the source's.
void ExpectNeutralTwist(TestFrame& src, TestFrame& dst, int w, int h) {
    const auto places = easeltest::PlacesOf(src.m_format);
    const double gain = 0.995365;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Channels are looked up by name because their position depends on the format; alpha
            // is at index 3 in BGRA and 0 in ARGB.
            for (int c : {places.b, places.g, places.r}) {
                // Bytes may be off by one level, so rounding and truncation both pass: 200 *
                // 0.995365 is 199.07, and 198 to 200 are accepted. Floats must agree within 1e-5.
                const double expected = src.Get(x, y, c) * gain;
                EXPECT_NEAR(dst.Get(x, y, c), src.IsFloat() ? expected : std::round(expected), src.IsFloat() ? 1e-5 : 1.0);
            }
            EXPECT_EQ(dst.Get(x, y, places.a), src.Get(x, y, places.a));
        }
}

}  // namespace

TEST(ColorTwistProcess, FourFormatsOverTheOverlap) {
    for (PixelFormat f : {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F, kPixelFormatARGB32F}) {
        SCOPED_TRACE(f);
        MemoryAllocator allocator(nullptr);
        // The sizes differ in both directions, so the common area is 4 by 3: the source has a
        // column too many and the destination a row too many.
        TestFrame src(5, 3, f), dst(4, 4, f);
        src.FillPattern(7);
        ASSERT_TRUE(CColorTwist().Process(&src.frame, &dst.frame, 0.5f, 0.5f, 0.5f, 0.5f, allocator));
        ExpectNeutralTwist(src, dst, 4, 3);
        // The float BGRA clamp runs over the destination's pixels, never its padding.
        EXPECT_TRUE(dst.IntactOutside(4, f == kPixelFormatBGRA32F ? 4 : 3));
    }
}

TEST(ColorTwistProcess, InPlaceAndSaturating) {
    for (PixelFormat f : {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F, kPixelFormatARGB32F}) {
        SCOPED_TRACE(f);
        MemoryAllocator allocator(nullptr);
        TestFrame frame(3, 2, f);
        frame.FillPattern(3);
        // FillPattern is deterministic, so the same seed recreates the original samples after the
        // first frame has been overwritten in place.
        TestFrame copy(3, 2, f);
        copy.FillPattern(3);
        // Brightness 1 saturates every colour to white (bytes saturate, floats are clamped).
        ASSERT_TRUE(CColorTwist().Process(&frame.frame, &frame.frame, 0.5f, 1.0f, 0.5f, 0.5f, allocator));
        const auto places = easeltest::PlacesOf(f);
        // Equality with white needs samples slightly above zero. Brightness adds about 253.82 to a
        // byte, so a source sample of 0 would end below 255. Keep this in mind when changing the
        // seed.
        const double white = frame.IsFloat() ? 1.0 : 255.0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                for (int c : {places.b, places.g, places.r})
                    EXPECT_EQ(frame.Get(x, y, c), white);
                EXPECT_EQ(frame.Get(x, y, places.a), copy.Get(x, y, places.a));
            }
    }
}

TEST(ColorTwistProcess, OneChannelFramesAreCopied) {
    MemoryAllocator allocator(nullptr);
    TestFrame src(3, 2, kPixelFormatGray8), dst(3, 2, kPixelFormatGray8);
    src.FillPattern(5);
    // The sliders are far from neutral, so equal samples show that they have no effect on
    // one-channel frames.
    ASSERT_TRUE(CColorTwist().Process(&src.frame, &dst.frame, 0.0f, 1.0f, 0.0f, 0.0f, allocator));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dst.Get(x, 1, 0), src.Get(x, 1, 0));
}

namespace {

// A host whose allocator never has memory.
class FailingHost : public IVideoHost, public IMemoryAllocator {
public:
    // Answers only for the allocator interface. The cast matters because IMemoryAllocator is the
    // second base: its pointer can differ from the object's own, and a void pointer would not be
    // adjusted later.
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        *out = IsEqualIID(iid, IID_MemoryAllocator) ? static_cast<IMemoryAllocator*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants and Release never deletes, because the object lives on the test's
    // stack.
    unsigned long AddRef() override { return 2; }
    unsigned long Release() override { return 1; }
    int GetParam(unsigned, void*, int) override { return 0; }
    int HostReserved6() override { return 0; }
    int HostReserved7() override { return 0; }
    int HostReserved8() override { return 0; }
    int HostReserved9() override { return 0; }
    HostInfo GetHostInfo() override { return HostInfo{"test", "", 0, 0}; }
    // The null pointer is what tells the caller there is no memory; the return value is the same 0
    // as from Free.
    int Allocate(void** out, size_t) override { *out = nullptr; return 0; }
    int Free(void*) override { return 0; }
    int AllocatePicture(unsigned char** out, int, int, int, int* pitch) override { *out = nullptr; *pitch = 0; return 0; }
    int FreePicture(unsigned char*) override { return 0; }
};

}  // namespace

TEST(ColorTwistProcess, AFailedWorkFrameOrPrimitiveIsFalse) {
    FailingHost host;
    MemoryAllocator failing(static_cast<IVideoHost*>(&host));
    TestFrame src(3, 2, kPixelFormatARGB8), dst(3, 2, kPixelFormatARGB8);
    src.FillPattern(1);
    // The same format succeeds with the other allocator in the tests above, so the missing memory
    // is what makes this call fail.
    EXPECT_FALSE(CColorTwist().Process(&src.frame, &dst.frame, 0.5f, 0.5f, 0.5f, 0.5f, failing));

    // An empty overlap makes the twist itself fail.
    MemoryAllocator allocator(nullptr);
    TestFrame empty(0, 2, kPixelFormatBGRA8);
    EXPECT_FALSE(CColorTwist().Process(&src.frame, &empty.frame, 0.5f, 0.5f, 0.5f, 0.5f, allocator));
    // A destination of another kind is refused before anything is written.
    TestFrame floats(3, 2, kPixelFormatARGB32F);
    EXPECT_FALSE(CColorTwist().Process(&src.frame, &floats.frame, 0.5f, 0.5f, 0.5f, 0.5f, allocator));
    EXPECT_TRUE(floats.Intact());
}

// Float BGRA twisted in one pass gives the bytes of the primitive, the clamp and the alpha copy it
// stands for, values out of range and NaN included, over one pixel, odd widths and padded rows.
TEST(ColorTwistProcess, FloatBGRAInOnePassGivesTheThreeStepsBytes) {
    const struct {
        int w, h, pad;
    } sizes[] = {{1, 1, 0}, {7, 3, 12}, {33, 5, 4}};
    for (const Golden& g : s_golden)
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << g.name << " " << size.w << "x" << size.h);
            MemoryAllocator allocator(nullptr);
            TestFrame src(size.w, size.h, kPixelFormatBGRA32F, 0, size.pad), dst(size.w, size.h, kPixelFormatBGRA32F, 0, size.pad),
                steps(size.w, size.h, kPixelFormatBGRA32F, 0, size.pad);
            src.FillPattern(size.w * 5 + size.h);
            const double odd[] = {-0.25, 1.5, std::nan(""), 0.0, 1.0, 3.0e38};
            // The values go into successive pixels and cycle through blue, green and red, never
            // alpha: -0.25 into blue of pixel 0, 1.5 into green of pixel 1, NaN into red of pixel
            // 2. The second bound stops the 1 by 1 picture after one value. 3.0e38 overflows to
            // infinity once multiplied by a gain of 4.
            for (int i = 0; i < 6 && i < size.w * size.h; ++i)
                src.Set(i % size.w, i / size.w, i % 3, odd[i]);
            ASSERT_TRUE(CColorTwist().Process(&src.frame, &dst.frame, g.contrast, g.brightness, g.saturation, g.hue,
                                              g.tint, g.tintAmount, allocator));
            float matrix[3][4];
            CColorTwist::GetMatrix(g.contrast, g.brightness, g.saturation, g.hue, g.tint, g.tintAmount,
                                   kPixelFormatBGRA32F, matrix, true);
            ASSERT_EQ(imaging::ippiColorTwist_32f_AC4R(reinterpret_cast<const float*>(src.frame.m_pBuffer), src.frame.m_nByteSpan,
                                                       reinterpret_cast<float*>(steps.frame.m_pBuffer), steps.frame.m_nByteSpan,
                                                       {size.w, size.h}, matrix),
                      imaging::ippStsNoErr);
            // The clamp must come before the alpha copy, since it covers all four channels.
            ASSERT_TRUE(CColorTwist::ClampValues(&steps.frame));
            // Plane 3 is alpha in this format. Copied last, it replaces whatever the first two
            // steps left there with the source's own value.
            ASSERT_TRUE(CCopyPlane().Process(&src.frame, &steps.frame, 3, 3));
            // Bytes are compared, not values, so even a differing sign of zero counts. 16 bytes
            // per pixel stop the comparison before the padding, which is checked separately below.
            for (int y = 0; y < size.h; ++y)
                ASSERT_EQ(0, std::memcmp(dst.SampleAt(0, y, 0), steps.SampleAt(0, y, 0), size_t(size.w) * 16)) << "row " << y;
            EXPECT_TRUE(dst.IntactOutside(size.w, size.h));
        }
}
