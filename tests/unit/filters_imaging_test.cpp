// The neighbourhood primitives against scalar references: kernel orientation, rounding, the roi and
// channel 3 of the AC4 forms, replicated borders (also from inside their own destination) and
// dilation with arbitrary masks (also in place).
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/imaging/Imaging.h"

using namespace imaging;

namespace {

// Runs the IPP-style primitives on small pictures and compares the samples they should write with
// a plain loop kept in the test. Picture supplies the buffers: its bytes start out as this marker,
// Fill replaces only the samples, and IntactOutside later finds stray writes in padding or guard.
// Filters go through a table of type-erased cases that CheckFilter replays, while CheckCellOrder
// pins down float rounding. Border and dilation tests first snapshot their input, because the
// primitive may overwrite it. Dilation also needs a state that is allocated for a width and
// format, passed to the dilate call and then freed.
constexpr uint8_t kMark = 0xA5;

// A picture of width x height pixels of `channels` samples of T, rows padded, a guard after the last
// row, every byte a marker until written.
template <class T>
struct Picture {
    // The step counts bytes, not samples. A 6 x 6 picture of four 8-bit channels has step 6 * 4 +
    // 12 = 36 and 36 * 6 + 40 = 256 bytes. For float pictures the pad has to be a multiple of 4,
    // or the rows after the first would be misaligned.
    Picture(int w, int h, int ch, int pad = 12)
        : width(w), height(h), channels(ch), step(int(w * ch * sizeof(T)) + pad), bytes(size_t(step) * h + 40, kMark) {}
    // Rows advance in bytes and columns in samples, so the cast to T* comes between the two.
    // Coordinates are not checked; the caller stays inside the picture.
    T* at(int x, int y, int c = 0) { return reinterpret_cast<T*>(bytes.data() + size_t(y) * step) + x * channels + c; }
    const T* at(int x, int y, int c = 0) const { return const_cast<Picture*>(this)->at(x, y, c); }
    // Looks at the raw bytes of one sample, so it works for floats too, where comparing values
    // would need the marker's float meaning.
    bool Untouched(int x, int y, int c) const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(at(x, y, c));
        return std::all_of(p, p + sizeof(T), [](uint8_t b) { return b == kMark; });
    }
    // Every byte outside the rectangle's pixels is still the marker.
    bool IntactOutside(int x0, int y0, int w, int h) const {
        // Turns each byte index back into a row and a column. In a 3 x 3 picture of four 8-bit
        // channels (step 24), byte 30 is row 1, offset 6, pixel 1. Offset 12 and above is padding,
        // so it counts as outside even when the rectangle spans the full width. The guard gives y
        // >= height and is outside too. An empty rectangle demands that the whole buffer is still
        // marked.
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int y = int(i / step), b = int(i % step), x = b / int(channels * sizeof(T));
            const bool inside = y >= y0 && y < y0 + h && b < width * channels * int(sizeof(T)) && x >= x0 && x < x0 + w;
            if (!inside && bytes[i] != kMark)
                return false;
        }
        return true;
    }
    // The same seed and size give the same picture. Bytes take values 0 to levels - 1, so 256
    // covers the full range; floats are multiples of 1/256, so 512 levels stay below 2. Padding
    // and guard keep the marker, which lets IntactOutside work on filled pictures as well.
    void Fill(uint32_t seed, int levels) {
        std::mt19937 rng(seed);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    *at(x, y, c) = sizeof(T) == 1 ? T(rng() % levels) : T(float(rng() % levels) / 256.0f);
    }
    // The declaration order matters: members are initialised in this order, and the size of bytes
    // is computed from step.
    int width, height, channels, step;
    std::vector<uint8_t> bytes;
};

// On a tie, halving first picks the even neighbour: 2.5 gives 2 * floor(1.75) = 2, 3.5 gives 2 *
// floor(2.25) = 4, and -0.5 gives 0. Other values round to the nearest integer.
double RoundHalfEven(double v) { return v - std::floor(v) == 0.5 ? 2 * std::floor(v / 2 + 0.5) : std::floor(v + 0.5); }
// Rounds before clamping, so 254.5 becomes 254 while 255.5 becomes 256 and is then cut to 255.
double Saturate8u(double v) { return std::min(255.0, std::max(0.0, RoundHalfEven(v))); }

// ---------------------------------------------------------------------------------------------
// Filters

enum class Form { C1, C3, C4, AC4 };
// AC4 counts as four because its pixels are four samples apart, even though the fourth is left
// alone.
int ChannelsOf(Form f) { return f == Form::C1 ? 1 : f == Form::C3 ? 3 : 4; }
const char* NameOf(Form f) { return f == Form::C1 ? "C1" : f == Form::C3 ? "C3" : f == Form::C4 ? "C4" : "AC4"; }

// One primitive with one kernel shape. The differing signatures are hidden behind run, which
// receives both kernels and the divisor and passes on those its primitive takes.
struct FilterCase {
    std::string name;
    Form form;
    bool floatSamples;
    // Tells the reference which kernel run will use: ik with the divisor, or fk without one.
    bool integerKernel;
    // Must match the size and anchor captured inside run, since CheckFilter sizes the source and
    // computes the expected sums from these.
    int kw, kh, ax, ay;
    // Runs the primitive from the source pixel under the roi's first pixel.
    std::function<IppStatus(const void* src, int srcStep, void* dst, int dstStep, IppiSize roi, const Ipp32f* fk,
                            const Ipp32s* ik, int divisor)>
        run;
};

// Yields 64 cases: four rectangular shapes for four primitives, then four line kernels for twelve
// row and column primitives.
std::vector<FilterCase> FilterCases() {
    std::vector<FilterCase> cases;
    // Asymmetric kernels and anchors off the centre, so a kernel used the wrong way round shows.
    for (const std::array<int, 4>& k : {std::array<int, 4>{3, 2, 1, 0}, {2, 3, 0, 2}, {4, 4, 1, 2}, {1, 1, 0, 0}}) {
        const int kw = k[0], kh = k[1], ax = k[2], ay = k[3];
        // Captures by reference, which is fine because it is called only within this iteration;
        // what it stores must not do the same.
        auto square = [&](std::string name, Form form, bool fl, auto fn) {
            cases.push_back({name + " " + std::to_string(kw) + "x" + std::to_string(kh), form, fl, false, kw, kh, ax, ay, fn});
        };
        const int w = kw, h = kh, x = ax, y = ay;
        // Adapts a typed 8-bit primitive to the signature of run. Size and anchor are captured by
        // value because the stored closure is called after this iteration's variables are gone.
        auto f8 = [w, h, x, y](auto fn) {
            return [=](const void* s, int ss, void* d, int ds, IppiSize roi, const Ipp32f* fk, const Ipp32s*, int) {
                return fn(static_cast<const Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds, roi, fk, IppiSize{w, h}, IppiPoint{x, y});
            };
        };
        square("Filter32f_8u_C1R", Form::C1, false, f8(ippiFilter32f_8u_C1R));
        square("Filter32f_8u_C3R", Form::C3, false, f8(ippiFilter32f_8u_C3R));
        square("Filter32f_8u_C4R", Form::C4, false, f8(ippiFilter32f_8u_C4R));
        // Written out by hand because f8 casts to Ipp8u, while this form takes float samples.
        square("Filter_32f_C4R", Form::C4, true,
               [w, h, x, y](const void* s, int ss, void* d, int ds, IppiSize roi, const Ipp32f* fk, const Ipp32s*, int) {
                   return ippiFilter_32f_C4R(static_cast<const Ipp32f*>(s), ss, static_cast<Ipp32f*>(d), ds, roi, fk,
                                             IppiSize{w, h}, IppiPoint{x, y});
               });
    }
    // Length and anchor: the anchor on the first cell, on the last, in the middle, and a kernel of
    // a single cell.
    for (const std::array<int, 2>& k : {std::array<int, 2>{3, 0}, {4, 3}, {5, 2}, {1, 0}}) {
        const int length = k[0], anchor = k[1];
        // A line kernel is a rectangle one cell thick, so the same reference serves it: length 4
        // with anchor 3 as a column becomes kw 1, kh 4, ax 0, ay 3. The !fl argument sets
        // integerKernel, since the 8-bit line filters take integer kernels and a divisor and the
        // float ones take float kernels.
        auto line = [&](std::string name, Form form, bool fl, bool row, auto fn) {
            cases.push_back({name + " L" + std::to_string(length), form, fl, !fl, row ? length : 1, row ? 1 : length,
                             row ? anchor : 0, row ? 0 : anchor, fn});
        };
        const int L = length, a = anchor;
        // Passes on the integer kernel and the divisor and drops the float kernel; f32 below does
        // the reverse.
        auto i8 = [L, a](auto fn) {
            return [=](const void* s, int ss, void* d, int ds, IppiSize roi, const Ipp32f*, const Ipp32s* ik, int div) {
                return fn(static_cast<const Ipp8u*>(s), ss, static_cast<Ipp8u*>(d), ds, roi, ik, L, a, div);
            };
        };
        auto f32 = [L, a](auto fn) {
            return [=](const void* s, int ss, void* d, int ds, IppiSize roi, const Ipp32f* fk, const Ipp32s*, int) {
                return fn(static_cast<const Ipp32f*>(s), ss, static_cast<Ipp32f*>(d), ds, roi, fk, L, a);
            };
        };
        line("FilterRow_8u_C1R", Form::C1, false, true, i8(ippiFilterRow_8u_C1R));
        line("FilterRow_8u_C4R", Form::C4, false, true, i8(ippiFilterRow_8u_C4R));
        line("FilterRow_8u_AC4R", Form::AC4, false, true, i8(ippiFilterRow_8u_AC4R));
        line("FilterColumn_8u_C1R", Form::C1, false, false, i8(ippiFilterColumn_8u_C1R));
        line("FilterColumn_8u_C4R", Form::C4, false, false, i8(ippiFilterColumn_8u_C4R));
        line("FilterColumn_8u_AC4R", Form::AC4, false, false, i8(ippiFilterColumn_8u_AC4R));
        line("FilterRow_32f_C1R", Form::C1, true, true, f32(ippiFilterRow_32f_C1R));
        line("FilterRow_32f_C4R", Form::C4, true, true, f32(ippiFilterRow_32f_C4R));
        line("FilterRow_32f_AC4R", Form::AC4, true, true, f32(ippiFilterRow_32f_AC4R));
        line("FilterColumn_32f_C1R", Form::C1, true, false, f32(ippiFilterColumn_32f_C1R));
        line("FilterColumn_32f_C4R", Form::C4, true, false, f32(ippiFilterColumn_32f_C4R));
        line("FilterColumn_32f_AC4R", Form::AC4, true, false, f32(ippiFilterColumn_32f_AC4R));
    }
    return cases;
}

// dst(x, y) = sum of k[i][j] src(x + ax - j, y + ay - i). Kernels in quarters and samples on a grid
// of 1/256 keep every float sum exact, so the reference can be exact too, halves included.
template <class T>
void CheckFilter(const FilterCase& fc) {
    const int W = 7, H = 5, C = ChannelsOf(fc.form);
    const int pc = C == 3 ? 3 : C;
    // The source is larger than the roi by the kernel size less one in each direction, exactly
    // enough for the cells that reach beyond the roi.
    Picture<T> src(W + fc.kw - 1, H + fc.kh - 1, pc), dst(W, H, pc);
    src.Fill(11, sizeof(T) == 1 ? 256 : 512);
    std::vector<Ipp32f> fk(fc.kw * fc.kh);
    std::vector<Ipp32s> ik(fc.kw * fc.kh);
    for (int i = 0; i < fc.kw * fc.kh; ++i) {
        // The sequence starts -1, 1, 3, 0, 2 and is not symmetric, so a reversed kernel changes
        // the sums.
        ik[i] = (i * 7) % 5 - 1;  // -1 .. 3, with a zero and a negative
        // Quarters from -0.5 to 1.5, starting -0.5, 0.75, -0.25, 1.
        fk[i] = float((i * 5) % 9 - 2) / 4;
    }
    // Dividing by 4 can leave a remainder of exactly one half, so the ties of RoundHalfEven come
    // into play.
    const int divisor = 4;
    // The last cell, j = kw - 1, reads furthest left, at x + ax - (kw - 1). Starting the roi at kw
    // - 1 - ax puts that read on column 0 for x = 0. With kw 3 and ax 1 the roi starts at column 1
    // and its first pixel reads columns 2, 1 and 0. Rows work the same way.
    const int ox = fc.kw - 1 - fc.ax, oy = fc.kh - 1 - fc.ay;  // where the roi starts in the source
    ASSERT_EQ(fc.run(src.at(ox, oy), src.step, dst.at(0, 0), dst.step, {W, H}, fk.data(), ik.data(), divisor), ippStsNoErr);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < pc; ++c) {
                // The fourth sample lies inside the roi rectangle, where IntactOutside does not
                // look, so it needs its own check.
                if (fc.form == Form::AC4 && c == 3) {
                    ASSERT_TRUE(dst.Untouched(x, y, 3)) << fc.name;
                    continue;
                }
                double sum = 0;
                for (int i = 0; i < fc.kh; ++i)
                    for (int j = 0; j < fc.kw; ++j) {
                        const double k = fc.integerKernel ? ik[i * fc.kw + j] : fk[i * fc.kw + j];
                        sum += k * double(*src.at(ox + x + fc.ax - j, oy + y + fc.ay - i, c));
                    }
                // Float results are neither rounded nor clamped. For 8-bit samples the division
                // comes first and a single rounding follows, so the quotient must not be truncated
                // on the way.
                const double expected = sizeof(T) == 4 ? sum : Saturate8u(fc.integerKernel ? sum / divisor : sum);
                ASSERT_EQ(double(*dst.at(x, y, c)), expected) << fc.name << " at " << x << "," << y << " channel " << c;
            }
    // The values were compared above; this catches writes into row padding or past the last row.
    EXPECT_TRUE(dst.IntactOutside(0, 0, W, H)) << fc.name;
}

}  // namespace

TEST(FiltersImaging, EveryFilterFormIsATrueConvolutionOverItsRoi) {
    for (const FilterCase& fc : FilterCases()) {
        SCOPED_TRACE(fc.name + " " + NameOf(fc.form));
        // The sample type is a template parameter of CheckFilter but a runtime field of the case,
        // so the choice is made here.
        if (fc.floatSamples)
            CheckFilter<Ipp32f>(fc);
        else
            CheckFilter<Ipp8u>(fc);
    }
}

// Float kernels whose sums round: each sample is its cells' products added one by one in cell
// order in floats, to the bit, whatever form the loop takes. One pixel, odd widths, padded rows.
template <class T, class Run>
void CheckCellOrder(int W, int H, int C, int pad, Run run) {
    // Most of these decimals have no exact binary form, so adding the products in another order
    // can change the last bits of the sum.
    const float kernel[9] = {0.1f, -0.37f, 0.2113f, 1.7f, -0.001f, 0.33333f, -0.6f, 0.05f, 0.123456f};
    Picture<T> src(W + 2, H + 2, C, pad), dst(W, H, C, pad);
    src.Fill(uint32_t(W * 7 + C), sizeof(T) == 1 ? 256 : 300);
    // With the anchor at (2, 2) the kernel reaches only right and down, so the roi starts at
    // source (0, 0) and the two extra columns and rows lie after it.
    ASSERT_EQ(run(src.at(0, 0), src.step, dst.at(0, 0), dst.step, IppiSize{W, H}, kernel), ippStsNoErr);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < C; ++c) {
                // Accumulated in float on purpose: a double would round differently and the
                // comparison to the bit would fail.
                float sum = 0;
                // The first cell pairs with the sample two to the right and two down, the last
                // cell with the pixel itself.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        sum += kernel[i * 3 + j] * float(*src.at(x + 2 - j, y + 2 - i, c));
                // memcmp compares representations, so even 0 and -0 count as different. The 8-bit
                // branch rounds and saturates the finished float sum instead.
                if constexpr (sizeof(T) == 4)
                    ASSERT_EQ(0, std::memcmp(dst.at(x, y, c), &sum, 4)) << W << "x" << H << " at " << x << "," << y << "," << c;
                else
                    ASSERT_EQ(double(*dst.at(x, y, c)), Saturate8u(sum)) << W << "x" << H << " at " << x << "," << y << "," << c;
            }
    EXPECT_TRUE(dst.IntactOutside(0, 0, W, H));
}

TEST(FiltersImaging, ThreeByThreeFloatKernelsAddInCellOrder) {
    const IppiSize mask{3, 3};
    const IppiPoint anchor{2, 2};
    // Width, height and padding. 7 and 37 are not multiples of 4 or 8, so a loop that works in
    // such blocks has pixels left over, and width 1 never fills a block.
    for (auto [w, h, pad] : {std::array<int, 3>{1, 1, 0}, {7, 3, 4}, {37, 4, 12}}) {
        CheckCellOrder<Ipp8u>(w, h, 1, pad, [&](const Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize roi, const float* k) {
            return ippiFilter32f_8u_C1R(s, ss, d, ds, roi, k, mask, anchor);
        });
        CheckCellOrder<Ipp8u>(w, h, 3, pad, [&](const Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize roi, const float* k) {
            return ippiFilter32f_8u_C3R(s, ss, d, ds, roi, k, mask, anchor);
        });
        CheckCellOrder<Ipp8u>(w, h, 4, pad, [&](const Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize roi, const float* k) {
            return ippiFilter32f_8u_C4R(s, ss, d, ds, roi, k, mask, anchor);
        });
        CheckCellOrder<Ipp32f>(w, h, 4, pad, [&](const Ipp32f* s, int ss, Ipp32f* d, int ds, IppiSize roi, const float* k) {
            return ippiFilter_32f_C4R(s, ss, d, ds, roi, k, mask, anchor);
        });
    }
}

TEST(FiltersImaging, TheRulesExamples) {
    // (1, 0, 0) with anchor 1 takes the right-hand neighbour.
    const Ipp8u ramp[5] = {10, 20, 30, 40, 50};
    Ipp8u out[3] = {};
    const Ipp32s shift[3] = {1, 0, 0};
    // The source pointer is moved in by one so that the left neighbour exists. Pixel 0 then reads
    // ramp[2] = 30 and pixel 2 reads ramp[4] = 50, the last element.
    ASSERT_EQ(ippiFilterRow_8u_C1R(ramp + 1, 5, out, 3, {3, 1}, shift, 3, 1, 1), ippStsNoErr);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[2], 50);
    // (1, 2, 1) / 4 over 0, 1, 1 gives 1 and over 0, 1, 0 gives 0 (halves to even).
    const Ipp32s tent[3] = {1, 2, 1};
    const Ipp8u a[3] = {0, 1, 1}, b[3] = {0, 1, 0};
    Ipp8u r = kMark;
    // (0 + 2 + 1) / 4 = 0.75, which rounds to 1.
    ASSERT_EQ(ippiFilterRow_8u_C1R(a + 1, 3, &r, 1, {1, 1}, tent, 3, 1, 4), ippStsNoErr);
    EXPECT_EQ(r, 1);
    // A step of 1 stacks the three bytes as a column. The sum is 2 / 4 = 0.5, a tie that goes to
    // the even 0; r held 1 before, so the 0 must have been written.
    ASSERT_EQ(ippiFilterColumn_8u_C1R(b + 1, 1, &r, 1, {1, 1}, tent, 3, 1, 4), ippStsNoErr);
    EXPECT_EQ(r, 0);
    // A negative divisor and saturation at both ends.
    const Ipp8u hi[3] = {255, 255, 255};
    // 255 * 4 / -4 = -255, cut to 0; with divisor 1 below, 1020 is cut to 255.
    ASSERT_EQ(ippiFilterRow_8u_C1R(hi + 1, 3, &r, 1, {1, 1}, tent, 3, 1, -4), ippStsNoErr);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(ippiFilterRow_8u_C1R(hi + 1, 3, &r, 1, {1, 1}, tent, 3, 1, 1), ippStsNoErr);
    EXPECT_EQ(r, 255);
}

TEST(FiltersImaging, AC4FiltersStopAtTheLastPixelsChannelTwo) {
    // One byte into each pixel of ARGB rows whose buffer ends with the last pixel: every alpha byte
    // stays and nothing past the end is read or written (the sanitizer build sees that).
    const int width = 9, height = 3;
    // The rows have no padding, so the last byte of the source vector is channel 2 of the last
    // pixel once the pointer is shifted by one.
    std::vector<Ipp8u> src(size_t(width) * 4 * height), dst(src.size(), 7);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = Ipp8u(i * 37 + 11);
    const Ipp32s k[3] = {1, 2, 1};
    const int step = width * 4;
    // The shift by one byte makes the processed channels bytes 1 to 3 of a pixel, and channel 3
    // falls on the next pixel's first byte. The extra 4 starts the roi at pixel 1, and width - 2
    // pixels leave a neighbour on both sides, so the reads end on pixel 8, the last of the row.
    ASSERT_EQ(ippiFilterRow_8u_AC4R(src.data() + 4 + 1, step, dst.data() + 1, step, {width - 2, height}, k, 3, 1, 4), ippStsNoErr);
    // Starting at row 1 with a height of 1, the kernel reads rows 0 to 2. For the last pixel,
    // reading channel 3 of row 2 would go one byte past the vector.
    ASSERT_EQ(ippiFilterColumn_8u_AC4R(src.data() + step + 1, step, dst.data() + 1, step, {width, 1}, k, 3, 1, 4), ippStsNoErr);
    for (size_t i = 0; i < dst.size(); i += 4)
        ASSERT_EQ(dst[i], 7) << "alpha of pixel " << i / 4;
}

TEST(FiltersImaging, BadFilterArgumentsAnswerTheirErrorAndWriteNothing) {
    Picture<Ipp8u> s(6, 6, 4), d(3, 3, 4);
    const Ipp32s ik[3] = {1, 1, 1};
    const Ipp32f fk[9] = {};
    // The calls are wrapped in lambdas so that they run one at a time in the loop, with a check of
    // the destination after each. A valid anchor lies between 0 and the length less one, so 3 and
    // -1 fail for length 3. For a length of 0 the mask size error is expected, although no anchor
    // could be valid either. The step case gives 2 bytes to a row that needs 3.
    const struct {
        IppStatus expected;
        std::function<IppStatus()> call;
    } cases[] = {
        {ippStsDivisorErr, [&] { return ippiFilterRow_8u_C4R(s.at(1, 1), s.step, d.at(0, 0), d.step, {3, 3}, ik, 3, 1, 0); }},
        {ippStsAnchorErr, [&] { return ippiFilterRow_8u_C4R(s.at(1, 1), s.step, d.at(0, 0), d.step, {3, 3}, ik, 3, 3, 1); }},
        {ippStsAnchorErr, [&] { return ippiFilterColumn_8u_C1R(s.at(1, 1), s.step, d.at(0, 0), d.step, {3, 3}, ik, 3, -1, 1); }},
        {ippStsMaskSizeErr, [&] { return ippiFilterColumn_8u_C4R(s.at(1, 1), s.step, d.at(0, 0), d.step, {3, 3}, ik, 0, 0, 1); }},
        {ippStsNullPtrErr, [&] { return ippiFilterRow_8u_AC4R(s.at(1, 1), s.step, d.at(0, 0), d.step, {3, 3}, nullptr, 3, 1, 1); }},
        {ippStsNullPtrErr,
         [&] { return ippiFilter32f_8u_C4R(nullptr, s.step, d.at(0, 0), d.step, {3, 3}, fk, {3, 3}, {1, 1}); }},
        {ippStsSizeErr, [&] { return ippiFilter32f_8u_C4R(s.at(1, 1), s.step, d.at(0, 0), d.step, {0, 3}, fk, {3, 3}, {1, 1}); }},
        {ippStsStepErr, [&] { return ippiFilter32f_8u_C1R(s.at(1, 1), s.step, d.at(0, 0), 2, {3, 3}, fk, {3, 3}, {1, 1}); }},
        {ippStsAnchorErr, [&] { return ippiFilter32f_8u_C3R(s.at(1, 1), s.step, d.at(0, 0), d.step, {3, 3}, fk, {3, 3}, {1, 3}); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].call(), cases[i].expected) << "case " << i;
        // The empty rectangle makes this a check of the whole destination, which is shared by the
        // cases and never filled.
        EXPECT_TRUE(d.IntactOutside(0, 0, 0, 0)) << "case " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Replicated borders

TEST(FiltersImaging, ReplicatedBordersTakeTheNearestPicturePixelFromAnywhereInsideTheirDestination) {
    using Copy = IppStatus (*)(const Ipp8u*, int, IppiSize, Ipp8u*, int, IppiSize, int, int);
    const struct {
        Copy copy;
        int channels;
    } forms[] = {{ippiCopyReplicateBorder_8u_C1R, 1}, {ippiCopyReplicateBorder_8u_C3R, 3}, {ippiCopyReplicateBorder_8u_C4R, 4}};
    // Picture w x h from (sx, sy) of its own 9 x 7 destination (or from a separate picture when sx
    // is negative) to (left, top).
    const struct {
        // The inside cases move the picture in different directions: from (3, 4) up and left to
        // (1, 1), from (0, 0) down and right to (5, 4), by a single overlapping pixel from (4, 2)
        // to (3, 1), and not at all from (2, 2). A copy that overwrites picture pixels before
        // reading them gives wrong values in some of them.
        int w, h, sx, sy, left, top;
    } cases[] = {
        {4, 3, -1, -1, 2, 1}, {9, 7, -1, -1, 0, 0}, {1, 1, -1, -1, 4, 3},                         // separate source
        {5, 3, 2, 2, 2, 2},   {3, 2, 3, 4, 1, 1},   {3, 2, 0, 0, 5, 4}, {4, 4, 4, 2, 3, 1}, {4, 1, 1, 5, 0, 0},  // inside
    };
    for (const auto& form : forms)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << form.channels << " channels, case " << &c - cases);
            const int C = form.channels;
            Picture<Ipp8u> dst(9, 7, C), other(c.w, c.h, C);
            dst.Fill(3, 256);
            other.Fill(4, 256);
            const bool inside = c.sx >= 0;
            // A deep copy taken before the call, because in the inside cases the call overwrites
            // the pixels the expected values come from.
            const Picture<Ipp8u> before = inside ? dst : other;
            const int bx = inside ? c.sx : 0, by = inside ? c.sy : 0;
            const Ipp8u* from = inside ? dst.at(c.sx, c.sy) : other.at(0, 0);
            // The primitive takes the top border before the left one, the reverse of the table's
            // order.
            ASSERT_EQ(form.copy(from, inside ? dst.step : other.step, {c.w, c.h}, dst.at(0, 0), dst.step, {9, 7}, c.top, c.left),
                      ippStsNoErr);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x)
                    for (int ch = 0; ch < C; ++ch) {
                        // Clamping picks the nearest picture pixel. With w = 4 and left = 2,
                        // column 0 gives -2 and so picture column 0, while column 8 gives 6 and so
                        // column 3.
                        const int px = std::clamp(x - c.left, 0, c.w - 1), py = std::clamp(y - c.top, 0, c.h - 1);
                        ASSERT_EQ(*dst.at(x, y, ch), *before.at(bx + px, by + py, ch)) << x << "," << y;
                    }
            EXPECT_TRUE(dst.IntactOutside(0, 0, 9, 7));
        }
}

TEST(FiltersImaging, AReplicatedBorderThatDoesNotFitIsASizeError) {
    Picture<Ipp8u> src(4, 3, 4), dst(6, 5, 4);
    src.Fill(1, 256);
    // A 4 x 3 picture in a 6 x 5 destination leaves room for at most 2 above and 2 to the left.
    // Top 3 needs 3 + 3 = 6 rows here, and left 3 needs 7 columns in the next call. A negative
    // border and an empty picture follow.
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(src.at(0, 0), src.step, {4, 3}, dst.at(0, 0), dst.step, {6, 5}, 3, 1), ippStsSizeErr);
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(src.at(0, 0), src.step, {4, 3}, dst.at(0, 0), dst.step, {6, 5}, 0, 3), ippStsSizeErr);
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(src.at(0, 0), src.step, {4, 3}, dst.at(0, 0), dst.step, {6, 5}, -1, 0), ippStsSizeErr);
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C1R(src.at(0, 0), src.step, {0, 3}, dst.at(0, 0), dst.step, {6, 5}, 0, 0), ippStsSizeErr);
    EXPECT_TRUE(dst.IntactOutside(0, 0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Dilation

namespace {

using Mask = std::vector<Ipp8u>;

// These pointer types let one checker take the C1 and C4 forms alike. The leading int of InitFn is
// the picture width the state is made for.
template <class T>
using DilateFn = IppStatus (*)(const T*, int, T*, int, IppiSize, IppiBorderType, IppiMorphState*);
using InitFn = IppStatus (*)(int, const Ipp8u*, IppiSize, IppiPoint, IppiMorphState**);

// max over non-zero cells (i, j) of src(x + j - ax, y + i - ay), coordinates clamped to the roi.
template <class T>
void CheckDilation(InitFn init, DilateFn<T> dilate, int C, int W, int H, const Mask& mask, IppiSize ms, IppiPoint anchor,
                   bool inPlace) {
    Picture<T> src(W, H, C), dst(W, H, C);
    src.Fill(W * 31 + H, sizeof(T) == 1 ? 256 : 4096);
    // Kept because dilating in place destroys the input the expected maxima are taken from.
    const Picture<T> before = src;
    IppiMorphState* state = nullptr;
    ASSERT_EQ(init(W, mask.data(), ms, anchor, &state), ippStsNoErr);
    // In place, source and destination are the same buffer, and the separate dst stays unused.
    Picture<T>& out = inPlace ? src : dst;
    ASSERT_EQ(dilate(src.at(0, 0), src.step, out.at(0, 0), out.step, {W, H}, ippBorderRepl, state), ippStsNoErr);
    // Freed before the comparisons, since a failing ASSERT there returns from the function at
    // once.
    ASSERT_EQ(ippiMorphologyFree(state), ippStsNoErr);
    const bool empty = std::all_of(mask.begin(), mask.end(), [](Ipp8u m) { return m == 0; });
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < C; ++c) {
                T expected = *before.at(x, y, c);  // an empty mask copies
                // The maximum starts from the first covered cell and not from the pixel itself,
                // which need not lie under the mask.
                bool first = true;
                for (int i = 0; i < ms.height; ++i)
                    for (int j = 0; j < ms.width; ++j)
                        if (mask[i * ms.width + j]) {
                            // Clamping stands in for the replicated border: in a picture one pixel
                            // wide, a row of the mask reads the same sample in each of its cells.
                            const T v = *before.at(std::clamp(x + j - anchor.x, 0, W - 1), std::clamp(y + i - anchor.y, 0, H - 1), c);
                            expected = first ? v : std::max(expected, v);
                            first = false;
                        }
                ASSERT_TRUE(empty || !first);
                ASSERT_EQ(*out.at(x, y, c), expected) << x << "," << y << " channel " << c;
            }
    EXPECT_TRUE(out.IntactOutside(0, 0, W, H));
}

Mask RandomMask(std::mt19937& rng, IppiSize ms, int density) {
    Mask m(ms.width * ms.height);
    // Density is a percentage: 100 sets every cell and 0 leaves the mask empty. Set cells take
    // values from 1 to 255, so a primitive that looked for one particular value would fail.
    for (auto& v : m)
        v = Ipp8u(int(rng() % 100) < density ? 1 + rng() % 255 : 0);
    return m;
}

}  // namespace

TEST(FiltersImaging, DilationIsTheMaximumUnderTheMaskLaidOnThePicture) {
    // One generator with a fixed seed feeds the masks and anchors in turn, so adding or reordering
    // shapes changes those that come after.
    std::mt19937 rng(5);
    struct Shape {
        IppiSize size;
        int density;
    };
    // Holes and several runs per row, runs across power-of-two lengths, masks larger than the picture.
    const Shape shapes[] = {{{1, 1}, 100}, {{3, 1}, 100}, {{1, 4}, 100}, {{5, 3}, 70}, {{17, 4}, 85}, {{9, 9}, 40},
                            {{23, 2}, 100}, {{30, 12}, 60}, {{6, 5}, 0}};
    for (const Shape& shape : shapes)
        for (bool inPlace : {false, true}) {
            const Mask mask = RandomMask(rng, shape.size, shape.density);
            // The anchor may fall on any cell, including an edge or a hole, so the mask is often
            // off centre.
            const IppiPoint anchor{int(rng() % shape.size.width), int(rng() % shape.size.height)};
            // Besides an ordinary picture, a single column and a single row, where most masks
            // reach past both ends.
            for (auto [W, H] : {std::array<int, 2>{13, 7}, {1, 5}, {6, 1}}) {
                SCOPED_TRACE(testing::Message() << "mask " << shape.size.width << "x" << shape.size.height << " anchor "
                                                << anchor.x << "," << anchor.y << " picture " << W << "x" << H
                                                << (inPlace ? " in place" : ""));
                // Init and dilate must be of the same sample type and channel count, because the
                // state is tied to both.
                CheckDilation<Ipp8u>(ippiMorphologyInitAlloc_8u_C1R, ippiDilateBorderReplicate_8u_C1R, 1, W, H, mask, shape.size, anchor, inPlace);
                CheckDilation<Ipp8u>(ippiMorphologyInitAlloc_8u_C4R, ippiDilateBorderReplicate_8u_C4R, 4, W, H, mask, shape.size, anchor, inPlace);
                CheckDilation<Ipp32f>(ippiMorphologyInitAlloc_32f_C1R, ippiDilateBorderReplicate_32f_C1R, 1, W, H, mask, shape.size, anchor, inPlace);
                CheckDilation<Ipp32f>(ippiMorphologyInitAlloc_32f_C4R, ippiDilateBorderReplicate_32f_C4R, 4, W, H, mask, shape.size, anchor, inPlace);
            }
        }
}

TEST(FiltersImaging, DilationMaskIsNotReflected) {
    // Mask (1, 1, 0) anchored at 0: each pixel takes the larger of itself and its right neighbour.
    const Ipp8u mask[3] = {1, 1, 0};
    Ipp8u row[4] = {1, 9, 2, 3}, out[4] = {};
    IppiMorphState* state = nullptr;
    ASSERT_EQ(ippiMorphologyInitAlloc_8u_C1R(4, mask, {3, 1}, {0, 0}, &state), ippStsNoErr);
    // The pixels give max(1, 9), max(9, 2), max(2, 3) and, with the edge repeated, max(3, 3). A
    // reflected mask would look left instead and give 1, 9, 9, 3.
    ASSERT_EQ(ippiDilateBorderReplicate_8u_C1R(row, 4, out, 4, {4, 1}, ippBorderRepl, state), ippStsNoErr);
    ippiMorphologyFree(state);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{9, 9, 3, 3}));
}

TEST(FiltersImaging, BadMorphologyArgumentsAnswerTheirError) {
    const Ipp8u mask[4] = {1, 1, 1, 1};
    // Starts as a non-null value that is never dereferenced, so the null check after the first
    // failing call shows that init itself cleared the pointer.
    IppiMorphState* state = reinterpret_cast<IppiMorphState*>(&state);
    EXPECT_EQ(ippiMorphologyInitAlloc_8u_C4R(8, mask, {2, 2}, {2, 0}, &state), ippStsAnchorErr);
    EXPECT_EQ(state, nullptr);  // cleared on failure
    EXPECT_EQ(ippiMorphologyInitAlloc_8u_C4R(8, mask, {0, 2}, {0, 0}, &state), ippStsMaskSizeErr);
    EXPECT_EQ(ippiMorphologyInitAlloc_8u_C4R(0, mask, {2, 2}, {0, 0}, &state), ippStsSizeErr);
    EXPECT_EQ(ippiMorphologyInitAlloc_8u_C4R(8, nullptr, {2, 2}, {0, 0}, &state), ippStsNullPtrErr);
    EXPECT_EQ(ippiMorphologyFree(nullptr), ippStsNullPtrErr);

    // From here on the state is valid, made for 8-bit, four channels and a width of 8; each call
    // below breaks one condition of its use.
    ASSERT_EQ(ippiMorphologyInitAlloc_8u_C4R(8, mask, {2, 2}, {1, 1}, &state), ippStsNoErr);
    Picture<Ipp8u> p(9, 2, 4);
    Picture<Ipp32f> f(8, 2, 4);
    // The picture is 9 pixels wide and the state was made for 8.
    EXPECT_EQ(ippiDilateBorderReplicate_8u_C4R(p.at(0, 0), p.step, p.at(0, 0), p.step, {9, 2}, ippBorderRepl, state), ippStsSizeErr);
    EXPECT_EQ(ippiDilateBorderReplicate_8u_C4R(p.at(0, 0), p.step, p.at(0, 0), p.step, {8, 2}, IppiBorderType(0), state), ippStsBorderErr);
    // The same state with another channel count, and then another sample type, is a context
    // mismatch.
    EXPECT_EQ(ippiDilateBorderReplicate_8u_C1R(p.at(0, 0), p.step, p.at(0, 0), p.step, {8, 2}, ippBorderRepl, state),
              ippStsContextMatchErr);
    EXPECT_EQ(ippiDilateBorderReplicate_32f_C4R(f.at(0, 0), f.step, f.at(0, 0), f.step, {8, 2}, ippBorderRepl, state),
              ippStsContextMatchErr);
    EXPECT_EQ(ippiDilateBorderReplicate_8u_C4R(p.at(0, 0), p.step, p.at(0, 0), p.step, {8, 2}, ippBorderRepl, nullptr), ippStsNullPtrErr);
    // The 8-bit calls name p as both source and destination and p was never filled, so intact
    // markers mean that none of them wrote.
    EXPECT_TRUE(p.IntactOutside(0, 0, 0, 0));
    ippiMorphologyFree(state);
}
