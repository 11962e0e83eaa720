// Water Color on Mesa: the capability answer, the median's window from the region, the read-back
// of the median step and what a refused read-back or upload leaves, and the mix with the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EffectGLTest.h"
#include "effects/WaterColor.h"
#include "gpu/CommonShaders.h"

namespace {

class WaterColorGL : public gltest::EffectRenderTest<CWaterColor> {
protected:
    // A render that must succeed; the destination's texels. readBacks counts its read-backs.
    std::vector<unsigned char> Render(const std::vector<unsigned char>& pixels, int width, int height, bool fields) {
        const int before = hostGL->ReadBackRequests();
        std::vector<unsigned char> out = RenderGPU(pixels, width, height, false, nullptr, 0, fields);
        readBacks = hostGL->ReadBackRequests() - before - 1;  // the last is the test's own, of the destination
        return out;
    }

    int readBacks = 0;
};

// Black with white bars `widths` wide (vertical bars, or horizontal ones when `across`), each far
// enough from the next that a window never sees two.
std::vector<unsigned char> Bars(int width, int height, const std::vector<int>& widths, int gap, bool across) {
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int at = across ? y : x;
            bool white = false;
            int start = gap;
            for (int w : widths) {
                white = white || (at >= start && at < start + w);
                start += w + gap;
            }
            unsigned char* px = &p[(static_cast<size_t>(y) * width + x) * 4];
            px[0] = px[1] = px[2] = white ? 255 : 0;
            px[3] = 255;
        }
    return p;
}

// Whether the middle of bar `k` is still bright in the output.
bool BarSurvives(const std::vector<unsigned char>& out, int width, const std::vector<int>& widths, int gap, int k,
                 bool across, int height) {
    int start = gap;
    for (int i = 0; i < k; ++i)
        start += widths[i] + gap;
    const int middle = start + widths[k] / 2;
    const int x = across ? width / 2 : middle, y = across ? middle : height / 2;
    return out[(static_cast<size_t>(y) * width + x) * 4 + 1] > 128;
}

TEST_F(WaterColorGL, TheMedianWindowFollowsTheRegionHeight) {
    // A bar survives a median of radius r when it is more than r wide. Each case's bars lie one
    // each side of its radius; the source textures are padded, so a window taken from the
    // allocated height would be larger.
    hostGL->SetTexturePadding(0, 3, 0, 120);
    video.SetFloat(5, 1);
    struct Case {
        const char* what;
        int height;
        bool fields;
        bool across;  // horizontal bars: the vertical radius
        int radius;
    } cases[] = {
        {"480 rows, across", 480, false, false, 12},
        {"a field of 540 rows, across", 540, true, false, 27},
        {"a field of 540 rows, down", 540, true, true, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> widths = {c.radius + 1, c.radius};
        const int gap = 2 * c.radius + 4;
        const int width = c.across ? 16 : 3 * gap + 2 * c.radius + 2;
        const std::vector<unsigned char> out =
            Render(Bars(width, c.height, widths, gap, c.across), width, c.height, c.fields);
        EXPECT_TRUE(BarSurvives(out, width, widths, gap, 0, c.across, c.height)) << "the window is too wide";
        EXPECT_FALSE(BarSurvives(out, width, widths, gap, 1, c.across, c.height)) << "the window is too narrow";
        EXPECT_EQ(readBacks, 1);
    }
    hostGL->SetTexturePadding(0, 0, 0, 0);
}

TEST_F(WaterColorGL, ASmallRegionAtTheSmallestBrushReadsNothingBack) {
    video.SetFloat(4, 0);
    const std::vector<unsigned char> pattern = gltest::Pattern(12, 239, 4);
    Render(pattern, 12, 239, false);
    EXPECT_EQ(readBacks, 0);
    Render(pattern, 12, 240, false);
    EXPECT_EQ(readBacks, 1);
}

TEST_F(WaterColorGL, ARefusedReadBackOrUploadLeavesTheDestinationAlone) {
    const int width = 10, height = 240;  // radius 6 at the default brush
    const std::vector<unsigned char> pattern = gltest::Pattern(width, height, 4);
    struct Case {
        const char* what;
        int readBack;  // the read-back refused, 0 none
        int texture;   // the texture refused, counted from the render's first; 0 none
    } cases[] = {
        {"the read-back", 1, 0},
        {"T1 made again from the median's picture", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostGL->FailReadBack(c.readBack);
        hostGL->FailTexture(c.texture ? c.texture + 2 : 0);  // after the test's source and destination
        bool ok = true;
        const std::vector<unsigned char> out = RenderGPU(pattern, width, height, false, &ok, 0x5A);
        hostGL->FailTexture(0);
        hostGL->FailReadBack(0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, std::vector<unsigned char>(pattern.size(), 0x5A));
    }
}

TEST_F(WaterColorGL, BlendZeroGivesTheSourceAndBlendOneKeepsItsAlpha) {
    const int width = 14, height = 250;
    const std::vector<unsigned char> pattern = gltest::Pattern(width, height, 4);
    video.SetFloat(5, 0);
    EXPECT_EQ(Render(pattern, width, height, false), pattern);
    video.SetFloat(5, 1);
    const std::vector<unsigned char> painted = Render(pattern, width, height, false);
    int changed = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (i % 4 == 3)
            ASSERT_EQ(painted[i], pattern[i]) << "alpha of texel " << i / 4;
        else
            changed += painted[i] != pattern[i];
    }
    EXPECT_GT(changed, static_cast<int>(pattern.size() / 2));
}

TEST_F(WaterColorGL, CapabilitiesAnswerForEveryOperationTheRenderUses) {
    // No program of its own: the probe alone decides the supported flag.
    ExpectCapabilities({
        {"nothing refused", nullptr, true, 1},
        {"the colour twist", CommonShaders::ssColorTwist_CTwist.pData, false, 1},
        {"the GPU median", CommonShaders::ssMedian_FMedian.pData, false, 1},
        {"the sharpen", CommonShaders::ssFilter3x3_Filter.pData, false, 1},
        {"the mix", CommonShaders::ssMix_FMix.pData, false, 1},
        {"the final copy", GPUHelper::_s_czFragmentCopyWithConvert, false, 1},
    });
}

}  // namespace
