// Colored Pencil on the processor: the shading table, the neighbourhood each pixel is compared
// with, and what the parameters give.
#include <gtest/gtest.h>

#include <vector>

#include "core/Stylix.h"
#include "effects/ColoredPencil.h"
#include "host/VideoHost.h"

namespace {

TEST(ColoredPencilTable, EntriesAreTheFormulasTruncatedValues) {
    struct Case {
        const char* what;
        float shade;
        int i, j, entry;
    } cases[] = {
        {"the darkening step at 100", 1, 100, 10, 206},
        {"just below it", 1, 99, 10, 216},
        {"flat black at Fill 1", 0.3f + 0.7f * (1 - 1.0f), 0, 0, 76},
        {"flat areas turn white at Fill 0", 1, 37, 0, 255},
        // Whole numbers that single precision (110) and plain doubles (104) miss.
        {"252 / (7 / 3) + 3", 1, 3, 8, 111},
        {"240 / (8 / 3) + 15", 1, 15, 20, 105},
        {"large differences clamp to 0", 1, 255, 255, 0},
        {"two steps from 200", 1, 200, 10, 224},
        {"one step below 200", 1, 199, 10, 234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CColoredPencil::BuildShadingTable(c.shade)->v[c.i][c.j], c.entry);
    }
}

TEST(ColoredPencilTable, ColumnZeroKeepsLightShadingAtEveryFill) {
    for (float shade : {0.3f, 0.454f, 1.0f}) {
        SCOPED_TRACE(shade);
        const auto table = CColoredPencil::BuildShadingTable(shade);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(table->v[i][0], static_cast<int>(i + static_cast<double>(shade) * (255 - i) + 1e-9)) << i;
            for (int j = 1; j < 256; ++j)
                ASSERT_LE(table->v[i][j], table->v[i][j - 1]) << "a larger difference lightened " << i << ", " << j;
        }
    }
}

// A width x height BGRA frame of one value, with column `bright` (if any) at 200; alpha 9.
struct Picture {
    std::vector<unsigned char> bytes;
    CFrame frame;
    Picture(int width, int height, unsigned char value, int bright = -1, int brightRow = -1)
        : bytes(static_cast<size_t>(width) * height * 4) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    bytes[(static_cast<size_t>(y) * width + x) * 4 + c] =
                        c == 3 ? 9 : (x == bright || y == brightRow ? 200 : value);
        frame.Init(bytes.data(), width, height, width * 4, 4, kPixelFormatBGRA8, false);
    }
    int At(int x, int y, int c) const { return bytes[(static_cast<size_t>(y) * frame.m_nWidth + x) * 4 + c]; }
};

// Q redrawn from its own bordered copy, as the render does it.
void ShadeInPlace(Picture& q, float shade) {
    CFrame C;
    ASSERT_TRUE(Stylix::CFillBorder().Process(q.frame, C, 1, 1, nullptr));
    ASSERT_TRUE(CColoredPencil::Shade(C, q.frame, *CColoredPencil::BuildShadingTable(shade)));
}

TEST(ColoredPencilShade, EdgesCompareWithThemselves) {
    // A flat picture has no difference anywhere, the first and last rows and columns included: a
    // border that were not the edge repeated would darken them.
    Picture q(6, 5, 100);
    ShadeInPlace(q, 0.3f);
    const int flat = CColoredPencil::BuildShadingTable(0.3f)->v[100][0];
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(q.At(x, y, c), flat) << x << "," << y;
            ASSERT_EQ(q.At(x, y, 3), 9) << "alpha at " << x << "," << y;
        }
}

TEST(ColoredPencilShade, ABrightColumnDarkensThePixelToItsRightOnly) {
    Picture q(7, 4, 50, 3);
    ShadeInPlace(q, 1);
    const auto table = CColoredPencil::BuildShadingTable(1);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(q.At(2, y, 1), table->v[50][0]) << "the column to the right is looked at, row " << y;
        EXPECT_EQ(q.At(3, y, 1), table->v[200][150]) << "row " << y;
        EXPECT_EQ(q.At(4, y, 1), table->v[50][150]) << "row " << y;
        EXPECT_EQ(q.At(5, y, 1), table->v[50][0]) << "row " << y;
    }
}

TEST(ColoredPencilShade, ABrightRowDarkensTheRowsAboveAndBelow) {
    Picture q(5, 6, 50, -1, 0);  // the first row bright
    ShadeInPlace(q, 1);
    const auto table = CColoredPencil::BuildShadingTable(1);
    EXPECT_EQ(q.At(2, 0, 0), table->v[200][150]);
    EXPECT_EQ(q.At(2, 1, 0), table->v[50][150]);
    EXPECT_EQ(q.At(2, 2, 0), table->v[50][0]);
}

TEST(ColoredPencilShade, RefusesFramesItCannotRead) {
    Picture q(4, 4, 10);
    CFrame gray, empty;
    std::vector<unsigned char> one(16);
    ASSERT_TRUE(gray.Init(one.data(), 4, 4, 4, 1, kPixelFormatGray8, false));
    const auto table = CColoredPencil::BuildShadingTable(1);
    EXPECT_FALSE(CColoredPencil::Shade(gray, q.frame, *table));
    EXPECT_FALSE(CColoredPencil::Shade(empty, q.frame, *table));
}

TEST(ColoredPencilSettings, DerivedValues) {
    CColoredPencil effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetFloat(5, 1);     // Fill
    video.SetFloat(4, 0.5f);  // Details
    const CColoredPencil::Settings s = CColoredPencil::ReadSettings(&video);
    EXPECT_FLOAT_EQ(s.fShade, 0.3f);
    EXPECT_FLOAT_EQ(s.fDetail, 0.425f);
    EXPECT_FLOAT_EQ(s.fContrast, (0.5f + 0.5f * 0.735f) * (0.5f + 0.5f * 0.735f));
    EXPECT_FLOAT_EQ(s.fBrightness, (0.3f - 0.13f * 0.735f) + (0.4f - 0.27f * 0.735f) * 0.505f);
    EXPECT_FLOAT_EQ(s.fSaturation, 0.5f);
    EXPECT_FLOAT_EQ(s.fHue, 0.5f);
}

TEST(ColoredPencilRender, AFlatPictureAtFillZeroTurnsWhite) {
    // The table makes the flat gray white; the default twist then takes it a little way down.
    Picture src(12, 10, 120), dst(12, 10, 0);
    FrameParams s = src.frame.GetFrameParams(), d = dst.frame.GetFrameParams();
    CColoredPencil effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetFloat(5, 0);
    ASSERT_TRUE(effect.Render(&video, &s, nullptr, &d, nullptr));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            ASSERT_GT(dst.At(x, y, 0), 220) << x << "," << y;
            ASSERT_EQ(dst.At(x, y, 3), 9);
        }
}

TEST(ColoredPencilRender, ARefusedSmoothingOrBorderedFrameFails) {
    // The smoothing's own frame is the render's first allocation, the bordered copy C the next.
    Picture src(16, 12, 120, 5), dst(16, 12, 0);
    FrameParams s = src.frame.GetFrameParams(), d = dst.frame.GetFrameParams();
    CColoredPencil effect;
    host::CountingAllocator allocator;
    host::VideoHost video;
    video.SetAllocator(&allocator);
    video.LoadDefaults(&effect);
    ASSERT_TRUE(effect.Render(&video, &s, nullptr, &d, nullptr));
    const int needed = allocator.Allocations();
    ASSERT_GE(needed, 2);
    for (int k = 1; k <= needed; ++k) {
        SCOPED_TRACE(k);
        allocator.FailAllocation(k);
        EXPECT_FALSE(effect.Render(&video, &s, nullptr, &d, nullptr));
        allocator.FailAllocation(0);
        EXPECT_EQ(allocator.LivePictures(), 0);
    }
}

}  // namespace
