// Mosaic on Mesa: the capability answer, tiles that cover the picture, swapped sources, outlines,
// and the noise texture the host keeps between renders.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GLTestSupport.h"
#include "core/Random.h"
#include "effects/EffectShaderStages.h"
#include "effects/Mosaic.h"
#include "gpu/CommonShaders.h"

namespace {

// Noise() looks the texture up under this name and at 512 x 256, so both must match what the
// effect's render asks the host for; otherwise the lookup makes a new texture and reports it as
// created.
const char kNoise[] = "RND_NOISE_512x256";

class MosaicGL : public gltest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this one has to
        // stop by itself before it uses a half-prepared fixture.
        if (HasFatalFailure())
            return;
        video.LoadDefaults(&effect);
    }

    // A host that holds no named texture yet.
    void FreshHost() {
        // The assignment below destroys the old host, so the video lets go of it first and never
        // holds a pointer to a dead one. The new host is then linked in both directions.
        video.SetVideoHostGL(nullptr);
        hostGL = std::make_unique<host::VideoHostGL>(context);
        video.SetVideoHostGL(hostGL.get());
        hostGL->SetVideoHost(&video);
    }

    std::vector<unsigned char> Render(const std::vector<unsigned char>& pixels, int width, int height,
                                      PixelFormat format = kPixelFormatBGRA8, bool expected = true) {
        std::vector<unsigned char> out = RenderEffect(effect, pixels.data(), width, height, format, false, expected);
        // Checked here so that it holds after each render of these tests, the refused one
        // included.
        EXPECT_EQ(hostGL->LiveBuffers(), 0);
        return out;
    }

    // The texels of the noise texture the host holds.
    std::vector<unsigned char> Noise() {
        TextureParams noise;
        // Starts as true, so the false expected below can only come from the host having found the
        // name.
        bool created = true;
        EXPECT_TRUE(hostGL->CreateTexture(context, &noise, kNoise, 512, 256, kPixelFormatBGRA8, nullptr, 0, &created));
        EXPECT_FALSE(created) << "the host did not hold the noise";
        std::vector<unsigned char> out = Read(noise);
        hostGL->FreeTexture(&noise, true);
        return out;
    }

    static std::vector<unsigned char> Flat(int width, int height, const unsigned char texel[4]) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = texel[i % 4];
        return pixels;
    }

    CStainedGlass effect;
};

TEST_F(MosaicGL, CapabilitiesNeedInstancedDrawingGeometryStagesAndBothPrograms) {
    // The answer and the supported flag are separate results: a refused segment tree clears the
    // flag yet still answers true, while a refused outline or fill fails both. Missing instanced
    // drawing expects -1 where missing geometry stages expect 0, so the two extension cases are
    // not interchangeable.
    ExpectCapabilities(effect, {
        {"everything there", nullptr, true, 1},
        {"no instanced drawing", nullptr, false, -1, kARB_draw_instanced},
        {"no geometry stages", nullptr, false, 0, kEXT_geometry_shader4},
        {"the outline refused", EffectShaders::_ssMosaic_Outline.pData, false, 0},
        {"the fill refused", EffectShaders::_ssMosaic_Fill.pData, false, 0},
        {"the segment tree refused", CommonShaders::ssScan_Block.pData, true, 0},
    });
}

TEST_F(MosaicGL, TilesCoverAFlatPictureInItsOwnColour) {
    // No pixel keeps the white the picture starts from, in either channel order.
    struct Case {
        const char* what;
        PixelFormat format;
        unsigned char texel[4];  // in memory order
        int expected[4];
        int sizeSlider;  // Size x 100
    } cases[] = {
        {"grey", kPixelFormatBGRA8, {120, 130, 140, 77}, {120, 130, 140, 77}, 50},
        {"grey, smallest tiles", kPixelFormatBGRA8, {120, 130, 140, 77}, {120, 130, 140, 77}, 0},
        {"red, swapped", kPixelFormatARGB8, {200, 255, 0, 0}, {200, 255, 0, 0}, 50},  // A R G B
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The slider is kept as a whole percentage: 50 becomes 0.5, and 0 is the bottom of the
        // range.
        video.SetFloat(0, c.sizeSlider / 100.0f);
        const std::vector<unsigned char> out = Render(Flat(97, 61, c.texel), 97, 61, c.format);
        // One level is left for rounding. An uncovered white pixel would show 255 where grey
        // expects 120, and in the red case it would show in the two channels that expect 0.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], c.expected[i % 4], 1) << "pixel " << i / 4 << " channel " << i % 4;
    }
}

TEST_F(MosaicGL, BordersDrawDarkOutlinesBetweenTheTiles) {
    const unsigned char grey[4] = {160, 160, 160, 255};
    video.SetCheck(2, true);
    const std::vector<unsigned char> out = Render(Flat(120, 80, grey), 120, 80);
    int dark = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
        // Offset 1 is green in BGRA. The picture is 160 throughout and outlines may only darken
        // it, so 161 allows one level of rounding.
        ASSERT_LE(out[i + 1], 161);
        dark += out[i + 1] < 80;
    }
    EXPECT_GT(dark, 120) << "the outlines";
    // At most a quarter of the picture, 2400 of 9600 pixels, may be dark; outlines that swallowed
    // the tiles would go over it.
    EXPECT_LT(dark, 120 * 80 / 4);
}

TEST_F(MosaicGL, TheFirstRenderMakesTheNoiseAndLaterOnesReuseIt) {
    const std::vector<unsigned char> pixels = gltest::Pattern(64, 48, 4);
    EXPECT_EQ(hostGL->NamedTextures(), 0);
    const std::vector<unsigned char> first = Render(pixels, 64, 48);
    ASSERT_EQ(hostGL->NamedTextures(), 1);
    const std::vector<unsigned char> noise = Noise();
    // The C library's rand() sequence after srand(10), byte by byte.
    CRandom random(10);
    // 4096 bytes are the first two rows of 512 four-byte texels.
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(noise[i], random.Next() % 256) << "byte " << i;
    // Fixed values pin the sequence itself; the loop above would still pass if CRandom and the
    // noise changed together.
    EXPECT_EQ(noise[0], 111);
    EXPECT_EQ(noise[1], 152);

    EXPECT_EQ(Render(pixels, 64, 48), first);
    EXPECT_EQ(Noise(), noise) << "a later render changed the noise";
}

TEST_F(MosaicGL, ARenderThatFailsAfterTheHostMadeTheNoiseStillLeavesItMade) {
    const std::vector<unsigned char> pixels = gltest::Pattern(40, 30, 4);
    // The reference comes from the first host. The fresh host then has to make the noise again,
    // which puts it third in the texture count, after the source and the destination, and S
    // fourth.
    const std::vector<unsigned char> fresh = Render(pixels, 40, 30);
    FreshHost();
    // After the test's source and destination, the render's second texture is S, made after the
    // noise.
    hostGL->FailTexture(4);
    const std::vector<unsigned char> refused = Render(pixels, 40, 30, kPixelFormatBGRA8, false);
    hostGL->FailTexture(0);
    for (unsigned char b : refused)
        ASSERT_EQ(b, 0x5A) << "a render that could not start wrote the destination";
    EXPECT_EQ(hostGL->NamedTextures(), 1);
    // Matching the reference shows that the noise was already filled when the render failed: a
    // kept but empty texture would be reused as it is and change the tiles.
    EXPECT_EQ(Render(pixels, 40, 30), fresh);
}

}  // namespace
