// GPU operations over neighbourhoods: the tent blur, the bilateral filter and the smoothing, the
// kernel filters in both orientations, against references computed here; edges replicate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/Stylix.h"
#include "gpu/GLHeaders.h"
#include "gpu_ops_support.h"

namespace {

using namespace GPUProcessors;
using opstest::Image;

// The fixture adds nothing to opstest::OpsTest. It gives the TEST_P cases below a suite name of
// their own, the one handed to EASEL_OPS_SUITE. The checks of pure arithmetic, on kernel sizes and
// tiles, are plain TESTs and stay outside it.
class FilterOps : public opstest::OpsTest {};
EASEL_OPS_SUITE(FilterOps);

// Edge replication for the references: an index past either end becomes the nearest valid one, so
// Clamp(-3, 0, 10) gives 0 and Clamp(12, 0, 10) gives 10.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// ---------------------------------------------------------------------------------------------
// References

// The tent window along one axis, edges replicated; 8-bit results stored as 8-bit values.
Image Tent(const Image& in, int length, bool vertical) {
    // The copy supplies size and format. The sums below read only `in`, so a value already written
    // never feeds a later window.
    Image out = in;
    // The offsets run from lo to reach. Length 5 gives -2 to 2, while an even length leans forward
    // by one texel: length 4 gives -1 to 2. Length 0 gives lo 1 and reach 0, an empty loop.
    const int reach = length / 2, lo = 1 - length % 2 - reach;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < in.channels(); ++c) {
                double sum = 0, total = 0;
                for (int o = lo; o <= reach; ++o) {
                    // The weight is the distance to the nearer end of the window, counted from 1.
                    // Length 5 gives 1, 2, 3, 2, 1 with a total of 9, and length 4 gives 1, 2, 2,
                    // 1 with a total of 6.
                    const double w = std::min(o - lo + 1, reach - o + 1);
                    const int sx = vertical ? x : Clamp(x + o, 0, in.width - 1);
                    const int sy = vertical ? Clamp(y + o, 0, in.height - 1) : y;
                    sum += w * in.at(sx, sy, c);
                    total += w;
                }
                // A window of length 0 gathers no weight, so the texel passes through instead of
                // being divided by zero.
                const float v = total > 0 ? static_cast<float>(sum / total) : in.at(x, y, c);
                out.at(x, y, c) = opstest::Is8Bit(in.format) ? opstest::Quantised(v) : v;
            }
    return out;
}

// out(x, y) = sum of K[j][i] * in(x + i - ax, y + j - ay), edges replicated.
Image Correlate(const Image& in, const std::vector<float>& kernel, int kw, int kh, int ax, int ay, PixelFormat out8) {
    // The output may differ from the input in format and channel order, which is why texels are
    // read and written by colour through rgba and setRgba and not by storage position. Despite its
    // name, out8 may also be a float format, and then nothing is rounded.
    Image out = opstest::Blank(in.width, in.height, out8);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 4; ++c) {
                // There is no division by the kernel's total. A kernel that does not sum to 1
                // brightens or darkens the picture, and negative weights are allowed.
                double sum = 0;
                for (int j = 0; j < kh; ++j)
                    for (int i = 0; i < kw; ++i)
                        sum += kernel[j * kw + i] *
                               in.rgba(Clamp(x + i - ax, 0, in.width - 1), Clamp(y + j - ay, 0, in.height - 1), c);
                const float v = static_cast<float>(sum);
                out.setRgba(x, y, c, opstest::Is8Bit(out8) ? opstest::Quantised(v) : v);
            }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Blur

struct BlurCase {
    // Length of the window across; the reference applies it second, to the result of the vertical
    // pass.
    int kx;
    // Length of the window down, applied first.
    int ky;
};

TEST_P(FilterOps, TheBlurIsATentWindowDownThenAcross) {
    // Lengths 0 and 1 both leave an axis as it is. The even lengths matter because their windows
    // are lopsided: length 2 takes the texel itself and the next one, so a pass leaning the wrong
    // way fails.
    const BlurCase cases[] = {{0, 0}, {1, 1}, {4, 3}, {5, 5}, {8, 2}, {2, 9}};
    // An 8-bit result may be one step of 1/255 off, since the reference and the shader can round a
    // value near a half differently; the extra hundredth absorbs float error. Float textures have
    // no such rounding and are held to 1e-5.
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatBGRA32F}) {
        const Image in = opstest::Patterned(11, 9, format, 5);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(format, 11, 9);
        for (const BlurCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << c.kx << " x " << c.ky);
            ASSERT_TRUE(Run(dst, [&] { return CBlur(gpu()).Process(src, dst, c.kx, c.ky, nullptr, true); }));
            // The vertical pass lands in a temporary of the source's format, 8-bit for 8-bit.
            opstest::ExpectNear(Fetch(dst), Tent(Tent(in, c.ky, true), c.kx, false),
                                opstest::Is8Bit(format) ? 1.01f / 255 : 1e-5f);
        }
    }
}

// Long windows are summed from runs of texels, reaching far past the picture's edges here; a short
// window beside a long one is drawn directly.
TEST_P(FilterOps, ALongBlurIsTheSameTent) {
    // The three cases put the long window across, then down, then on both axes, with even and odd
    // lengths. On a picture 61 wide, length 480 covers offsets -239 to 240, so most of its samples
    // are replicated edge texels and their summed weight has to be right too.
    const BlurCase cases[] = {{480, 7}, {9, 481}, {481, 500}};
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatBGRA32F}) {
        const Image in = opstest::Patterned(61, 47, format, 8);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(format, 61, 47);
        for (const BlurCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << c.kx << " x " << c.ky);
            ASSERT_TRUE(Run(dst, [&] { return CBlur(gpu()).Process(src, dst, c.kx, c.ky, nullptr, true); }));
            opstest::ExpectNear(Fetch(dst), Tent(Tent(in, c.ky, true), c.kx, false),
                                opstest::Is8Bit(format) ? 1.01f / 255 : 1e-5f);
        }
    }
}

TEST_P(FilterOps, TheBlurWorksInPlaceThroughTheCallersTemporary) {
    // The untouched copy is needed for the reference, because the blur overwrites the texture made
    // from it.
    const Image in = opstest::Patterned(9, 6, kPixelFormatBGRA32F, 2);
    TextureParams picture = Texture(in);
    TextureParams temporary = Texture(kPixelFormatBGRA32F, 9, 6);
    // Source and target are the same texture, so the first pass has to land in the temporary. The
    // lengths differ, 3 across and 4 down, so that swapped axes would show.
    ASSERT_TRUE(Run(picture, [&] { return CBlur(gpu()).Process(picture, picture, 3, 4, &temporary, true); }));
    opstest::ExpectNear(Fetch(picture), Tent(Tent(in, 4, true), 3, false), 1e-5f);
    // The temporary belongs to the caller, so its sampling filter is checked after the call: a
    // blur that left it on anything but nearest fails here.
    EXPECT_EQ(hostGL->FindTexture(temporary.pTexture)->Filter(), static_cast<uint32_t>(GL_NEAREST));
}

// ---------------------------------------------------------------------------------------------
// Edges

TEST_P(FilterOps, ABrightColumnBesideDarkOnesLeavesTheFarEdgeDark) {
    // Only column 0 is bright, and the picture is wide enough that no window centred on column 7
    // gets there: the widest, 9, reaches 4 texels, back to column 3. Light in column 7 could then
    // only come from sampling that wraps round from the right edge to the left.
    const int w = 8, h = 3;
    Image in = opstest::Blank(w, h, kPixelFormatBGRA8);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 4; ++c)
            in.at(0, y, c) = 1.0f;
    TextureParams src = Texture(in);
    TextureParams dst = Texture(kPixelFormatBGRA8, w, h);
    // Equal weights summing to 1. With edges replicated, the 5 x 5 box at column 0 finds three of
    // its five columns bright and gives about 0.6 there.
    const std::vector<float> box5(25, 1.0f / 25), box3(9, 1.0f / 9);
    GPUHelper* g = gpu();
    // Each operation is stored as a callable, so that one loop can put them all through the same
    // checks. The lambdas hold src, dst and g by reference and must run while these are alive, as
    // they do below.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"blur", [&] { return CBlur(g).Process(src, dst, 9, 3, nullptr, true); }},
        {"filter", [&] { return CFilter(g).Process(src, dst, 5, 5, box5.data(), 2, 2); }},
        {"3 x 3 filter", [&] { return CFilter3x3(g).Process(src, dst, box3.data(), false); }},
        {"bilateral",
         [&] { return CBilateralFast(g).ProcessDirection(src, dst, 9, 1.0f, 1.0f, CBilateralFast::kHorizontal); }},
        {"smooth", [&] { return GPUProcessors::CSmooth(g).Process(src, dst, 1.0f, 1.0f, 1.0f, 0, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(Run(dst, c.second));
        const Image out = Fetch(dst);
        for (int y = 0; y < h; ++y)
            for (int ch = 0; ch < 4; ++ch) {
                // The comparison is exact: a far column that sees only dark texels sums zeros, and
                // even a faint leak is an error.
                EXPECT_EQ(out.at(w - 1, y, ch), 0.0f) << "row " << y;
                // The bright side must keep some light. Without this check an operation that wrote
                // only black would pass.
                EXPECT_GT(out.at(0, y, ch), 0.0f) << "row " << y;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Bilateral filter and smoothing

TEST(SmoothingKernel, GrowsWithTheHeightDividedInSinglePrecision) {
    struct Case {
        int height;
        float radius;
        bool doubled;
        int size;
    };
    // The expected sizes follow 2 * trunc(height / 240 * radius * 15), with a further factor of 2
    // when doubled, then made odd and held between 3 and 619. For 240 rows and radius 0.2 that is
    // trunc(3) * 2 = 6, made 7. The infinite radius must meet the cap while the value is still a
    // float, since converting infinity to int is undefined.
    const Case cases[] = {
        {480, 1.0f, true, 121},    // 2 * trunc(2 * 2 * 15), made odd
        {1080, 100.0f, false, 619},  // capped
        {479, 1.0f, false, 59},    // 479 / 240 is 1.996, not 1: 2 * 29 + 1
        {250, 0.3f, true, 19},     // 250 / 240 * 2 * 0.3 * 15 = 9.375
        {240, 0.001f, false, 3},   // at least 3
        {240, 0.1f, false, 3},     // 2 * trunc(1.5) = 2, still 3
        {240, 0.2f, false, 7},
        {1080, std::numeric_limits<float>::infinity(), true, 619},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GPUProcessors::CSmooth::KernelSize(c.height, c.radius, c.doubled), c.size)
            << c.height << " rows, radius " << c.radius;
}

// Each channel the mean of its window weighed by distance and by difference from the centre.
Image Bilateral(const Image& in, int kernel, float rangeSigma, float spatial, bool vertical) {
    Image out = in;
    // The window always has 2 * h + 1 samples, so kernels 4 and 5 both give five. A kernel below 2
    // gives h = 0, which the step cannot be divided by; callers must not pass one.
    const int h = kernel / 2;
    // Distance is scaled to the window and not counted in texels, so the outermost sample lies at
    // |1.1 - spatial| / 2 whatever the kernel. For kernel 9 and spatial 0.5 the step is 0.6 * 0.5
    // / 4 = 0.075, and the sample at offset 4 lies 0.3 away with a weight of exp(-0.18), about
    // 0.84.
    const double step = std::fabs(1.1 - spatial) * 0.5 / h;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < in.channels(); ++c) {
                const double centre = in.at(x, y, c);
                double sum = 0, total = 0;
                for (int i = -h; i <= h; ++i) {
                    const double n = vertical ? in.at(x, Clamp(y + i, 0, in.height - 1), c)
                                              : in.at(Clamp(x + i, 0, in.width - 1), y, c);
                    const double d = n - centre;
                    // With a sigma of 0 the exponent would be 0 / 0 for equal values, a NaN, so
                    // that limit is written out: an equal value weighs 1 and a different one
                    // nothing.
                    const double range = rangeSigma > 0 ? std::exp(-0.5 * d * d / (rangeSigma * rangeSigma))
                                                        : (d == 0 ? 1 : 0);
                    const double w = std::exp(-0.5 * (i * step) * (i * step) / (spatial * spatial)) * range;
                    sum += w * n;
                    total += w;
                }
                // The centre sample has d = 0 and i = 0 and so weighs 1, which keeps total above
                // zero even for a sigma of 0. Nothing is rounded here; a caller comparing with
                // 8-bit passes does that itself.
                out.at(x, y, c) = static_cast<float>(sum / total);
            }
    return out;
}

struct BilateralCase {
    // Halved and rounded down in the reference; 0 stands for no filtering.
    int kernel;
    float rangeSigma;
    float spatial;
    CBilateralFast::Direction direction;
};

TEST_P(FilterOps, TheBilateralFilterWeighsByDistanceAndByDifference) {
    // Odd and even kernels, wide and narrow sigmas, and both directions are mixed, so that a
    // swapped pair of sigmas or a swapped axis shows in at least one case.
    const BilateralCase cases[] = {
        {9, 0.2f, 0.5f, CBilateralFast::kHorizontal},
        {7, 0.05f, 1.0f, CBilateralFast::kVertical},
        {4, 1.0f, 0.3f, CBilateralFast::kHorizontal},
        {9, 0.0f, 0.5f, CBilateralFast::kVertical},  // a range sigma of 0: only equal values count
        {0, 0.5f, 0.5f, CBilateralFast::kHorizontal},  // a plain copy
    };
    const Image in = opstest::Patterned(10, 7, kPixelFormatBGRA32F, 3);
    TextureParams src = Texture(in);
    TextureParams dst = Texture(kPixelFormatBGRA32F, 10, 7);
    for (const BilateralCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << ", range " << c.rangeSigma);
        ASSERT_TRUE(Run(dst, [&] {
            return CBilateralFast(gpu()).ProcessDirection(src, dst, c.kernel, c.rangeSigma, c.spatial, c.direction);
        }));
        // Kernel 0 is compared with the input itself, because the reference would divide by a half
        // width of 0.
        const Image expected =
            c.kernel == 0 ? in : Bilateral(in, c.kernel, c.rangeSigma, c.spatial, c.direction == CBilateralFast::kVertical);
        opstest::ExpectNear(Fetch(dst), expected, 1e-4f);
    }
}

TEST_P(FilterOps, ARangeOfZeroSmoothsNothingAndMakesNoNaN) {
    // Every neighbour differs from its centre, so a range of 0 leaves the picture as it is.
    for (PixelFormat format : {kPixelFormatBGRA32F, kPixelFormatBGRA8}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const Image in = opstest::Patterned(9, 5, format, 7);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(format, 9, 5);
        ASSERT_TRUE(Run(dst, [&] {
            return CBilateralFast(gpu()).ProcessDirection(src, dst, 7, 0.0f, 0.5f, CBilateralFast::kHorizontal);
        }));
        opstest::ExpectNear(Fetch(dst), in, 1e-6f);
        // The second factor is 0 here, which makes the smoothing's range sigma 0 as well, being
        // its cube. The contrast of 0 makes the tone curve the identity, so both passes must hand
        // the picture through.
        ASSERT_TRUE(Run(dst, [&] { return GPUProcessors::CSmooth(gpu()).Process(src, dst, 1.0f, 0.0f, 0.5f, 0, false); }));
        // An 8-bit picture must come back exactly. A float one may be off by half an 8-bit step,
        // the most that one rounding to 8 bits can cost.
        opstest::ExpectNear(Fetch(dst), in, opstest::Is8Bit(format) ? 0 : 0.51f / 255);
    }
}

// The smoothing's tone curve, as the processor's.
float Curve(float x, float v) {
    // Blends the identity with half a sine wave that meets it at 0, 0.5 and 1. With v = 0.6, x =
    // 0.25 gives 0.4 * 0.25 + 0.6 * 0.146, about 0.188: darks get darker and, by symmetry, brights
    // brighter.
    const float y = (1 - v) * x + v * (0.5f * std::sin((x - 0.5f) * 3.1415927f) + 0.5f);
    // The lift comes in whole 8-bit steps, floor(5 * 0.6) = 3 of them for a contrast of 0.6. It
    // would push white past 1, hence the cap.
    return std::min(1.0f, y + std::floor(5 * v) / 255);
}

TEST_P(FilterOps, TheSmoothingRunsAcrossThenDownEachThroughTheCurveAndKeepsTheChannelOrder) {
    const int w = 12, h = 8;
    const float f1 = 1.0f, f2 = 0.7f, radius = 1.0f, contrast = 0.6f;
    // Eight rows give 8 / 240 * 15 = 0.5, which truncates to 0, so k is the minimum of 3.
    const int k = GPUProcessors::CSmooth::KernelSize(h, radius, false);
    for (PixelFormat target : {kPixelFormatBGRA8, kPixelFormatARGB8}) {
        SCOPED_TRACE(testing::Message() << "into " << target);
        const Image in = opstest::Patterned(w, h, kPixelFormatBGRA8, 4);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(target, w, h);
        ASSERT_TRUE(Run(dst, [&] {
            return GPUProcessors::CSmooth(gpu()).Process(src, dst, f1, f2, radius, contrast, false);
        }));
        // Works on its own copy, so the picture passed in stays usable. The curve touches the
        // three colours and leaves alpha out, but the rounding covers every stored value, as
        // writing to an 8-bit texture would.
        auto curve = [&](Image i) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        i.setRgba(x, y, c, Curve(i.rgba(x, y, c), contrast));
            for (float& v : i.m)
                v = opstest::Quantised(v);
            return i;
        };
        // The factors do not go into the filter as given: 0.7 cubed is a range sigma of 0.343, and
        // the spatial one is squared.
        const float rangeSigma = f2 * f2 * f2, spatial = f1 * f1;
        // The order matters. The vertical pass filters values already curved and rounded by the
        // horizontal one, and neither the curve nor the range weight is linear, so running down
        // first or applying the curve once would give another picture.
        const Image across = curve(Bilateral(in, k, rangeSigma, spatial, false));
        const Image down = curve(Bilateral(across, k, rangeSigma, spatial, true));
        Image expected = opstest::Blank(w, h, target);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    expected.setRgba(x, y, c, down.rgba(x, y, c));
        // Two 8-bit steps are allowed, since both passes round and the second one weighs
        // neighbours by values the first has already rounded.
        opstest::ExpectNear(Fetch(dst), expected, 2.01f / 255);
    }
}

// ---------------------------------------------------------------------------------------------
// Kernel filters

TEST(FilterTiles, CoverTheKernelInFourByFourPiecesShiftedByTheAnchor) {
    // The weights 1 to 25 are all different and none is 0, so a misplaced weight shows and a zero
    // in a tile can only be padding.
    std::vector<float> k5(25);
    for (int i = 0; i < 25; ++i)
        k5[i] = static_cast<float>(i + 1);
    const std::vector<CFilter::Tile> tiles = CFilter::Tiles(5, 5, k5.data(), 2, 2);
    ASSERT_EQ(tiles.size(), 4u);
    // Tiles go across first, then down. A tile's shift is its first column or row less the anchor:
    // 0 - 2 = -2 for the first and 4 - 2 = 2 for the second.
    const int shifts[4][2] = {{-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(tiles[t].nShiftX, shifts[t][0]) << "tile " << t;
        EXPECT_EQ(tiles[t].nShiftY, shifts[t][1]) << "tile " << t;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // Position in the whole kernel. Tile 1 starts at column 4, so its first entry is
                // k5[4] = 5, and its next, column 5, lies outside the kernel and must be 0.
                const int row = 4 * (t / 2) + r, column = 4 * (t % 2) + c;
                const float expected = row < 5 && column < 5 ? k5[row * 5 + column] : 0.0f;
                EXPECT_EQ(tiles[t].fMatrix[r * 4 + c], expected) << "tile " << t << " [" << r << "][" << c << "]";
            }
    }
    // A kernel wider than high: two tiles across, one down, each shifted by the anchor.
    const std::vector<float> k9x3(27, 1.0f);
    // Nine columns take three tiles and three rows take one. The last tile starts at column 8, the
    // anchor column, so its shift is 8 - 8 = 0 and only its first column holds weights.
    const std::vector<CFilter::Tile> wide = CFilter::Tiles(9, 3, k9x3.data(), 8, 0);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[2].nShiftX, 0);
    EXPECT_EQ(wide[2].nShiftY, 0);
    EXPECT_EQ(wide[2].fMatrix[0], 1.0f);
    EXPECT_EQ(wide[2].fMatrix[1], 0.0f);
    EXPECT_EQ(wide[2].fMatrix[3 * 4], 0.0f) << "a fourth row the kernel does not have";
    EXPECT_EQ(CFilter::ReverseKernel(k5.data(), 5, 5)[0], 25.0f);
    EXPECT_EQ(CFilter::ReverseKernel(k9x3.data(), 9, 3).size(), 27u);
}

// An asymmetric kernel, so that a wrong orientation shows.
std::vector<float> Ramp(int w, int h) {
    std::vector<float> k(static_cast<size_t>(w) * h);
    float total = 0;
    // The remainders scatter the weights over 1 to 11, so that a mirrored or transposed kernel
    // differs from the right one. The total is collected before any weight is scaled.
    for (int i = 0; i < w * h; ++i)
        total += k[i] = static_cast<float>((i * 7) % 11 + 1);
    for (float& v : k)
        v /= total;
    if (k.size() > 1) {  // a negative weight too
        // Moving 0.2 from one weight to the next keeps the sum at 1. For 3 x 3 the first weight
        // becomes 1 / 52 - 0.2, about -0.18. A kernel of one weight has no neighbour to take it
        // and stays at 1.
        k[0] -= 0.2f;
        k[1] += 0.2f;
    }
    return k;
}

struct FilterCase {
    int width;
    int height;
    // The kernel column laid on the output texel, counted from 0; anchorY is the same for rows.
    // With 9 columns and anchor 8 the window reaches only to the left.
    int anchorX;
    int anchorY;
    PixelFormat target;
};

TEST_P(FilterOps, TheFilterCorrelatesWithItsKernelIntoEightBitAndFloatTargets) {
    const FilterCase cases[] = {
        {5, 5, 2, 2, kPixelFormatBGRA8},   {5, 5, 2, 2, kPixelFormatBGRA32F}, {5, 5, 2, 2, kPixelFormatARGB8},
        {7, 3, 1, 2, kPixelFormatBGRA32F}, {1, 1, 0, 0, kPixelFormatBGRA8},   {9, 6, 8, 0, kPixelFormatARGB32F},
    };
    const Image in = opstest::Patterned(13, 10, kPixelFormatBGRA8, 6);
    TextureParams src = Texture(in);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at (" << c.anchorX << ", " << c.anchorY
                                        << ") into " << c.target);
        const std::vector<float> kernel = Ramp(c.width, c.height);
        // The target starts at mid grey, so a pass that adds to the old contents instead of
        // replacing them, or leaves texels undrawn, gives a wrong picture.
        TextureParams dst = Texture(opstest::Blank(13, 10, c.target, 0.5f));
        ASSERT_TRUE(Run(dst, [&] {
            return CFilter(gpu()).Process(src, dst, c.width, c.height, kernel.data(), c.anchorX, c.anchorY);
        }));
        // The filter samples no channel order of its own: a swapped target holds the same storage.
        Image out = Fetch(dst);
        // Only the label changes and no value moves: the stored values are read as the unswapped
        // format, the one the reference is built in.
        out.format = IsSwappedFormat(c.target) ? UnswappedFormat(c.target) : c.target;
        const Image expected =
            Correlate(in, kernel, c.width, c.height, c.anchorX, c.anchorY, UnswappedFormat(c.target));
        opstest::ExpectNear(out, expected, opstest::Is8Bit(c.target) ? 1.01f / 255 : 1e-4f);
    }
}

// Kernels that are a column times a row take two line passes; each line longer than one pass adds
// up its pieces. The result is the same correlation.
TEST_P(FilterOps, ASeparableKernelCorrelatesAsTheWholeKernelDoes) {
    auto outer = [](int w, int h) {
        std::vector<float> k(static_cast<size_t>(w) * h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                k[j * w + i] = (0.2f + 0.13f * ((i * 5) % 7)) * (0.1f + 0.07f * ((j * 3) % 5)) / (w * h * 0.25f);
        return k;
    };
    float* gaussian = nullptr;
    int gw = 0, gh = 0;
    // BuildKernel allocates the array and reports its size through the last two arguments. The
    // weights are copied into a vector before the array is released with delete[].
    ASSERT_TRUE(Stylix::CGuassian::BuildKernel(2.5f, true, gaussian, gw, gh));
    const std::vector<float> gauss(gaussian, gaussian + gw * gh);
    delete[] gaussian;
    struct Case {
        // Passed on as a bare pointer, so it must hold width * height weights, row by row.
        std::vector<float> kernel;
        int width, height, anchorX, anchorY;
        PixelFormat target;
    };
    const Case cases[] = {
        {gauss, gw, gh, gw / 2, gh / 2, kPixelFormatBGRA8},
        {outer(5, 4), 5, 4, 1, 3, kPixelFormatARGB8},
        {outer(40, 3), 40, 3, 30, 1, kPixelFormatBGRA8},    // the row in two passes, summed in floats
        {outer(3, 37), 3, 37, 0, 20, kPixelFormatBGRA32F},  // the column in two passes
        {outer(35, 2), 35, 2, 2, 0, kPixelFormatARGB32F},
    };
    // Narrower than the 40 and 35 wide kernels, so these read replicated edge texels at every
    // position, in each of their pieces.
    const Image in = opstest::Patterned(23, 41, kPixelFormatBGRA8, 9);
    TextureParams src = Texture(in);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " into " << c.target);
        TextureParams dst = Texture(opstest::Blank(23, 41, c.target, 0.5f));
        ASSERT_TRUE(Run(dst, [&] {
            return CFilter(gpu()).Process(src, dst, c.width, c.height, c.kernel.data(), c.anchorX, c.anchorY);
        }));
        Image out = Fetch(dst);
        out.format = UnswappedFormat(c.target);
        const Image expected =
            Correlate(in, c.kernel, c.width, c.height, c.anchorX, c.anchorY, UnswappedFormat(c.target));
        opstest::ExpectNear(out, expected, opstest::Is8Bit(c.target) ? 1.01f / 255 : 1e-4f);
    }
}

TEST_P(FilterOps, TheThreeByThreeFilterTakesRowsOrTheShadersColumns) {
    std::vector<float> rows = Ramp(3, 3);
    // The same kernel column by column, as the program indexes it.
    std::vector<float> columns(9);
    // Transposes the kernel: the weight in row 0, column 1 moves from index 1 to index 3.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            columns[i * 3 + j] = rows[j * 3 + i];
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatBGRA32F}) {
        const Image in = opstest::Patterned(8, 6, format, 1);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(format, 8, 6);
        const Image expected = Correlate(in, rows, 3, 3, 1, 1, format);
        // Both orders are checked against the same reference. As the kernel is not symmetric, a
        // flag that was ignored would fail one of the two runs.
        for (bool inShaderOrder : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << format << (inShaderOrder ? ", shader order" : ", rows"));
            const std::vector<float>& kernel = inShaderOrder ? columns : rows;
            ASSERT_TRUE(Run(dst, [&] { return CFilter3x3(gpu()).Process(src, dst, kernel.data(), inShaderOrder); }));
            opstest::ExpectNear(Fetch(dst), expected, opstest::Is8Bit(format) ? 1.01f / 255 : 1e-5f);
        }
    }
}

}  // namespace
