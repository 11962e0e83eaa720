// The shared stages on Mesa: every one builds, and drawn through BuildQuad they sample each unit's
// region where the automatic uniforms say.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GLTestSupport.h"
#include "gltest/TestStages.h"
#include "gpu/CommonShaders.h"
#include "gpu/GLShaderProgram.h"

namespace {

// Draws textures through the shared shader stages into other textures and compares the texels read
// back. A draw creates the program, selects the target, binds the program, sets its uniforms,
// builds the quad and frees the program, in that order. The row macros turn the stage lists into
// tables, which the build test walks and the three-unit test searches by name. Padding is set
// before the textures are made, so coordinates that miss a picture's region show up as wrong
// texels.
#define EASEL_COMMON_ROW(name, kind, vertex, fragment) {#name, &CommonShaders::ss##name, #kind, #vertex, #fragment},
// The name is both pasted and quoted: the row for UnitProbe holds the address of
// TestStages::ssUnitProbe and the text that a test below looks for.
#define EASEL_TEST_ROW(name, kind, vertex, fragment) {#name, &TestStages::ss##name, #kind, #vertex, #fragment},

const std::vector<gltest::StageRow>& CommonRows() {
    static const std::vector<gltest::StageRow> rows = {EASEL_COMMON_SHADER_STAGES(EASEL_COMMON_ROW)};
    return rows;
}

const std::vector<gltest::StageRow>& TestRows() {
    // The records are filled inside the initialiser of the static, which runs once, so no caller
    // can get these rows before the records they point to are ready.
    static const std::vector<gltest::StageRow> rows = [] {
        FillTestStageRecords();
        return std::vector<gltest::StageRow>{EASEL_TEST_STAGES(EASEL_TEST_ROW)};
    }();
    return rows;
}

using SharedStages = gltest::GLDrawTest;

TEST_F(SharedStages, EveryStageBuildsOnMesa) {
    // The stored length leaves out the terminating zero. A zero byte inside the text would also
    // fail here, as strlen would stop early.
    for (const gltest::StageRow& r : CommonRows())
        EXPECT_EQ(r.record->nDataSize, std::strlen(static_cast<const char*>(r.record->pData))) << r.name;
    gltest::ExpectEveryStageBuilds(helper, *hostGL, CommonRows(), {}, CommonShaders::ssVertexTriTexture);
    // Stages of another set, a geometry stage among them, written against the same prelude.
    gltest::ExpectEveryStageBuilds(helper, *hostGL, TestRows(), CommonRows(), CommonShaders::ssVertexTriTexture);
    EXPECT_EQ(hostGL->LivePrograms(), 0);
}

TEST_F(SharedStages, TheHostReadsARecordsTextByItsLengthOnly) {
    const char text[] = "void main() { gl_FragColor = vec4(1.0); }#error past the end of the stage";
    // The length is the offset of the # sign, so the #error text follows directly after the
    // counted bytes. A host that read on to the terminating zero would fail to build the stage.
    GPUHelper::ShaderStruct fragment{text, static_cast<uint32_t>(std::strchr(text, '#') - text), 0, 0};
    GLShaderProgram program;
    EXPECT_TRUE(helper.CreateShader(CommonShaders::ssVertexDefault, fragment, program)) << hostGL->LastProgramLog();
    helper.FreeShader(program);
}

// Draws `source` into `destination` through the default vertex stage and the plain copy.
bool Copy(GPUHelper& helper, TextureParams& source, TextureParams& destination, int swap) {
    GLShaderProgram program;
    if (!helper.CreateShader(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy, program) ||
        !helper.SetRenderTarget(&destination) || !helper.BindShader(program))
        return false;
    program.SetInt1("SwapChannels", swap);
    helper.BuildQuad(source, false, nullptr);
    helper.FreeShader(program);
    return true;
}

struct CopyCase {
    PixelFormat source;
    PixelFormat destination;
};

TEST_F(SharedStages, ACopyLandsEachTexelOfThePaddedRegionOnItsPixel) {
    const CopyCase cases[] = {
        {kPixelFormatBGRA8, kPixelFormatBGRA8},  {kPixelFormatBGRA8, kPixelFormatARGB8},
        {kPixelFormatARGB8, kPixelFormatBGRA8},  {kPixelFormatARGB8, kPixelFormatARGB8},
        {kPixelFormatBGRA32F, kPixelFormatARGB32F},
    };
    const int w = 7, h = 4;
    hostGL->SetTexturePadding(2, 3, 4, 1);
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.source << " into " << c.destination);
        // Channels need reversing when just one of the two formats is swapped; two swapped or two
        // plain formats copy straight through.
        const bool swap = IsSwappedFormat(c.source) != IsSwappedFormat(c.destination);
        std::vector<unsigned char> pixels;
        // Sixteen bytes a texel means four floats, so the pattern is made as floats and copied
        // bytewise: 7 x 4 x 4 = 112 floats give 448 bytes.
        if (host::TexelBytes(c.source) == 16) {
            std::vector<float> f = gltest::FloatPattern(w, h, 4, 9);
            pixels.resize(f.size() * 4);
            std::memcpy(pixels.data(), f.data(), pixels.size());
        } else {
            pixels = gltest::Pattern(w, h, 4, 9);
        }
        TextureParams source = MakeTexture(c.source, w, h, pixels.data());
        TextureParams destination = MakeTexture(c.destination, w, h);
        ASSERT_TRUE(Copy(helper, source, destination, swap ? 1 : 0)) << hostGL->LastProgramLog();

        const std::vector<float> in = gltest::ToFloats(pixels, c.source);
        const std::vector<float> out = gltest::ToFloats(Read(destination), c.destination);
        ASSERT_EQ(in.size(), out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            // For i = 6 this is texel 1, channel 2; with a swap it is compared with input 1 x 4 +
            // (3 - 2) = 5, otherwise with input 6.
            const size_t texel = i / 4, ch = i % 4;
            ASSERT_NEAR(out[i], in[texel * 4 + (swap ? 3 - ch : ch)], 1e-6) << "texel " << texel << " channel " << ch;
        }
    }
}

TEST_F(SharedStages, AScaledCopyMeetsTheFirstAndLastTexels) {
    // Two texels drawn over five pixels with linear filtering: the ends land on the texels and the
    // inside pixels between them, evenly.
    const unsigned char pixels[8] = {0, 0, 0, 0, 200, 200, 200, 200};
    hostGL->SetTexturePadding(1, 1, 1, 1);
    TextureParams source = MakeTexture(kPixelFormatBGRA8, 2, 1, pixels);
    TextureParams destination = MakeTexture(kPixelFormatBGRA8, 5, 1);
    ASSERT_TRUE(source.pTexture->SetFilter(0x2601));  // GL_LINEAR
    ASSERT_TRUE(Copy(helper, source, destination, 0));
    const std::vector<unsigned char> out = Read(destination);
    // Pixel x samples x / 4 of the way between the two texel centres, so pixel 1 gets 200 / 4 =
    // 50. Stretching from outer edge to outer edge would put it at 1.5 / 5 x 2 - 0.5 = 0.1 of the
    // way, giving 20.
    const int expected[5] = {0, 50, 100, 150, 200};
    // One channel is enough, since all four hold the same value within a texel; a level of
    // tolerance allows for rounding.
    for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(out[x * 4], expected[x], 1) << "pixel " << x;
}

TEST_F(SharedStages, EachUnitOfTheThreeTextureStageSamplesItsOwnRegion) {
    const int w = 5, h = 3;
    TextureParams units[3];
    std::vector<unsigned char> pixels[3];
    for (int u = 0; u < 3; ++u) {
        // The units get (0, 2, 0, 1), (1, 1, 3, 2) and (2, 0, 6, 3), so one unit's coordinates
        // used for another would miss its picture.
        hostGL->SetTexturePadding(u, 2 - u, 3 * u, u + 1);  // each unit's region elsewhere
        pixels[u] = gltest::Pattern(w, h, 4, 20 + u);
        units[u] = MakeTexture(kPixelFormatBGRA8, w, h, pixels[u].data());
    }
    hostGL->SetTexturePadding(1, 0, 0, 2);
    TextureParams destination = MakeTexture(kPixelFormatBGRA8, w, h);
    const std::vector<gltest::StageRow>& rows = TestRows();
    const auto probe = std::find_if(rows.begin(), rows.end(), [](const gltest::StageRow& r) {
        return std::string(r.name) == "UnitProbe";
    });
    ASSERT_NE(probe, rows.end());

    for (int u = 0; u < 3; ++u) {
        GLShaderProgram program;
        ASSERT_TRUE(helper.CreateShader(CommonShaders::ssVertexTriTexture, *probe->record, program))
            << hostGL->LastProgramLog();
        ASSERT_TRUE(helper.SetRenderTarget(&destination));
        ASSERT_TRUE(helper.BindShader(program));
        program.SetInt1("Unit", u);
        // The BuildQuad call below takes only the first two textures, so the third has to be
        // handed over before it draws.
        helper.PrepareShader(nullptr, nullptr, &units[2]);
        helper.BuildQuad(units[0], units[1], false, nullptr);
        helper.FreeShader(program);
        EXPECT_EQ(Read(destination), pixels[u]) << "unit " << u;
    }
}

}  // namespace
