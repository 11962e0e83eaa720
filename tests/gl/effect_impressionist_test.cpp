// Impressionist on Mesa: the capability answer and the flags it needs, and GPU renders against the
// processor's at the sizes where the records and the colour table reach their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "EffectGLTest.h"
#include "GLTestSupport.h"
#include "effects/EffectShaderStages.h"
#include "effects/Impressionist.h"

namespace {

using ImpressionistGL = gltest::EffectRenderTest<CImpressionist>;

struct Difference {
    double mean = 0;
    int max = 0;
};

Difference Compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    Difference d;
    if (a.size() != b.size() || a.empty())
        return {1e9, 255};
    for (size_t i = 0; i < a.size(); ++i) {
        const int e = std::abs(a[i] - b[i]);
        d.mean += e;
        d.max = std::max(d.max, e);
    }
    d.mean /= static_cast<double>(a.size());
    return d;
}

// Smooth gradients, so a stroke edge a pixel off changes a colour by little.
std::vector<unsigned char> Gradient(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(40 + 150 * x / std::max(width - 1, 1));
            p[1] = static_cast<unsigned char>(200 - 120 * y / std::max(height - 1, 1));
            p[2] = static_cast<unsigned char>((x * 3 + y * 5) % 200 + 20);
            p[3] = static_cast<unsigned char>(100 + (x + y) % 100);
        }
    return pixels;
}

TEST_F(ImpressionistGL, CapabilitiesNeedGeometryAndInstancedDrawing) {
    ExpectCapabilities({
        {"everything there", nullptr, true, 1},
        {"no geometry programs", nullptr, false, -1, kEXT_geometry_shader4},
        {"no instanced drawing", nullptr, false, -1, kARB_draw_instanced},
        {"the colour program refused", EffectShaders::_ssImpressionist_AverageF.pData, true, 0},
        {"the stroke program refused", EffectShaders::_ssImpressionist_Geometry.pData, false, 1},
        {"the compose program refused", EffectShaders::_ssImpressionist_Colorize.pData, false, 1},
    });
}

TEST_F(ImpressionistGL, SmallAndEdgeSizesFollowTheProcessor) {
    struct Case {
        const char* what;
        int width, height;
        float smoothing;
        double meanWithin;
        int maxWithin;
    } cases[] = {
        // Under ten pixels there is no stroke: no buffer, nothing drawn, the source twisted and mixed.
        {"3 x 3, no strokes", 3, 3, 0.5f, 0.5, 1},
        // A size of 1 makes the records' reciprocal 1 (measured: mean 0.47, largest 1).
        {"one column", 1, 40, 0, 1.0, 2},
        {"one row", 40, 1, 0, 1.0, 2},
        // Stroke edges a pixel off the walk meet the picture's sharp steps in red (measured: mean
        // 1.04 with and without smoothing).
        {"no smoothing", 48, 36, 0, 1.5, 255},
        {"smoothing", 48, 36, 0.5f, 1.5, 255},
    };
    video.SetFloat(4, 1);  // strokes long enough to reach the edges of these pictures
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video.SetFloat(7, c.smoothing);
        const std::vector<unsigned char> pixels = Gradient(c.width, c.height);
        const std::vector<unsigned char> gpu = RenderGPU(pixels, c.width, c.height);
        ASSERT_FALSE(gpu.empty()) << "the GPU render failed";
        const Difference d = Compare(gpu, RenderCPU(pixels, c.width, c.height));
        EXPECT_LE(d.mean, c.meanWithin) << "largest " << d.max;
        EXPECT_LE(d.max, c.maxWithin) << "mean " << d.mean;
    }
}

TEST_F(ImpressionistGL, AFlippedSourcePutsTheStrokesWhereTheProcessorDoes) {
    const int width = 48, height = 36;
    video.SetFloat(4, 1);
    video.SetFloat(7, 0);
    video.SetFloat(11, 1);
    const std::vector<unsigned char> pixels = Gradient(width, height);
    // The flipped texture holds the picture's rows bottom first: the picture is `pixels` upside down.
    std::vector<unsigned char> upsideDown(pixels.size());
    const size_t row = width * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[(height - 1 - y) * row], row, &upsideDown[y * row]);
    const std::vector<unsigned char> gpu = RenderGPU(pixels, width, height, true);
    ASSERT_FALSE(gpu.empty());
    // The final copy turns the result round for the upright destination. Measured: mean 0.96; with
    // the strokes left unmirrored, 5.4.
    const Difference flipped = Compare(gpu, RenderCPU(upsideDown, width, height));
    EXPECT_LE(flipped.mean, 2.0) << "largest " << flipped.max;
}

TEST_F(ImpressionistGL, TextureMarginsChangeNothing) {
    const int width = 40, height = 30;
    video.SetFloat(4, 1);
    video.SetFloat(7, 0);
    const std::vector<unsigned char> pixels = Gradient(width, height);
    const std::vector<unsigned char> plain = RenderGPU(pixels, width, height);
    hostGL->SetTexturePadding(3, 5, 2, 4);
    const std::vector<unsigned char> padded = RenderGPU(pixels, width, height);
    hostGL->SetTexturePadding(0, 0, 0, 0);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(padded, plain);
}

TEST_F(ImpressionistGL, OnlySmoothingReadsThePictureBackAndARefusedReadBackFails) {
    const int width = 24, height = 18;
    const std::vector<unsigned char> pixels = Gradient(width, height);
    const auto readBacks = [&](float smoothing) {
        video.SetFloat(7, smoothing);
        const int before = hostGL->ReadBackRequests();
        RenderGPU(pixels, width, height);  // and one read of the destination
        return hostGL->ReadBackRequests() - before;
    };
    EXPECT_EQ(readBacks(0.5f) - readBacks(0), 1);

    video.SetFloat(7, 0.5f);
    TextureParams source = MakeTexture(kPixelFormatBGRA8, width, height, pixels.data());
    TextureParams destination = MakeTexture(kPixelFormatBGRA8, width, height);
    const std::vector<unsigned char> before = Read(destination);
    hostGL->FailReadBack(1);
    RenderInfo info{};
    info.nFieldMode = 3;
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, &video, context, &source, nullptr, &destination, &info));
    hostGL->FailReadBack(0);
    EXPECT_EQ(Read(destination), before) << "a failed render wrote the destination";
    hostGL->FreeTexture(&source, true);
    hostGL->FreeTexture(&destination, true);
    EXPECT_EQ(hostGL->LiveTextures(), 0);
    EXPECT_EQ(hostGL->LiveBuffers(), 0);
}

}  // namespace
