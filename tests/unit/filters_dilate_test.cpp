// The elliptical dilation: its mask, a bright pixel grown into the mask's shape, and what it refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/Processors.h"
#include "processors_fixture.h"

using namespace Processors;
using easeltest::Pixel;
using easeltest::TestFrame;

namespace {

constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F,
                      F4 = kPixelFormatARGB32F, F6 = kPixelFormatGray8, F7 = kPixelFormatGray32F;

std::vector<unsigned char> MaskOf(int w, int h) {
    std::vector<unsigned char> m(size_t(w) * h);
    CDilateEllipse::FillMask(m.data(), w, h);
    return m;
}

std::string Rows(const std::vector<unsigned char>& m, int w) {
    std::string s;
    for (size_t i = 0; i < m.size(); ++i)
        s += (m[i] ? '#' : '.') + std::string(i % w == size_t(w - 1) ? "/" : "");
    return s;
}

}  // namespace

TEST(DilateEllipse, MaskIsTheInscribedEllipse) {
    EXPECT_EQ(Rows(MaskOf(5, 3), 5), "..#../#####/..#../");  // radii 2 and 1
    EXPECT_EQ(Rows(MaskOf(1, 1), 1), "./");                  // radii 0: empty
    EXPECT_EQ(Rows(MaskOf(5, 1), 5), "...../");
    EXPECT_EQ(Rows(MaskOf(4, 4), 4), "..#./.###/####/.###/");  // about (2, 2), cut by the mask's edge
    EXPECT_EQ(Rows(MaskOf(7, 5), 7), "...#.../.#####./#######/.#####./...#.../");
    // The halo size: symmetric about its centre, every row a single run.
    const int w = 217, h = 108;
    auto big = MaskOf(w, h);
    for (int i = 1; i < h; ++i)
        for (int j = 0; j < w; ++j)
            ASSERT_EQ(big[i * w + j], big[(h - i) * w + j]) << i << "," << j;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            ASSERT_EQ(big[i * w + j], big[i * w + (w - 1 - j)]) << i << "," << j;
}

TEST(DilateEllipse, OneBrightPixelGrowsIntoTheMasksShape) {
    // Pixel (x, y) takes the maximum of (x + j - rx, y + i - ry) over the mask's cells, so the bright
    // pixel at (px, py) shows wherever (px - j + rx, py - i + ry) is a cell: the mask turned about its
    // centre (the same shape for odd sizes).
    for (PixelFormat format : {F0, F1, F3, F4, F6, F7})
        for (auto [mw, mh] : {std::array<int, 2>{5, 3}, {7, 5}, {4, 4}, {6, 3}}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " mask " << mw << "x" << mh);
            TestFrame src(15, 11, format), dst(15, 11, format);
            const double bright = src.IsFloat() ? 0.75 : 200;
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 15; ++x)
                    src.Set(x, y, {0, 0, 0, 0});
            const int px = 7, py = 5;
            src.Set(px, py, {bright, bright, bright, bright});
            ASSERT_TRUE(CDilateEllipse().Process(&src.frame, &dst.frame, mw, mh, nullptr));
            const auto mask = MaskOf(mw, mh);
            const int rx = mw / 2, ry = mh / 2;
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 15; ++x) {
                    const int j = px - x + rx, i = py - y + ry;
                    const bool lit = i >= 0 && i < mh && j >= 0 && j < mw && mask[i * mw + j];
                    for (int c = 0; c < dst.Channels(); ++c)
                        ASSERT_EQ(dst.Get(x, y, c), lit ? bright : 0) << x << "," << y;
                }
        }
}

TEST(DilateEllipse, EdgesReplicateAndUniformPicturesStayUniform) {
    TestFrame src(9, 6, F0), dst(9, 6, F0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            src.Set(x, y, {double(x * 20), 5, 5, 5});
    ASSERT_TRUE(CDilateEllipse().Process(&src.frame, &dst.frame, 7, 3, nullptr));
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(dst.Get(x, 2, 0), std::min(x + 3, 8) * 20) << x;  // beyond the right edge: column 8

    for (PixelFormat format : {F0, F3, F6, F7}) {
        TestFrame flat(20, 12, format), out(20, 12, format);
        const double v = flat.IsFloat() ? 0.4 : 90;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                flat.Set(x, y, {v, v, v, v});
        ASSERT_TRUE(CDilateEllipse().Process(&flat.frame, &out.frame, 31, 17, nullptr));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(out.Get(x, y), flat.Get(x, y)) << "format " << format;
    }
}

TEST(DilateEllipse, MasksWithoutCellsCopyAndInPlaceEqualsOutOfPlace) {
    TestFrame src(13, 9, F0), copy(13, 9, F0);
    src.FillPattern(6);
    for (auto [mw, mh] : {std::array<int, 2>{1, 1}, {9, 1}, {1, 6}}) {
        ASSERT_TRUE(CDilateEllipse().Process(&src.frame, &copy.frame, mw, mh, nullptr));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(copy.Get(x, y), src.Get(x, y)) << mw << "x" << mh;
    }
    TestFrame out(13, 9, F0);
    ASSERT_TRUE(CDilateEllipse().Process(&src.frame, &out.frame, 9, 5, nullptr));
    ASSERT_TRUE(CDilateEllipse().Process(&src.frame, &src.frame, 9, 5, nullptr));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(src.Get(x, y), out.Get(x, y)) << x << "," << y;
}

TEST(DilateEllipse, WorksOverTheOverlapAndRefusesNonPositiveSizesAndMixedKinds) {
    // A destination smaller than the source: only the overlap is written, as the whole picture.
    TestFrame src(12, 10, F0), dst(7, 5, F0);
    src.FillPattern(3);
    ASSERT_TRUE(CDilateEllipse().Process(&src.frame, &dst.frame, 5, 3, nullptr));
    EXPECT_TRUE(dst.IntactOutside(7, 5));
    EXPECT_EQ(dst.Get(6, 4, 1), std::max({src.Get(6, 4, 1), src.Get(5, 4, 1), src.Get(4, 4, 1), src.Get(6, 3, 1)}));

    const struct {
        PixelFormat s, d;
        int w, h;
    } refused[] = {{F0, F0, 0, 3}, {F0, F0, 3, 0}, {F3, F3, -5, 5}, {F0, F7, 3, 3}, {F3, F0, 3, 3}, {F6, F0, 3, 3}};
    for (const auto& c : refused) {
        TestFrame a(8, 8, c.s), b(8, 8, c.d);
        a.FillPattern(1);
        EXPECT_FALSE(CDilateEllipse().Process(&a.frame, &b.frame, c.w, c.h, nullptr)) << c.s << " " << c.d << " " << c.w << "x" << c.h;
        EXPECT_TRUE(b.Intact());
    }
}
