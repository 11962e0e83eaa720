// The drawing and painting operations on frames: the Parts' numbers, scalar references with the
// edge pixels repeated, in place against out of place, and refusals that leave the frames alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <vector>

#include "core/Stylix.h"
#include "host/VideoHost.h"
#include "platform/imaging/ImagingStylix.h"
#include "processors_fixture.h"

using namespace Stylix;
using easeltest::TestFrame;

namespace {

// F0 and F1 are the four-byte colour formats and F6 the one-byte gray. F3 and F7 hold floats and
// mostly stand for input that an operation must refuse; CMedian is the exception, since it copies
// an F3 frame through.
constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F, F6 = kPixelFormatGray8,
                      F7 = kPixelFormatGray32F;

// hi is exclusive and must be at least 1. Clamp(-2, 9) is 0 and Clamp(9, 9) is 8, so a coordinate
// past either side lands on the edge pixel.
int Clamp(int v, int hi) { return std::min(std::max(v, 0), hi - 1); }

// Sample c of the source pixel nearest to (x, y) inside w x h: the edge pixels repeated.
double Edge(const TestFrame& f, int x, int y, int c, int w, int h) { return f.Get(Clamp(x, w), Clamp(y, h), c); }
// Repeats the edges of the whole frame rather than those of a smaller w x h region inside it.
double Edge(const TestFrame& f, int x, int y, int c) { return Edge(f, x, y, c, f.m_width, f.m_height); }

// Deterministic noise: a given seed fills the same samples on each run. Samples stay in 0..span-1,
// so a test can bound its sums through span. Only the first `channels` samples of a pixel are
// written.
void FillBytes(TestFrame& f, int channels, uint32_t seed, int span) {
    for (int y = 0; y < f.m_height; ++y)
        for (int x = 0; x < f.m_width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The unsigned product wraps around by definition. The sample is taken from the
                // top byte because the low bits of such a generator repeat after short periods.
                seed = seed * 1664525u + 1013904223u;
                *f.SampleAt(x, y, c) = uint8_t((seed >> 24) % span);
            }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CStylixFrame

TEST(StylixFrame, InitAllocatesByChannelsAndSampleBytes) {
    // Accepted are 1 to 4 channels, 1 or 2 bytes a sample and a positive width and height. Each
    // refused row breaks exactly one of these, so a failure names the check that went missing.
    const struct {
        int w, h, channels, sampleBytes;
        bool ok;
    } cases[] = {
        {640, 480, 3, 2, true}, {5, 2, 1, 1, true},  {5, 2, 4, 2, true},  {3, 3, 2, 1, true},  {7, 1, 2, 2, true},
        {4, 4, 0, 1, false},    {4, 4, 5, 2, false}, {4, 4, 3, 3, false}, {0, 4, 1, 1, false}, {4, -1, 4, 2, false},
    };
    CStylixFrame reused;  // every Init frees what the one before allocated
    for (const auto& c : cases) {
        CStylixFrame f;
        // The fresh frame shows what Init does alone. The reused one enters the refused rows still
        // holding the buffer of an accepted row, so a refusal must also drop the old buffer and
        // zero the old spans.
        for (CStylixFrame* frame : {&f, &reused}) {
            EXPECT_EQ(frame->Init(c.w, c.h, c.channels, c.sampleBytes), c.ok) << c.w << "x" << c.h << " " << c.channels;
            EXPECT_EQ(frame->m_pBuffer != nullptr, c.ok);
            // The flag and the requested size are recorded even on a refusal. Only the return
            // value, the null buffer and the zero spans tell that Init failed.
            EXPECT_TRUE(frame->m_bLocalAlloc);
            EXPECT_EQ(frame->m_nRoiWidth, c.w);
            EXPECT_EQ(frame->m_nRoiHeight, c.h);
            if (!c.ok) {
                EXPECT_EQ(frame->m_nByteSpan, 0);
                EXPECT_EQ(frame->m_nPixelSpan, 0);
                continue;
            }
            const int pixelBytes = c.channels * c.sampleBytes;
            // Rows are padded to a multiple of 64 bytes. Five pixels of 4 channels x 2 bytes need
            // 40 bytes, so the smallest possible span is 64 bytes, which is 8 pixels. With 6-byte
            // pixels the division may round down, so the byte span is the exact distance between
            // rows.
            EXPECT_GE(frame->m_nByteSpan, c.w * pixelBytes);
            EXPECT_EQ(frame->m_nByteSpan % 64, 0);
            EXPECT_EQ(frame->m_nPixelSpan, frame->m_nByteSpan / pixelBytes);
            frame->m_pBuffer[size_t(frame->m_nByteSpan) * (c.h - 1) + c.w * pixelBytes - 1] = 1;  // the last byte is ours
        }
    }
    // The local-allocation flag is off until Init is called, and a fresh frame counts one byte a
    // sample.
    const CStylixFrame empty;
    EXPECT_EQ(empty.m_pBuffer, nullptr);
    EXPECT_EQ(empty.m_nSampleBytes, 1);
    EXPECT_FALSE(empty.m_bLocalAlloc);
}

// ---------------------------------------------------------------------------------------------
// CGuassian

TEST(StylixGuassian, KernelSizesFollowTheOnePercentRadius) {
    // The weight exp(-r^2 / (2 sigma^2)) falls to 0.01 at r = 3.035 sigma. The widths fit a
    // half-width of that radius rounded up, plus 1, and capped at 256: sigma 1 gives 4 + 1 = 5 and
    // width 11, sigma 8.5 gives 26 + 1 = 27 and width 55. Compressing halves the half-height,
    // rounding down: 5 becomes 2, so the height is 5. A huge but finite sigma is accepted and
    // meets the cap.
    const struct {
        float sigma;
        bool compress;
        int width, height;
    } cases[] = {
        {1, false, 11, 11}, {1, true, 11, 5},     {0.5f, false, 7, 7},  {0.5f, true, 7, 3},   {8.5f, false, 55, 55},
        {8.5f, true, 55, 27}, {0.01f, false, 5, 5}, {0.01f, true, 5, 3}, {1e6f, false, 513, 513}, {1e30f, true, 513, 257},
    };
    for (const auto& c : cases) {
        float* kernel = nullptr;
        int w = 0, h = 0;
        ASSERT_TRUE(CGuassian::BuildKernel(c.sigma, c.compress, kernel, w, h)) << c.sigma;
        // BuildKernel hands over an array made with new[], so the caller owns it. The holder frees
        // it even if a later check leaves the test.
        const std::unique_ptr<float[]> hold(kernel);
        EXPECT_EQ(w, c.width) << "sigma " << c.sigma << " compress " << c.compress;
        EXPECT_EQ(h, c.height) << "sigma " << c.sigma << " compress " << c.compress;
        // The centre weight is exp(0), exactly 1, because the kernel is not divided by its sum.
        EXPECT_EQ(kernel[(h / 2) * w + w / 2], 1.0f);
    }
    // sigma 1: the corner of the 11 x 11 kernel is exp(-50 / 2); compressed, row j weighs 4 j^2.
    float* kernel = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(CGuassian::BuildKernel(1, false, kernel, w, h));
    EXPECT_FLOAT_EQ(kernel[0], std::exp(-25.0f));
    // Row 5 is the centre row and column 6 is one step right of the centre, so the squared
    // distance is 1.
    EXPECT_FLOAT_EQ(kernel[5 * 11 + 6], std::exp(-0.5f));
    delete[] kernel;
    ASSERT_TRUE(CGuassian::BuildKernel(1, true, kernel, w, h));
    // The corner lies 5 columns and 2 rows from the centre: 5^2 + 4 x 2^2 = 25 + 16.
    EXPECT_FLOAT_EQ(kernel[0], std::exp(-(25.0f + 16.0f) / 2));
    // One row above the centre in the centre column: 4 x 1^2 / 2 = 2.
    EXPECT_FLOAT_EQ(kernel[1 * 11 + 5], std::exp(-2.0f));
    delete[] kernel;

    for (float bad : {0.0f, -1.0f, NAN, INFINITY, -INFINITY}) {
        // Starts as a non-null pointer, so the null check below proves that a refusal clears the
        // output. The address is never read or freed.
        kernel = reinterpret_cast<float*>(&w);
        EXPECT_FALSE(CGuassian::BuildKernel(bad, false, kernel, w, h)) << bad;
        EXPECT_EQ(kernel, nullptr);
    }
}

TEST(StylixGuassian, SumsTheUnnormalisedKernelOverRepeatedEdges) {
    // Each depth against the direct 2-D sum of BuildKernel's weights, with the edge pixels
    // repeated; dark samples keep most sums below saturation. A uniform gray g becomes
    // min(255, g x the kernel sum): brighter than its source.
    const struct {
        // The span is chosen against the kernel sum, which is about 2 pi sigma^2, or half that
        // when compressed. For sigma 1.3 the sum is near 10.6, and the brightest sample, 11, gives
        // about 117.
        int depth;
        PixelFormat format;
        float sigma;
        bool compress;
        int span;
    } cases[] = {{1, F6, 1.3f, false, 12}, {3, F0, 1.0f, true, 12}, {4, F0, 0.7f, false, 40}, {4, F1, 2.0f, true, 4}};
    for (const auto& c : cases) {
        float* raw = nullptr;
        int kw = 0, kh = 0;
        ASSERT_TRUE(CGuassian::BuildKernel(c.sigma, c.compress, raw, kw, kh));
        const std::unique_ptr<float[]> kernel(raw);
        // Every channel of a four-byte pixel is compared, so the filter is expected to treat the
        // fourth one like the other three.
        const int channels = c.depth == 1 ? 1 : c.depth;
        TestFrame src(9, 7, c.format, c.depth), dst(9, 7, c.format, c.depth);
        FillBytes(src, channels, 5, c.span);
        ASSERT_TRUE(CGuassian().Process(src.frame, dst.frame, c.sigma, c.compress, nullptr));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int ch = 0; ch < channels; ++ch) {
                    // The kernel is centred at (kw / 2, kh / 2), exact because both sizes are odd.
                    // The sum reads src, so it has to finish before the in-place run overwrites
                    // that frame.
                    double sum = 0;
                    for (int j = 0; j < kh; ++j)
                        for (int i = 0; i < kw; ++i)
                            sum += kernel[j * kw + i] * double(*src.SampleAt(Clamp(x + i - kw / 2, 9), Clamp(y + j - kh / 2, 7), ch));
                    // The expected sum is not rounded, so a tolerance of one level leaves room for
                    // rounding to bytes and for float error in the filter.
                    ASSERT_NEAR(*dst.SampleAt(x, y, ch), std::min(sum, 255.0), 1.0) << "depth " << c.depth << " at " << x << "," << y;
                }
        EXPECT_TRUE(dst.IntactOutside(9, 7));
        // In place gives the same picture.
        ASSERT_TRUE(CGuassian().Process(src.frame, src.frame, c.sigma, c.compress, nullptr));
        // src now holds the in-place result. Both results come from the same filter, so they are
        // compared exactly, without the tolerance used against the scalar sum.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_EQ(*src.SampleAt(x, y, ch), *dst.SampleAt(x, y, ch));
    }

    float* raw = nullptr;
    int kw = 0, kh = 0;
    ASSERT_TRUE(CGuassian::BuildKernel(1, false, raw, kw, kh));
    // The start value 0.0 makes the additions run in double; an integer 0 would truncate after
    // each step.
    const double kernelSum = std::accumulate(raw, raw + kw * kh, 0.0);
    delete[] raw;
    EXPECT_NEAR(kernelSum, 6.28, 0.01);
    // One gray on each side of saturation: 10 x 6.28 is about 63, while 50 x 6.28 is about 314 and
    // is held at 255.
    for (int g : {10, 50}) {
        TestFrame src(6, 4, F6), dst(6, 4, F6);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                src.Set(x, y, 0, g);
        ASSERT_TRUE(CGuassian().Process(src.frame, dst.frame, 1, false, nullptr));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_NEAR(dst.Get(x, y, 0), std::min(255.0, g * kernelSum), 1.0);
    }
}

TEST(StylixGuassian, RefusesSigmasAndFramesItCannotFilter) {
    TestFrame gray(4, 4, F6), gray2(4, 4, F6), colour(4, 4, F0), floats(4, 4, F3), floats2(4, 4, F3), grayFloats(4, 4, F7),
        grayFloats2(4, 4, F7);
    // The first three rows pair usable frames with a bad sigma, the last three a good sigma with
    // unusable frames: gray into colour, and two matching pairs of float frames. Matching formats
    // are therefore not enough; the samples must be bytes.
    const struct {
        CFrame *src, *dst;
        float sigma;
    } cases[] = {
        {&gray.frame, &gray2.frame, 0},     {&gray.frame, &gray2.frame, -2}, {&gray.frame, &gray2.frame, NAN},
        {&gray.frame, &colour.frame, 1},    {&floats.frame, &floats2.frame, 1}, {&grayFloats.frame, &grayFloats2.frame, 1},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(CGuassian().Process(*c.src, *c.dst, c.sigma, false, nullptr)) << c.sigma;
    EXPECT_TRUE(gray2.Intact() && colour.Intact() && floats2.Intact() && grayFloats2.Intact());
}

TEST(StylixGuassian, WorkFramesComeFromTheCallersAllocatorAndARefusalFails) {
    host::CountingAllocator counting;
    host::VideoHost videoHost;
    videoHost.SetAllocator(&counting);
    counting.SetPitchPadding(24);  // the work frame's rows are further apart than its pixels
    MemoryAllocator allocator(&videoHost);
    TestFrame src(8, 5, F0), reference(8, 5, F0), dst(8, 5, F0);
    src.FillPattern(4);
    // The reference run gets no allocator. Comparing it with the padded run shows that the work
    // frame's pitch has no effect on the pixels.
    ASSERT_TRUE(CGuassian().Process(src.frame, reference.frame, 0.8f, false, nullptr));
    ASSERT_TRUE(CGuassian().Process(src.frame, dst.frame, 0.8f, false, &allocator));
    // One work frame is taken per call and it is given back before Process returns.
    EXPECT_EQ(counting.Allocations(), 1);
    EXPECT_EQ(counting.LivePictures(), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(dst.Get(x, y), reference.Get(x, y)) << x << "," << y;

    TestFrame untouched(8, 5, F0);
    // The work frame must be obtained before the destination is touched, or the refused call would
    // leave a half-written picture in untouched.
    counting.FailAllocation(1);
    EXPECT_FALSE(CGuassian().Process(src.frame, untouched.frame, 0.8f, false, &allocator));
    EXPECT_TRUE(untouched.Intact());
    // The failure is armed anew for the second operation. CFillBorder takes its new frame from the
    // allocator too, and a failed allocation leaves the destination without a buffer.
    counting.FailAllocation(1);
    CFrame bordered;
    EXPECT_FALSE(CFillBorder().Process(src.frame, bordered, 1, &allocator));
    EXPECT_EQ(bordered.m_pBuffer, nullptr);
    EXPECT_EQ(counting.LivePictures(), 0);
}

// ---------------------------------------------------------------------------------------------
// CEdge, CNegate

TEST(StylixEdge, KernelAndFilter) {
    float* kernel = nullptr;
    // All weights are -1 except the centre, which is n^2 - 1, so the kernel sums to 0 and a flat
    // area filters to 0. For n = 1 this leaves the single weight 0. Sizes that are even or not
    // positive have no centre and are refused. The caller frees the array.
    ASSERT_TRUE(CEdge::BuildKernel(3, kernel));
    EXPECT_EQ(std::vector<float>(kernel, kernel + 9), (std::vector<float>{-1, -1, -1, -1, 8, -1, -1, -1, -1}));
    delete[] kernel;
    ASSERT_TRUE(CEdge::BuildKernel(1, kernel));
    EXPECT_EQ(kernel[0], 0.0f);
    delete[] kernel;
    for (int bad : {0, 2, -3, 4})
        EXPECT_FALSE(CEdge::BuildKernel(bad, kernel)) << bad;

    // A bright pixel at (2, 1) in a field of 10, next to the top edge: the edge rows repeat, so
    // the field itself filters to 0 right up to the border.
    const struct {
        // With n = 3 and a spot of 20 the centre is 8 x 20 - 8 x 10 = 80, and a neighbour is 8 x
        // 10 - 7 x 10 - 20 = -10, held at 0. With n = 5 the centre is 24 x 20 - 24 x 10 = 240. A
        // dark spot reverses the roles: its centre is -80, held at 0, and each neighbour is 80 -
        // 70 - 0 = 10. With n = 1 everything is 0.
        int n, spot;
        int centre, neighbour;
    } cases[] = {{3, 20, 80, 0}, {5, 20, 240, 0}, {3, 0, 0, 10}, {1, 20, 0, 0}};
    for (const auto& c : cases) {
        TestFrame src(5, 4, F6), dst(5, 4, F6);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                src.Set(x, y, 0, x == 2 && y == 1 ? c.spot : 10);
        ASSERT_TRUE(CEdge().Process(src.frame, dst.frame, c.n)) << c.n;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // The 5 x 5 kernel also sees the spot from two pixels away, but the result there
                // is -10 and is held at 0 as well, so the ring at distance one is enough to tell
                // the cases apart.
                const int dx = std::abs(x - 2), dy = std::abs(y - 1);
                const int expected = dx == 0 && dy == 0 ? c.centre : dx <= 1 && dy <= 1 && c.n > 1 ? c.neighbour : 0;
                ASSERT_EQ(dst.Get(x, y, 0), expected) << "n " << c.n << " spot " << c.spot << " at " << x << "," << y;
            }
        EXPECT_TRUE(dst.IntactOutside(5, 4));
    }
    // One refusal for each reason: a colour source, an even kernel size and a colour destination.
    TestFrame colour(4, 4, F0), gray(4, 4, F6), out(4, 4, F6);
    EXPECT_FALSE(CEdge().Process(colour.frame, out.frame, 3));
    EXPECT_FALSE(CEdge().Process(gray.frame, out.frame, 2));
    EXPECT_FALSE(CEdge().Process(gray.frame, colour.frame, 3));
    EXPECT_TRUE(out.Intact() && colour.Intact());
}

TEST(StylixNegate, OneChannelFramesOnly) {
    TestFrame gray(5, 3, F6), colour(2, 2, F0);
    gray.FillPattern(3);
    // CNegate has no separate destination, so the samples are copied first to have something to
    // compare with.
    TestFrame before(5, 3, F6);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            before.Set(x, y, 0, gray.Get(x, y, 0));
    ASSERT_TRUE(CNegate().Process(gray.frame));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(gray.Get(x, y, 0), 255 - before.Get(x, y, 0));
    EXPECT_TRUE(gray.IntactOutside(5, 3));
    EXPECT_FALSE(CNegate().Process(colour.frame));
    EXPECT_TRUE(colour.Intact());
}

// ---------------------------------------------------------------------------------------------
// CFillBorder

TEST(StylixFillBorder, ANewFrameWithTheEdgePixelsRepeated) {
    for (int depth : {4, 1}) {
        // Depth 4 starts from F1 although the result is expected to be F0: the new frame is
        // labelled F0 while its samples keep their order in memory.
        TestFrame src(4, 3, depth == 4 ? F1 : F6, depth);
        src.FillPattern(8);
        CFrame dst;
        // The borders are 2 across and 1 down, each added on both sides: 4 + 2 x 2 = 8 wide and 3
        // + 2 x 1 = 5 high. Destination pixel (x, y) therefore shows source pixel (x - 2, y - 1).
        ASSERT_TRUE(CFillBorder().Process(src.frame, dst, 2, 1, nullptr));
        EXPECT_EQ(dst.m_nWidth, 8);
        EXPECT_EQ(dst.m_nHeight, 5);
        EXPECT_EQ(dst.m_nDepth, depth);
        EXPECT_EQ(dst.m_pfPixelFormat, depth == 4 ? F0 : F6);
        EXPECT_TRUE(dst.m_bLocalAlloc);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < depth; ++c)
                    ASSERT_EQ(dst.Row(y)[x * depth + c], Edge(src, x - 2, y - 1, c)) << depth << " at " << x << "," << y;
        // The shorter overload uses one border for both directions, giving 4 + 6 = 10 by 3 + 6 =
        // 9. dst still owns the first result here, so the call must replace it. Its last pixel,
        // (9, 8), repeats the source corner (3, 2).
        ASSERT_TRUE(CFillBorder().Process(src.frame, dst, 3, nullptr));
        EXPECT_EQ(dst.m_nWidth, 10);
        EXPECT_EQ(dst.m_nHeight, 9);
        EXPECT_EQ(dst.Row(8)[9 * depth], Edge(src, 3, 2, 0));
    }
    TestFrame three(2, 2, F0, 3), floats(2, 2, F3), gray(2, 2, F6);
    CFrame out;
    // Refused are depth 3, float samples, a negative border and a frame used as its own
    // destination.
    EXPECT_FALSE(CFillBorder().Process(three.frame, out, 1, 1, nullptr));
    EXPECT_FALSE(CFillBorder().Process(floats.frame, out, 1, 1, nullptr));
    EXPECT_FALSE(CFillBorder().Process(gray.frame, out, -1, 1, nullptr));
    EXPECT_FALSE(CFillBorder().Process(gray.frame, gray.frame, 1, 1, nullptr));
    EXPECT_NE(gray.frame.m_pBuffer, nullptr);  // the source was not cleared to make the new frame
}

// ---------------------------------------------------------------------------------------------
// Gray conversions

TEST(StylixGray, ChannelZeroIsRedAndAlphaBecomesOpaque) {
    for (const auto& [depth, format] : std::vector<std::pair<int, PixelFormat>>{{4, F0}, {4, F1}, {3, F0}}) {
        // The gray frame is one larger each way, so the check after the conversion can tell the
        // converted 3 x 2 area from the rest.
        TestFrame rgb(3, 2, format, depth), gray(4, 3, F6);
        const uint8_t px[3][3] = {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 3; ++c)
                    *rgb.SampleAt(x, y, c) = px[x][c];
        ASSERT_TRUE(CRGBToGray().Process(rgb.frame, gray.frame)) << depth;
        for (int y = 0; y < 2; ++y) {
            // The weights are 0.299, 0.587 and 0.114, rounded to the nearest level: 255 x 0.299 =
            // 76.2, 255 x 0.587 = 149.7, and 2.99 + 11.74 + 3.42 = 18.15. Both four-byte formats
            // give the same values, so the order of channels does not depend on the format.
            EXPECT_EQ(gray.Get(0, y, 0), 76);
            EXPECT_EQ(gray.Get(1, y, 0), 150);
            EXPECT_EQ(gray.Get(2, y, 0), 18);
        }
        EXPECT_TRUE(gray.IntactOutside(3, 2));  // the overlap only

        TestFrame back(3, 2, format, depth);
        ASSERT_TRUE(CGrayToRGB().Process(gray.frame, back.frame));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(*back.SampleAt(x, y, c), gray.Get(x, y, 0));
                // The fourth byte of the new picture is written as 255; a gray source has no alpha
                // to carry over.
                if (depth == 4) {
                    EXPECT_EQ(*back.SampleAt(x, y, 3), 255);
                }
            }
        EXPECT_TRUE(back.IntactOutside(3, 2));  // three bytes a pixel at depth 3, nothing past
    }
    TestFrame colour(2, 2, F0), colour2(2, 2, F0), gray(2, 2, F6), gray2(2, 2, F6);
    // Each conversion needs its gray frame on its own side, so two colour frames or two gray ones
    // are refused in either direction.
    EXPECT_FALSE(CRGBToGray().Process(colour.frame, colour2.frame));
    EXPECT_FALSE(CRGBToGray().Process(gray.frame, gray2.frame));
    EXPECT_FALSE(CGrayToRGB().Process(colour.frame, colour2.frame));
    EXPECT_FALSE(CGrayToRGB().Process(gray.frame, gray2.frame));
    EXPECT_TRUE(colour2.Intact() && gray2.Intact());
}

// ---------------------------------------------------------------------------------------------
// CHSV

TEST(StylixHSV, ScalesHueSaturationAndValueInStepsOfOneOver128) {
    // Pixels in memory order, channel 0 taken as red; alpha passes through.
    const struct {
        // Doubling the hue takes green at 120 degrees to blue at 240. Halving the saturation of
        // {200, 0, 0} keeps the value 200 and lifts the others to 200 x (1 - 0.5) = 100. Doubling
        // {200, 100, 0} gives {400, 200, 0} and then {255, 200, 0}: the limit applies to each
        // channel at the end, not to the value before conversion. A negative value factor gives
        // black. The last hue factor is 1 + 1/256, half a step above one, and white stays white.
        float h, s, v;
        uint8_t in[4], out[4];
    } cases[] = {
        {1, 1, 1, {100, 50, 0, 7}, {100, 50, 0, 7}},       {1, 1, 0, {100, 50, 20, 7}, {0, 0, 0, 7}},
        {1, 0, 1, {100, 50, 20, 7}, {100, 100, 100, 7}},   {2, 1, 1, {0, 200, 0, 9}, {0, 0, 200, 9}},
        {1, 1, 2, {100, 50, 0, 1}, {200, 100, 0, 1}},      {1, 1, 2, {200, 100, 0, 1}, {255, 200, 0, 1}},
        {1, 0.5f, 1, {200, 0, 0, 3}, {200, 100, 100, 3}},  {1, 1, -1, {90, 80, 70, 3}, {0, 0, 0, 3}},
        {1.00390625f, 1, 1, {255, 255, 255, 0}, {255, 255, 255, 0}},
    };
    for (const auto& c : cases) {
        TestFrame src(3, 2, F0), dst(3, 2, F0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    src.Set(x, y, ch, c.in[ch]);
        ASSERT_TRUE(CHSV().Process(src.frame, dst.frame, c.h, c.s, c.v));
        // All six pixels hold the same colour, so one is enough. The separate result is read at
        // the last pixel and the in-place one at the first.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(dst.Get(2, 1, ch), c.out[ch]) << c.h << "," << c.s << "," << c.v << " channel " << ch;
        EXPECT_TRUE(dst.IntactOutside(3, 2));
        ASSERT_TRUE(CHSV().Process(src.frame, src.frame, c.h, c.s, c.v));  // in place
        EXPECT_EQ(src.Get(0, 0), dst.Get(0, 0));
    }
    // Factors of one return every colour of a textured picture.
    TestFrame src(17, 5, F1), dst(17, 5, F1);
    src.FillPattern(21);
    // The way to hue, saturation and value and back must lose nothing at factors of one, to the
    // last level and for each pixel, alpha included.
    ASSERT_TRUE(CHSV().Process(src.frame, dst.frame, 1, 1, 1));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(dst.Get(x, y), src.Get(x, y)) << x << "," << y;

    TestFrame gray(2, 2, F6), floats(2, 2, F3);
    EXPECT_FALSE(CHSV().Process(gray.frame, dst.frame, 1, 1, 1));
    EXPECT_FALSE(CHSV().Process(src.frame, floats.frame, 1, 1, 1));
    EXPECT_TRUE(floats.Intact());
}

// ---------------------------------------------------------------------------------------------
// CMedian

TEST(StylixMedian, RadiiRunAcrossAndDown) {
    // A 5 x 3 window (rx 2, ry 1) holds 15 samples: a band two rows high keeps 10 of them and
    // survives, a band two columns wide keeps 6 and goes, and so does a lone impulse.
    TestFrame f(12, 9, F0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            f.Set(x, y, {0, 0, 0, 77});
    // Each channel carries its own pattern, so one run tests three shapes: a band of rows in
    // channel 0, a band of columns in channel 1 and a single pixel in channel 2.
    for (int x = 0; x < 12; ++x) {
        f.Set(x, 2, 0, 200);
        f.Set(x, 3, 0, 200);
    }
    for (int y = 0; y < 9; ++y) {
        f.Set(8, y, 1, 200);
        f.Set(9, y, 1, 200);
    }
    f.Set(4, 7, 2, 255);
    ASSERT_TRUE(CMedian().Process(f.frame, 2, 1));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            // At row 2 the window covers rows 1 to 3, two of them bright: 10 of 15. At row 1 only
            // row 2 is bright: 5 of 15, so the band does not grow. Swapped radii would give a 3 x
            // 5 window, which drops this band and keeps the column band instead.
            EXPECT_EQ(f.Get(x, y, 0), y == 2 || y == 3 ? 200 : 0) << x << "," << y;
            EXPECT_EQ(f.Get(x, y, 1), 0) << x << "," << y;
            EXPECT_EQ(f.Get(x, y, 2), 0) << x << "," << y;
            EXPECT_EQ(f.Get(x, y, 3), 77);
        }
}

TEST(StylixMedian, MatchesTheSortedWindowOverRepeatedEdgesInPlaceOrNot) {
    // The sizes go both ways: windows wider or higher than the picture, single rows, columns and
    // pixels, a radius of 0 in one or both directions, and pictures more than 64 pixels long.
    const struct {
        PixelFormat format;
        int w, h, rx, ry;
    } cases[] = {{F0, 9, 7, 1, 1}, {F1, 9, 7, 2, 1}, {F0, 5, 4, 7, 3}, {F1, 13, 3, 0, 2}, {F0, 6, 6, 0, 0},
                 {F0, 1, 9, 4, 6}, {F1, 11, 1, 3, 5}, {F0, 2, 3, 9, 9}, {F1, 70, 5, 2, 2}, {F0, 67, 4, 3, 3},
                 {F0, 1, 1, 1, 1},  {F1, 3, 66, 1, 1}, {F1, 21, 12, 4, 4}};
    for (const auto& c : cases) {
        // The destination is larger than the source, so the filter must work on the overlap and
        // leave the extra columns and row alone.
        TestFrame src(c.w, c.h, c.format), dst(c.w + 2, c.h + 1, c.format);
        src.FillPattern(uint32_t(c.w * 7 + c.rx));
        ASSERT_TRUE(CMedian().Process(src.frame, dst.frame, c.rx, c.ry));
        const int filtered = c.format == F1 ? 4 : 3;  // ARGB filters alpha too; BGRA leaves it
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    if (ch >= filtered) {
                        // In a separate destination the unfiltered alpha is not even copied from
                        // the source; it keeps what was there before.
                        ASSERT_TRUE(dst.IsSentinel(x, y, ch));
                        continue;
                    }
                    std::vector<double> window;
                    for (int j = -c.ry; j <= c.ry; ++j)
                        for (int i = -c.rx; i <= c.rx; ++i)
                            window.push_back(Edge(src, x + i, y + j, ch));
                    // A window of (2 rx + 1)(2 ry + 1) samples has an odd count, so index size / 2
                    // is the true middle: index 4 of 9 for radii of one.
                    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                    ASSERT_EQ(dst.Get(x, y, ch), window[window.size() / 2]) << c.rx << "," << c.ry << " at " << x << "," << y;
                }
        EXPECT_TRUE(dst.IntactOutside(c.w, c.h));
        // In place: the same colours, and the source's own alpha where it is not filtered.
        ASSERT_TRUE(CMedian().Process(src.frame, c.rx, c.ry));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int ch = 0; ch < filtered; ++ch)
                    ASSERT_EQ(src.Get(x, y, ch), dst.Get(x, y, ch));
    }
}

// Strips one pixel across, with windows far larger than the picture: the medians of the edge
// pixels repeated, in working memory that does not grow with the window. A window of a x b over a
// strip holds each of its b samples along the strip a times.
TEST(StylixMedian, StripsTakeMemoryOfTheirOwnSizeWhateverTheWindow) {
    const struct {
        int w, h, rx, ry;
    } strips[] = {{1, 100000, 1666, 1666}, {100000, 1, 50, 50}};  // the first: Water Color's default at that height
    for (const auto& strip : strips) {
        SCOPED_TRACE(testing::Message() << strip.w << " x " << strip.h);
        TestFrame src(strip.w, strip.h, F0, 0, 0, 0), dst(strip.w, strip.h, F0, 0, 0, 0);
        src.FillPattern(5);
        ASSERT_TRUE(CMedian().Process(src.frame, dst.frame, strip.rx, strip.ry));
        const bool tall = strip.w == 1;
        const int length = tall ? strip.h : strip.w, along = tall ? strip.ry : strip.rx;
        // The window's extent across the strip. Since the strip is one pixel thick, these
        // positions all repeat the same sample.
        const int across = 2 * (tall ? strip.rx : strip.ry) + 1;
        // Both ends, where the window reaches outside, the first and last pixels whose window fits
        // inside, and the middle.
        for (int i : {0, 1, along, length / 2, length - along - 1, length - 1})
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<double> window;
                for (int j = i - along; j <= i + along; ++j) {
                    const int at = std::clamp(j, 0, length - 1);
                    window.push_back(tall ? src.Get(0, at, ch) : src.Get(at, 0, ch));
                }
                std::sort(window.begin(), window.end());
                // The full window would hold each sorted sample `across` times, so its middle
                // index, divided by `across`, gives the position in the short list. For radii of
                // 50 that is 101 x 101 / 2 = 5100, and 5100 / 101 = 50.
                const size_t rank = window.size() * across / 2 / across;
                ASSERT_EQ(tall ? dst.Get(0, i, ch) : dst.Get(i, 0, ch), window[rank]) << "pixel " << i << " channel " << ch;
            }
        const size_t frameBytes = size_t(strip.w) * strip.h * 4;
        // The scratch size is asked for with the full window extents, 2 r + 1, not with the radii.
        const size_t scratch =
            imaging::FilterMedianBorderReplScratchBytes({strip.w, strip.h}, {2 * strip.rx + 1, 2 * strip.ry + 1});
        // The first strip takes 400,000 bytes, so the limit on scratch and copy together is 1.6
        // million. Its window covers 3333 x 3333 positions, about 11 million, so memory that grew
        // with the window area would break the limit.
        EXPECT_GT(scratch, 0u);
        // In place the source is read from a copy of the frame.
        EXPECT_LT(scratch + frameBytes, 4 * frameBytes);
        ASSERT_TRUE(CMedian().Process(src.frame, strip.rx, strip.ry));
        // The in-place result is compared at every 997th pixel, about a hundred along the strip.
        for (int i = 0; i < length; i += 997)
            ASSERT_EQ(tall ? src.Get(0, i, 0) : src.Get(i, 0, 0), tall ? dst.Get(0, i, 0) : dst.Get(i, 0, 0)) << i;
    }
}

TEST(StylixMedian, OtherFormatsAreCopiedAndBadRadiiRefused) {
    TestFrame floats(4, 3, F3), floatsOut(4, 3, F3), gray(4, 3, F6), grayOut(4, 3, F6);
    floats.FillPattern(2);
    gray.FillPattern(3);
    // Success here does not mean filtered: float and gray pictures come out pixel for pixel as
    // they went in. A caller cannot tell this from the return value.
    ASSERT_TRUE(CMedian().Process(floats.frame, floatsOut.frame, 1, 1));
    ASSERT_TRUE(CMedian().Process(gray.frame, grayOut.frame, 1, 1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(floatsOut.Get(x, y), floats.Get(x, y));
            EXPECT_EQ(grayOut.Get(x, y, 0), gray.Get(x, y, 0));
        }
    TestFrame colour(4, 3, F0), out(4, 3, F0);
    // A negative radius is refused in either direction, while 0 is valid and means a window one
    // pixel wide or high.
    EXPECT_FALSE(CMedian().Process(colour.frame, out.frame, -1, 1));
    EXPECT_FALSE(CMedian().Process(colour.frame, out.frame, 1, -2));
    EXPECT_FALSE(CMedian().Process(colour.frame, floatsOut.frame, 1, 1));  // four bytes a pixel into floats
    EXPECT_TRUE(out.Intact());
}

// ---------------------------------------------------------------------------------------------
// CSharpen

TEST(StylixSharpen, FiltersOverRepeatedEdgesAndLeavesAlpha) {
    TestFrame src(7, 5, F0), dst(7, 5, F0);
    src.FillPattern(9);
    ASSERT_TRUE(CSharpen().Process(src.frame, dst.frame));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            for (int c = 0; c < 3; ++c) {
                double ring = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        ring += i || j ? Edge(src, x + i, y + j, c) : 0;
                // The centre weighs 16 and its eight neighbours -1 each, all divided by 8, so the
                // weights add up to (16 - 8) / 8 = 1. The values are multiples of 1/8 and exact in
                // double, which allows an exact comparison; nearbyint takes halves to the even
                // level, so 100.5 becomes 100.
                const double v = std::clamp((16 * src.Get(x, y, c) - ring) / 8, 0.0, 255.0);
                ASSERT_EQ(dst.Get(x, y, c), std::nearbyint(v)) << x << "," << y << "," << c;
            }
            ASSERT_TRUE(dst.IsSentinel(x, y, 3));
        }
    // The scalar check above reads src, so the in-place run comes only after it. Each pixel must
    // still be computed from unsharpened neighbours, or it would differ from dst.
    ASSERT_TRUE(CSharpen().Process(src.frame));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(src.Get(x, y, c), dst.Get(x, y, c));

    TestFrame flat(4, 4, F1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            flat.Set(x, y, {33, 66, 99, 132});
    // A flat picture must come back unchanged: (16 x 33 - 8 x 33) / 8 = 33. The corners are the
    // telling pixels, because five of their eight neighbours are repeated edge pixels.
    ASSERT_TRUE(CSharpen().Process(flat.frame));
    EXPECT_EQ(flat.Get(0, 0), (easeltest::Pixel{33, 66, 99, 132}));
    EXPECT_EQ(flat.Get(3, 3), (easeltest::Pixel{33, 66, 99, 132}));

    TestFrame gray(4, 4, F6), gray2(4, 4, F6);
    // Only the colour formats are sharpened here; a gray pair is refused, unlike CMedian, which
    // copies it.
    EXPECT_FALSE(CSharpen().Process(gray.frame, gray2.frame));
    EXPECT_TRUE(gray2.Intact());
}
