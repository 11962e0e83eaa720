// The resize and packed 4:2:2 rules written at the top of Imaging.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/imaging/Imaging.h"

using namespace imaging;

namespace {

// Every Picture buffer starts out filled with this byte, and a byte that still equals it counts as
// not written. The tests use that to catch writes into row padding, past the last row, or by a
// call that should have refused its arguments. Pixel data that happens to equal the mark does no
// harm where only the bytes outside the pixels are checked.
constexpr uint8_t kMark = 0xA5;

// `width` x `height` pixels of `channels` samples, `pad` spare bytes per row and a guard after.
template <class T>
struct Picture {
    // `step` is in bytes, as the ippi calls take it: a 3 x 2 picture of four 8-bit samples gets 3
    // * 4 + 8 = 20 bytes a row and 2 * 20 + 32 = 72 in all. With T = Ipp32f `pad` has to stay a
    // multiple of four, or the rows after the first would be misaligned.
    Picture(int w, int h, int channels = 4, int pad = 8)
        : width(w), height(h), channels(channels), step(int(w * channels * sizeof(T)) + pad),
          bytes(size_t(step) * h + 32, kMark) {}
    // Moves down in bytes and then across in samples, because padding makes a row longer than its
    // pixels. Nothing is range-checked: x, y and c must lie inside the picture.
    T* at(int x, int y, int c = 0) { return reinterpret_cast<T*>(bytes.data() + size_t(y) * step) + channels * x + c; }
    T* data() { return at(0, 0); }
    IppiSize size() const { return {width, height}; }
    IppiRect whole() const { return {0, 0, width, height}; }
    // Stores one value per sample and skips the padding, so PaddingUntouched still holds on a
    // filled picture, while Untouched no longer does.
    void Fill(const std::function<T(int x, int y, int c)>& f) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    *at(x, y, c) = f(x, y, c);
    }
    // Everything past each row's pixels and after the last row still holds the mark.
    bool PaddingUntouched() const {
        // i / step is the row and i % step the byte within it. In a 3 x 2 picture with a step of
        // 20, bytes 12 to 19 are the padding of row 0, and from byte 40 on the row number is 2,
        // which makes the rest guard.
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool pixel = i / step < size_t(height) && i % step < size_t(width) * channels * sizeof(T);
            if (!pixel && bytes[i] != kMark)
                return false;
        }
        return true;
    }
    // Looks at the pixels as well, so it suits only a destination that has neither been filled nor
    // written since it was built.
    bool Untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kMark; });
    }
    // The declaration order matters: members are initialised in this order, and the constructor
    // sizes `bytes` from the member `step`, which must be set by then.
    int width, height, channels, step;
    std::vector<uint8_t> bytes;
};

// The factors and the destination size are separate arguments and nothing here ties them together;
// each test picks a destination that measures roi size times factor.
IppStatus Resize(Picture<Ipp8u>& s, IppiRect roi, Picture<Ipp8u>& d, double fx, double fy, int interpolation) {
    return ippiResize_8u_C4R(s.data(), s.size(), s.step, roi, d.data(), d.step, d.size(), fx, fy, interpolation);
}
IppStatus Resize(Picture<Ipp32f>& s, IppiRect roi, Picture<Ipp32f>& d, double fx, double fy, int interpolation) {
    return ippiResize_32f_C4R(s.data(), s.size(), s.step, roi, d.data(), d.step, d.size(), fx, fy, interpolation);
}

const int kModes[] = {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Resize

TEST(ImagingResize, FactorOneCopiesEverySampleExactlyInEveryMode) {
    for (int mode : kModes) {
        Picture<Ipp8u> s(5, 3), d(5, 3);
        // The sums wrap modulo 256 (the largest, 148 + 182 + 159 = 489, is stored as 233).
        // Neighbouring pixels, rows and channels always differ, so a copy shifted by one in any
        // direction shows.
        s.Fill([](int x, int y, int c) { return Ipp8u(37 * x + 91 * y + 53 * c); });
        ASSERT_EQ(Resize(s, s.whole(), d, 1.0, 1.0, mode), ippStsNoErr) << mode;
        // Whole buffers are compared. Both paddings hold the mark, so this also fails if the call
        // writes beyond the pixels of a row.
        EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), d.bytes.begin())) << mode;

        // Floats outside 0..1 too: nothing is clamped.
        Picture<Ipp32f> f(5, 3), g(5, 3);
        f.Fill([](int x, int y, int c) { return 0.137f * x - 0.71f * y + 1.3f * c; });
        ASSERT_EQ(Resize(f, f.whole(), g, 1.0, 1.0, mode), ippStsNoErr) << mode;
        // Comparing bytes asks for bit-identical floats: a kernel that is off in the last place at
        // a whole position fails here.
        EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), g.bytes.begin())) << mode;
    }
}

TEST(ImagingResize, NearestEnlargesIntoBlocks) {
    Picture<Ipp8u> s(2, 2), d(4, 4);
    // No two samples share a value, so a block taken from the wrong pixel or channel cannot pass.
    s.Fill([](int x, int y, int c) { return Ipp8u(100 * y + 10 * x + c); });
    ASSERT_EQ(Resize(s, s.whole(), d, 2.0, 2.0, IPPI_INTER_NN), ippStsNoErr);
    // With centres on centres, destination columns 0 to 3 fall at -0.25, 0.25, 0.75 and 1.25; the
    // nearest source columns are 0, 0, 1, 1, which is x / 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(*d.at(x, y, c), *s.at(x / 2, y / 2, c)) << x << "," << y;
    EXPECT_TRUE(d.PaddingUntouched());
}

// One row through each kernel; the same values down one column pin the vertical direction.
TEST(ImagingResize, SamplingGeometryAndKernels) {
    // Destination pixel d samples the roi at (d + 0.5) / factor - 0.5, so a factor of 0.5 reads at
    // 0.5, 2.5, 4.5 and 6.5. For nearest, 2.5 is a tie between pixels 2 and 3, and the expected
    // 160 says that the upper one wins.
    const struct {
        const char* what;
        int mode;
        std::vector<float> row;
        IppiRect roi;  // x and width; the row is the whole height
        double factor;
        // Tracing cubic halving: destination 1 sits at 2.5 with the 160 as p2, giving 9 * 160 / 16
        // = 90. Destination 2 sits at 4.5 with the 160 as p0, giving -160 / 16 = -10, which the
        // 8-bit list shows as 0.
        std::vector<float> expected8u, expected32f;
    } cases[] = {
        // Centres on centres: doubling samples at -0.25, 0.25, 0.75, 1.25; the edge repeats.
        {"linear x2", IPPI_INTER_LINEAR, {0, 200}, {0, 0, 2, 1}, 2.0, {0, 50, 150, 200}, {0, 50, 150, 200}},
        // Only the roi is read (the 255s never show); 12.5 rounds to even, 17.5 to 18.
        {"linear roi", IPPI_INTER_LINEAR, {255, 10, 20, 255}, {1, 0, 2, 1}, 2.0, {10, 12, 18, 20}, {10, 12.5f, 17.5f, 20}},
        // Halving samples halfway between pixels without averaging: Catmull-Rom gives
        // (-p0 + 9 p1 + 9 p2 - p3) / 16, whose undershoot saturates in 8-bit and stays in float.
        {"cubic halving", IPPI_INTER_CUBIC, {0, 0, 0, 160, 0, 0, 0, 0}, {0, 0, 8, 1}, 0.5, {0, 90, 0, 0}, {0, 90, -10, 0}},
        {"linear halving", IPPI_INTER_LINEAR, {0, 0, 0, 160, 0, 0, 0, 0}, {0, 0, 8, 1}, 0.5, {0, 80, 0, 0}, {0, 80, 0, 0}},
        {"nearest halving", IPPI_INTER_NN, {0, 0, 0, 160, 0, 0, 0, 0}, {0, 0, 8, 1}, 0.5, {0, 160, 0, 0}, {0, 160, 0, 0}},
    };
    for (const auto& k : cases) {
        // The number of expected values sets the destination length, so a new case needs two lists
        // of the same length, equal to roi width times factor: 2 * 2 and 8 * 0.5 both make 4.
        const int n = int(k.row.size()), out = int(k.expected8u.size());
        for (bool vertical : {false, true}) {
            const int sw = vertical ? 1 : n, sh = vertical ? n : 1, dw = vertical ? 1 : out, dh = vertical ? out : 1;
            // The table's x and width turn into y and height for the vertical run. The other axis
            // is one pixel at factor 1, which leaves the values alone.
            const IppiRect roi = vertical ? IppiRect{0, k.roi.x, 1, k.roi.width} : IppiRect{k.roi.x, 0, k.roi.width, 1};
            const double fx = vertical ? 1.0 : k.factor, fy = vertical ? k.factor : 1.0;
            // Channel 3 is 7 in every pixel. Weights that sum to one keep a constant, so alpha
            // must come back as 7 even where the cubic kernel undershoots in the colours.
            auto sample = [&](int x, int y, int c) { return c == 3 ? 7.0f : k.row[vertical ? y : x]; };

            Picture<Ipp8u> s(sw, sh), d(dw, dh);
            s.Fill([&](int x, int y, int c) { return Ipp8u(sample(x, y, c)); });
            ASSERT_EQ(Resize(s, roi, d, fx, fy, k.mode), ippStsNoErr) << k.what;
            Picture<Ipp32f> f(sw, sh), g(dw, dh);
            f.Fill(sample);
            ASSERT_EQ(Resize(f, roi, g, fx, fy, k.mode), ippStsNoErr) << k.what;
            for (int i = 0; i < out; ++i) {
                const int x = vertical ? 0 : i, y = vertical ? i : 0;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(*d.at(x, y, c), k.expected8u[i]) << k.what << " vertical " << vertical << " at " << i;
                    // EXPECT_FLOAT_EQ allows four units in the last place for the kernel's own
                    // arithmetic; the 8-bit results above must match exactly.
                    EXPECT_FLOAT_EQ(*g.at(x, y, c), k.expected32f[i]) << k.what << " vertical " << vertical << " at " << i;
                }
                EXPECT_EQ(*d.at(x, y, 3), 7);  // alpha is scaled like the colours
            }
            EXPECT_TRUE(d.PaddingUntouched() && g.PaddingUntouched()) << k.what;
        }
    }
}

TEST(ImagingResize, ConstantPictureStaysConstantUnderCubic) {
    // One enlargement (2.6 by 7/3) and one reduction (0.4 by 1/3), so samples fall at many
    // different fractions. The cubic weights must sum to one at each of them, also where the edge
    // pixel is repeated.
    for (IppiSize to : {IppiSize{13, 7}, IppiSize{2, 1}}) {
        Picture<Ipp8u> s(5, 3), d(to.width, to.height);
        // 255 lies at the clamp, while 200 to 202 can drift either way, so a weight sum that is
        // too large or too small shows in the colours.
        s.Fill([](int, int, int c) { return Ipp8u(c == 3 ? 255 : 200 + c); });
        ASSERT_EQ(Resize(s, s.whole(), d, to.width / 5.0, to.height / 3.0, IPPI_INTER_CUBIC), ippStsNoErr);
        Picture<Ipp32f> f(5, 3), g(to.width, to.height);
        f.Fill([](int, int, int c) { return 0.3f + 0.2f * c; });
        ASSERT_EQ(Resize(f, f.whole(), g, to.width / 5.0, to.height / 3.0, IPPI_INTER_CUBIC), ippStsNoErr);
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    EXPECT_EQ(*d.at(x, y, c), c == 3 ? 255 : 200 + c);
                    // Four weights per axis are rounded in floating point, so the sum may miss the
                    // constant by a few last places.
                    EXPECT_NEAR(*g.at(x, y, c), 0.3f + 0.2f * c, 1e-6);
                }
    }
}

TEST(ImagingResize, NegativeStepWalksUpward) {
    Picture<Ipp8u> s(1, 3), d(1, 3);
    s.Fill([](int, int y, int) { return Ipp8u(10 * y); });
    // From the last row with a negative step: destination rows 0, 1, 2 take source rows 2, 1, 0.
    ASSERT_EQ(ippiResize_8u_C4R(s.at(0, 2), s.size(), -s.step, s.whole(), d.data(), d.step, d.size(), 1, 1, IPPI_INTER_CUBIC),
              ippStsNoErr);
    // Size and roi count from the pointer that is passed, so memory row 2 is row 0 to the call.
    // The rows hold 0, 10 and 20, and at factor 1 they come out unblended in reverse order.
    EXPECT_EQ(*d.at(0, 0), 20);
    EXPECT_EQ(*d.at(0, 2), 0);
}

TEST(ImagingResize, BadArgumentsAnswerTheirErrorAndWriteNothing) {
    // A row of `s` takes 3 * 4 = 12 bytes, one of `d` 4 * 4 = 16 and one of `f` 3 * 16 = 48. The
    // steps 11, 15 and 47 in the table are each one byte short of that.
    Picture<Ipp8u> s(3, 2), d(4, 4);
    Picture<Ipp32f> f(3, 2), g(4, 4);
    const IppiRect all = s.whole();
    const double nan = std::nan("");
    // Takes everything but the two pointers, so that a case can spoil one argument and keep the
    // others valid; the expected status then has a single cause.
    auto r8 = [&](IppiSize srcSize, int srcStep, IppiRect roi, int dstStep, IppiSize dstSize, double fx, double fy, int mode) {
        return ippiResize_8u_C4R(s.data(), srcSize, srcStep, roi, d.data(), dstStep, dstSize, fx, fy, mode);
    };
    // Two kinds of bad roi have different answers. One of zero width is a size error. {3, 0, 2, 2}
    // starts one past the last column and {0, -5, 3, 4} covers rows -5 to -2, so these have a size
    // but share no pixel with the 3 x 2 source.
    const struct {
        IppStatus expected;
        std::function<IppStatus()> call;
    } cases[] = {
        {ippStsNullPtrErr, [&] { return ippiResize_8u_C4R(nullptr, s.size(), s.step, all, d.data(), d.step, d.size(), 1, 1, 1); }},
        {ippStsNullPtrErr, [&] { return ippiResize_32f_C4R(f.data(), f.size(), f.step, all, nullptr, g.step, g.size(), 1, 1, 1); }},
        {ippStsSizeErr, [&] { return r8({0, 2}, s.step, all, d.step, d.size(), 1, 1, 1); }},
        {ippStsSizeErr, [&] { return r8(s.size(), s.step, all, d.step, {4, 0}, 1, 1, 1); }},
        {ippStsSizeErr, [&] { return r8(s.size(), s.step, {0, 0, 0, 2}, d.step, d.size(), 1, 1, 1); }},
        {ippStsStepErr, [&] { return r8(s.size(), 11, all, d.step, d.size(), 1, 1, 1); }},
        {ippStsStepErr, [&] { return r8(s.size(), s.step, all, 15, d.size(), 1, 1, 1); }},
        {ippStsStepErr, [&] { return ippiResize_32f_C4R(f.data(), f.size(), 47, all, g.data(), g.step, g.size(), 1, 1, 1); }},
        {ippStsResizeFactorErr, [&] { return r8(s.size(), s.step, all, d.step, d.size(), 0, 1, 1); }},
        {ippStsResizeFactorErr, [&] { return r8(s.size(), s.step, all, d.step, d.size(), 1, -2, 2); }},
        {ippStsResizeFactorErr, [&] { return r8(s.size(), s.step, all, d.step, d.size(), nan, 1, 4); }},
        {ippStsInterpolationErr, [&] { return r8(s.size(), s.step, all, d.step, d.size(), 1, 1, 3); }},
        {ippStsInterpolationErr, [&] { return r8(s.size(), s.step, all, d.step, d.size(), 1, 1, 0); }},
        {ippStsWrongIntersectROI, [&] { return r8(s.size(), s.step, {3, 0, 2, 2}, d.step, d.size(), 1, 1, 2); }},
        {ippStsWrongIntersectROI, [&] { return r8(s.size(), s.step, {0, -5, 3, 4}, d.step, d.size(), 1, 1, 2); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].call(), cases[i].expected) << "case " << i;
        // `d` and `g` are shared and never reset, so a stray write also fails every case after it;
        // the first index reported is the one to look at.
        EXPECT_TRUE(d.Untouched() && g.Untouched()) << "case " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Packed 4:2:2

namespace {

// A row of pixels as B, G, R (alpha 9) and its packed form.
Picture<Ipp8u> BGRRow(std::initializer_list<std::array<int, 3>> pixels) {
    // One row, as wide as the list is long; bytes of the padding and guard keep the mark.
    Picture<Ipp8u> p(int(pixels.size()), 1);
    int x = 0;
    for (const auto& bgr : pixels) {
        for (int c = 0; c < 3; ++c)
            *p.at(x, 0, c) = Ipp8u(bgr[c]);
        *p.at(x++, 0, 3) = 9;
    }
    return p;
}

Picture<Ipp8u> Packed(std::initializer_list<int> bytes) {
    // Each pixel owns two bytes, its Y and then Cb or Cr by turns, so six bytes make three pixels.
    // The list must have an even length, or its last byte would land in the padding.
    Picture<Ipp8u> p(int(bytes.size()) / 2, 1, 2);
    std::copy(bytes.begin(), bytes.end(), p.data());
    return p;
}

// Reads the first row without its padding. The widening to int makes a failure print numbers
// rather than characters.
std::vector<int> Bytes(Picture<Ipp8u>& p) { return std::vector<int>(p.data(), p.data() + p.width * p.channels); }

}  // namespace

TEST(ImagingYCbCr422, StudioRangeValuesBothWays) {
    // Greys scale by 219 / 255 above an offset of 16: 128 gives 125.9, stored as 126, and (126 -
    // 16) * 255 / 219 = 128.1 comes back as 128. Y, Cb and Cr are each rounded to a byte, so the
    // pure colours may return slightly off.
    const struct {
        std::array<int, 3> bgr;
        int y, cb, cr;
        bool exactBack;
    } cases[] = {
        {{0, 0, 0}, 16, 128, 128, true},       {{255, 255, 255}, 235, 128, 128, true},
        {{128, 128, 128}, 126, 128, 128, true}, {{0, 0, 255}, 81, 90, 240, false},
        {{0, 255, 0}, 145, 54, 34, false},      {{255, 0, 0}, 41, 240, 110, false},
    };
    for (const auto& k : cases) {
        // The same colour twice makes the mean of the pair that colour itself, so the packed row
        // shows its own Cb and Cr.
        Picture<Ipp8u> bgra = BGRRow({k.bgr, k.bgr}), packed(2, 1, 2), back(2, 1);
        ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(bgra.data(), bgra.step, packed.data(), packed.step, {2, 1}), ippStsNoErr);
        EXPECT_EQ(Bytes(packed), (std::vector<int>{k.y, k.cb, k.y, k.cr})) << k.bgr[0] << "," << k.bgr[1] << "," << k.bgr[2];
        ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(packed.data(), packed.step, back.data(), back.step, {2, 1}, 200), ippStsNoErr);
        for (int x = 0; x < 2; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (k.exactBack)
                    EXPECT_EQ(*back.at(x, 0, c), k.bgr[c]);
                else
                    EXPECT_NEAR(*back.at(x, 0, c), k.bgr[c], 2);
            }
            // Packed data has no alpha; channel 3 is filled from the call's last argument.
            EXPECT_EQ(*back.at(x, 0, 3), 200);
        }
        EXPECT_TRUE(packed.PaddingUntouched() && back.PaddingUntouched());
    }
}

TEST(ImagingYCbCr422, PairChromaIsThatOfTheMeanAndBothPixelsTakeItBack) {
    // Red beside blue: each keeps its Y, the pair's chroma is that of purple (127.5, 0, 127.5).
    Picture<Ipp8u> bgra = BGRRow({{0, 0, 255}, {255, 0, 0}}), packed(2, 1, 2), back(2, 1);
    ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(bgra.data(), bgra.step, packed.data(), packed.step, {2, 1}), ippStsNoErr);
    // The shared values agree with averaging the table above: Cb (90 + 240) / 2 = 165 and Cr (240
    // + 110) / 2 = 175, while 81 and 41 stay separate.
    EXPECT_EQ(Bytes(packed), (std::vector<int>{81, 165, 41, 175}));

    // Equal Y on both sides of a pair decode to equal pixels.
    Picture<Ipp8u> same = Packed({100, 60, 100, 200});
    ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(same.data(), same.step, back.data(), back.step, {2, 1}, 0), ippStsNoErr);
    // Four samples are compared, so alpha has to match along with the colours.
    EXPECT_TRUE(std::equal(back.at(0, 0), back.at(0, 0) + 4, back.at(1, 0)));
}

TEST(ImagingYCbCr422, OddWidthEndsInALonePixel) {
    // Forward: the lone pixel writes its Y and its own Cb, and nothing after them.
    Picture<Ipp8u> bgra = BGRRow({{255, 255, 255}, {255, 255, 255}, {0, 0, 255}}), packed(3, 1, 2);
    ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(bgra.data(), bgra.step, packed.data(), packed.step, {3, 1}), ippStsNoErr);
    // The last two bytes are red's Y and Cb. Its Cr, 240, has no place in an odd row and is
    // dropped.
    EXPECT_EQ(Bytes(packed), (std::vector<int>{235, 128, 235, 128, 81, 90}));
    // A Cr written for the lone pixel would land in byte 6, the first byte of the padding.
    EXPECT_TRUE(packed.PaddingUntouched());

    // Back: it borrows Cr from the pair to its left, so it decodes like that pair's pixels ...
    Picture<Ipp8u> red = Packed({81, 90, 81, 240, 81, 90}), back(3, 1);
    ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(red.data(), red.step, back.data(), back.step, {3, 1}, 1), ippStsNoErr);
    // All three pixels have Y 81 and Cb 90, so the last can equal the first only if it was decoded
    // with the pair's Cr of 240.
    EXPECT_TRUE(std::equal(back.at(0, 0), back.at(0, 0) + 4, back.at(2, 0)));
    EXPECT_TRUE(back.PaddingUntouched());
    // ... and in a row of one pixel takes the neutral 128.
    Picture<Ipp8u> lone = Packed({81, 90}), neutral = Packed({81, 90, 81, 128}), one(1, 1), two(2, 1);
    ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(lone.data(), lone.step, one.data(), one.step, {1, 1}, 1), ippStsNoErr);
    ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(neutral.data(), neutral.step, two.data(), two.step, {2, 1}, 1), ippStsNoErr);
    // The reference is a pair with Cr 128 spelled out, so the test needs no decoded colours of its
    // own.
    EXPECT_TRUE(std::equal(one.at(0, 0), one.at(0, 0) + 4, two.at(0, 0)));
}

TEST(ImagingYCbCr422, RoundTripOfPairsWithinTwoLevels) {
    Picture<Ipp8u> bgra(16, 5), packed(16, 5, 2), back(16, 5);
    uint32_t seed = 12345;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 16; x += 2)
            for (int c = 0; c < 4; ++c) {
                // Unsigned arithmetic wraps, which gives the same sequence on every run. The top
                // byte is used because the low bits of such a generator repeat quickly. Both
                // pixels of a pair get the same value, so sharing chroma loses nothing and only
                // rounding is measured.
                seed = seed * 1664525u + 1013904223u;
                *bgra.at(x, y, c) = *bgra.at(x + 1, y, c) = Ipp8u(seed >> 24);
            }
    ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(bgra.data(), bgra.step, packed.data(), packed.step, bgra.size()), ippStsNoErr);
    ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(packed.data(), packed.step, back.data(), back.step, bgra.size(), 77), ippStsNoErr);
    // Colours outside what the studio range can hold come back saturated; the others within two levels.
    int checked = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 16; ++x) {
            // Judged on the decoded pixel: a colour sample at 0 or 255 may have been clamped, and
            // then all three samples of that pixel are left out.
            bool inside = true;
            for (int c = 0; c < 3; ++c)
                inside = inside && *back.at(x, y, c) > 0 && *back.at(x, y, c) < 255;
            for (int c = 0; c < 3 && inside; ++c, ++checked)
                EXPECT_NEAR(*back.at(x, y, c), *bgra.at(x, y, c), 2) << x << "," << y << "," << c;
            EXPECT_EQ(*back.at(x, y, 3), 77);
        }
    // There are 3 * 16 * 5 = 240 colour samples and more than 120 must have been compared; without
    // this the test could pass by skipping nearly everything.
    EXPECT_GT(checked, 3 * 16 * 5 / 2);
}

TEST(ImagingYCbCr422, BadArgumentsAnswerTheirErrorAndWriteNothing) {
    // Three pixels take 12 bytes as BGRA and 6 packed, the odd last pixel included, so steps of 11
    // and 5 are one byte short.
    Picture<Ipp8u> bgra(3, 2), packed(3, 2, 2);
    const struct {
        IppStatus expected;
        std::function<IppStatus()> call;
        // The picture on the receiving side of the conversion: `packed` going forward, `bgra`
        // coming back. Neither is ever filled, which is why Untouched can judge them although each
        // also serves as a source.
        Picture<Ipp8u>* written;
    } cases[] = {
        {ippStsNullPtrErr, [&] { return ippiBGRToYCbCr422_8u_AC4C2R(nullptr, 12, packed.data(), packed.step, {3, 2}); }, &packed},
        {ippStsSizeErr, [&] { return ippiBGRToYCbCr422_8u_AC4C2R(bgra.data(), bgra.step, packed.data(), packed.step, {0, 2}); }, &packed},
        {ippStsStepErr, [&] { return ippiBGRToYCbCr422_8u_AC4C2R(bgra.data(), 11, packed.data(), packed.step, {3, 2}); }, &packed},
        {ippStsStepErr, [&] { return ippiBGRToYCbCr422_8u_AC4C2R(bgra.data(), bgra.step, packed.data(), 5, {3, 2}); }, &packed},
        {ippStsNullPtrErr, [&] { return ippiYCbCr422ToBGR_8u_C2C4R(packed.data(), packed.step, nullptr, 12, {3, 2}, 0); }, &bgra},
        {ippStsStepErr, [&] { return ippiYCbCr422ToBGR_8u_C2C4R(packed.data(), 5, bgra.data(), bgra.step, {3, 2}, 0); }, &bgra},
        {ippStsStepErr, [&] { return ippiYCbCr422ToBGR_8u_C2C4R(packed.data(), packed.step, bgra.data(), 11, {3, 2}, 0); }, &bgra},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].call(), cases[i].expected) << "case " << i;
        EXPECT_TRUE(cases[i].written->Untouched()) << "case " << i;
    }
}
