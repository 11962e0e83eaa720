// GLShaderProgram and the program side of GPUHelper, against a recording shader: the coordinate
// uniforms mean what their names say, setters respect the declared names, shaders are adopted or
// given back, and the current-program pointer never outlives its program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "gpu/GLShaderProgram.h"
#include "gpu/GPUHelper.h"

namespace {

using gltest::FakeContext;
using gltest::FakeHostGL;
using gltest::FakeShader;

// The members of the uniform struct that each texture unit has in the shader. There are 18, and
// with the sampler a unit takes 19 set calls, the number the once-per-bind test counts.
const char* const kMembers[] = {
    "vScale",          "vShift",          "vScaleTEXi",       "vShiftTEXi",       "vRT2TEX_Scale",
    "vRT2TEX_Shift",   "vRT2TEXi_Scale",  "vRT2TEXi_Shift",   "vTEX2NORM_Scale",  "vTEX2NORM_Shift",
    "vTEX2TEXi_Scale", "vTEX2TEXi_Shift", "vTEXi2NORM_Scale", "vTEXi2NORM_Shift", "vNORM2TEXi_Scale",
    "texelSize",       "roiLeftTop",      "roiWH",
};

// The sampler is a uniform of its own, "Texture0_texture", while the others are struct members
// written with a dot, such as "Texture0.vScale".
std::vector<std::string> UnitNames(int unit) {
    std::vector<std::string> names{"Texture" + std::to_string(unit) + "_texture"};
    for (const char* m : kMembers)
        names.push_back("Texture" + std::to_string(unit) + "." + m);
    return names;
}

// A program in automatic mode over a recording shader that declares `names`.
class ProgramTest : public ::testing::Test {
protected:
    // The names must be declared before the shader is created and the parameters set before
    // CreateShader asks the host. The fake host hands out whatever next points to.
    void Build(std::vector<std::string> names, bool automatic = true) {
        shader.Declare(names);
        host.next = &shader;
        helper.SetParams(&host, &context);
        program = std::make_unique<GLShaderProgram>(automatic);
        ASSERT_TRUE(helper.CreateShader(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"), *program));
    }
    // The program goes first, because its end gives the shader back to the host, and the host must
    // still be there for that.
    void TearDown() override {
        program.reset();
        helper.ClearParams();
    }
    // One axis of a Scale/Shift pair applied to a value.
    float Map(const std::string& pair, int axis, float value) {
        // The value is multiplied by the scale and then the shift is added. at() throws when the
        // uniform was not set and its value is empty, so a missing one fails the test instead of
        // being read out of bounds.
        std::vector<float> scale = shader.Value("Texture0." + pair + "_Scale");
        std::vector<float> shift = shader.Value("Texture0." + pair + "_Shift");
        return value * scale.at(axis) + shift.at(axis);
    }
    std::vector<float> Member(const char* name) { return shader.Value(std::string("Texture0.") + name); }

    FakeContext context;
    FakeHostGL host;
    FakeShader shader;
    GPUHelper helper;
    // Declared last and so destroyed first, before the helper, shader and host it works with.
    std::unique_ptr<GLShaderProgram> program;
};

// Sizes and offsets are in texels: the whole texture first, then the region within it that holds
// the picture.
TextureParams Texture(int texW, int texH, int roiW, int roiH, int left, int top) {
    TextureParams t;
    t.pTexture = reinterpret_cast<IGLTexture*>(0x1000);  // never called through
    t.nTexWidth = texW;
    t.nTexHeight = texH;
    t.nRoiWidth = roiW;
    t.nRoiHeight = roiH;
    t.nRoiLeft = left;
    t.nRoiTop = top;
    return t;
}

TEST_F(ProgramTest, UnitUniformsTakeATargetOfTheRegionsSizeOntoItsTexelCentres) {
    std::vector<std::string> names = UnitNames(0);
    names.insert(names.end(), {"vRTSize", "vRT2NORM_Scale", "vRT2NORM_Shift"});
    Build(names);
    // The region has an offset and is smaller than its texture, and the two axes differ
    // throughout, so mixing up region and texture or x and y gives wrong numbers.
    const TextureParams t = Texture(10, 8, 4, 3, 2, 1);
    ASSERT_TRUE(program->Bind(4, 3));
    program->SetTexInf(0, t, {0, 0, 1, 1});
    EXPECT_EQ(shader.samplers["Texture0_texture"], t.pTexture);

    const float roi[2] = {4, 3}, origin[2] = {2, 1}, tex[2] = {10, 8};
    for (int axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis == 0 ? "x" : "y");
        // The number of steps between the first and the last texel centre, 3 for a region 4 wide.
        // Normalised coordinates run from 0 to 1 over these steps, not over the 4 texels.
        const float L = roi[axis] - 1;
        for (int i = 0; i < roi[axis]; ++i) {
            const float rt = (i + 0.5f) / roi[axis];  // the quad coordinate at pixel i's centre
            // For pixel 0 in x this is (2 + 0 + 0.5) / 10 = 0.25, and for pixel 3 it is 0.55.
            const float centre = (origin[axis] + i + 0.5f) / tex[axis];
            const std::vector<float> rtScale = shader.Value("vRT2NORM_Scale"), rtShift = shader.Value("vRT2NORM_Shift");
            // Takes the quad coordinate to 0 at the first pixel's centre and 1 at the last one's.
            // With 4 pixels the coordinates 0.125 and 0.875 become 0 and 1.
            const float norm = rt * rtScale[axis] + rtShift[axis];
            EXPECT_NEAR(Member("vShift")[axis] + norm * Member("vScale")[axis], centre, 1e-6) << "pixel " << i;
            // The same centre reached from the texel's index, so vScaleTEXi is the step of one
            // texel, 0.1 in x here.
            EXPECT_NEAR(Member("vShiftTEXi")[axis] + i * Member("vScaleTEXi")[axis], centre, 1e-6);
            EXPECT_NEAR(Map("vRT2TEXi", axis, rt), i, 1e-5);
            EXPECT_NEAR(Map("vRT2TEX", axis, rt), rt, 1e-6);
            EXPECT_NEAR(Map("vTEX2TEXi", axis, rt), i, 1e-5);
            EXPECT_NEAR(Map("vTEX2NORM", axis, rt), i / L, 1e-6);
            EXPECT_NEAR(Map("vTEXi2NORM", axis, static_cast<float>(i)), i / L, 1e-6);
        }
        EXPECT_FLOAT_EQ(Member("vNORM2TEXi_Scale")[axis], L);
        // One step in normalised coordinates, 1/3 in x here, and not the 1/10 that one texel takes
        // of the whole texture.
        EXPECT_FLOAT_EQ(Member("texelSize")[axis], 1 / L);
        EXPECT_EQ(Member("roiLeftTop"), Member("vShift"));
        EXPECT_EQ(Member("roiWH"), Member("vScale"));
    }
}

TEST_F(ProgramTest, OtherTargetSizesMeetTheFirstAndLastTexelsAndSingleTexelsSitAtTheirCentre) {
    Build(UnitNames(0));
    // Seven pixels over four texels: the outer pixel centres fall on texels 0 and 3, and each
    // pixel between them moves on by 3/6 = 0.5 texel.
    ASSERT_TRUE(program->Bind(7, 1));
    program->SetTexInf(0, Texture(4, 3, 4, 3, 0, 0), {0, 0, 1, 1});
    EXPECT_NEAR(Map("vRT2TEXi", 0, 0.5f / 7), 0, 1e-5);
    EXPECT_NEAR(Map("vRT2TEXi", 0, 6.5f / 7), 3, 1e-5);
    EXPECT_NEAR(Map("vRT2TEX", 0, 6.5f / 7), 3.5f / 4, 1e-6);
    // A target one pixel high samples the middle.
    EXPECT_EQ(shader.Value("Texture0.vRT2TEX_Scale")[1], 0);
    // With a single pixel there is no span to stretch, so the scale is 0 and the shift alone gives
    // the coordinate, whatever the input.
    EXPECT_EQ(shader.Value("Texture0.vRT2TEX_Shift")[1], 0.5f);
    EXPECT_EQ(shader.Value("Texture0.vRT2TEXi_Scale")[1], 0);
    EXPECT_EQ(shader.Value("Texture0.vRT2TEXi_Shift")[1], 0);

    // A texture one texel wide: no texel step, the centre, and 1/L infinite as computed.
    ASSERT_TRUE(program->Bind(1, 1));
    // Unit 0 takes new values here only because the program was bound again just before.
    program->SetTexInf(0, Texture(1, 5, 1, 5, 0, 0), {0, 0, 1, 1});
    EXPECT_EQ(Member("vScaleTEXi")[0], 0);
    EXPECT_EQ(Member("vShiftTEXi")[0], 0.5f);
    EXPECT_EQ(Member("vTEX2NORM_Scale")[0], 0);
    EXPECT_EQ(Member("vTEX2NORM_Shift")[0], 0.5f);
    EXPECT_EQ(Member("vTEXi2NORM_Shift")[0], 0.5f);
    // The region has 1 - 1 = 0 steps, and the float division 1 / 0 gives infinity. The test fixes
    // that this value reaches the shader unchanged.
    EXPECT_TRUE(std::isinf(Member("texelSize")[0]));
}

TEST_F(ProgramTest, APartStartsAtItsOwnFirstTexel) {
    Build(UnitNames(0));
    ASSERT_TRUE(program->Bind(2, 3));
    // The part starts halfway across a region 8 texels wide, so at its texel 4, and with the
    // region's offset of 3 the first centre is 7.5 / 12 = 0.625. The last centre is 10.5 / 12 =
    // 0.875.
    program->SetTexInf(0, Texture(12, 3, 8, 3, 3, 0), {0.5f, 0, 1, 1});
    EXPECT_NEAR(Member("vShift")[0], (3 + 4 + 0.5f) / 12, 1e-6);  // texel 4 of the region
    EXPECT_NEAR(Member("vShift")[0] + Member("vScale")[0], (3 + 7 + 0.5f) / 12, 1e-6);
}

TEST_F(ProgramTest, EachUnitIsSetOncePerBindAndOnlyUnitsZeroToSeven) {
    std::vector<std::string> names = UnitNames(0);
    // Unit 8 is declared like unit 0, so when it is passed over the reason is its number and not a
    // missing name.
    std::vector<std::string> eight = UnitNames(8);
    names.insert(names.end(), eight.begin(), eight.end());
    Build(names);
    const TextureParams t = Texture(4, 4, 4, 4, 0, 0);
    ASSERT_TRUE(program->Bind(4, 4));
    // Counted from after Bind, which sets uniforms of its own when the shader declares them.
    const int afterBind = shader.setCalls;
    program->SetTexInf(0, t, {0, 0, 1, 1});
    const int once = shader.setCalls - afterBind;
    // The sampler and the 18 struct members.
    EXPECT_EQ(once, 19);
    program->SetTexInf(0, t, {0, 0, 1, 1});
    helper.SetCurrentShader(program.get());
    // PrepareShader works through the current program. Unit 0 was already set since the bind, so
    // giving it the same texture adds no calls.
    helper.PrepareShader(&t, nullptr, nullptr);
    EXPECT_EQ(shader.setCalls - afterBind, once);
    program->SetTexInf(8, t, {0, 0, 1, 1});
    EXPECT_EQ(shader.setCalls - afterBind, once);

    // A new bind may bring another target size, on which some of the unit's values depend, so it
    // makes the unit settable again.
    ASSERT_TRUE(program->Bind(4, 4));
    const int rebound = shader.setCalls;
    program->SetTexInf(0, t, {0, 0, 1, 1});
    EXPECT_EQ(shader.setCalls - rebound, once);
}

TEST_F(ProgramTest, BindKeepsAtLeastOnePixel) {
    Build({"vRTSize", "vRT2NORM_Scale", "vRT2NORM_Shift"});
    // A target of no size is taken as one pixel, which avoids a division by zero and gives the
    // single-pixel values of scale 0 and shift 0.5.
    ASSERT_TRUE(program->Bind(0, 0));
    EXPECT_EQ(program->RTWidth(), 1);
    EXPECT_EQ(shader.Value("vRTSize"), (std::vector<float>{1, 1}));
    EXPECT_EQ(shader.Value("vRT2NORM_Scale"), (std::vector<float>{0, 0}));
    EXPECT_EQ(shader.Value("vRT2NORM_Shift"), (std::vector<float>{0.5f, 0.5f}));
    ASSERT_TRUE(program->Bind(5, 1));
    // For five pixels the scale is 5/4 and the shift -0.5/4. The first centre, 0.1, becomes 0.125
    // - 0.125 = 0, and the last, 0.9, becomes 1.125 - 0.125 = 1.
    EXPECT_EQ(shader.Value("vRT2NORM_Scale"), (std::vector<float>{1.25f, 0}));
    EXPECT_EQ(shader.Value("vRT2NORM_Shift"), (std::vector<float>{-0.125f, 0.5f}));
}

TEST_F(ProgramTest, AutomaticModeSkipsUndeclaredNames) {
    Build({"fDeclared"});
    EXPECT_TRUE(program->SetFloat1("fDeclared", 2));
    EXPECT_FALSE(program->SetFloat1("fUndeclared", 3));
    EXPECT_FALSE(program->SetInt1(nullptr, 1));
    // The refused value must not have reached the shader at all; the false answer alone would not
    // show that.
    EXPECT_TRUE(shader.Value("fUndeclared").empty());
    EXPECT_FALSE(program->CheckUniform("fdeclared")) << "names compare case-sensitively";
}

TEST_F(ProgramTest, WithoutAutomaticModeEveryNameGoesToTheHostAndBindSetsNothing) {
    Build({}, false);
    EXPECT_TRUE(program->SetFloat2("anything", 1, 2));
    EXPECT_EQ(shader.Value("anything"), (std::vector<float>{1, 2}));
    // Emptied so that the last check sees only what Bind and SetTexInf set, which must be nothing
    // in this mode.
    shader.values.clear();
    ASSERT_TRUE(program->Bind(8, 8));
    program->SetTexInf(0, Texture(8, 8, 8, 8, 0, 0), {0, 0, 1, 1});
    EXPECT_TRUE(shader.values.empty());
}

TEST_F(ProgramTest, MatricesAreTransposedWhenAsked) {
    Build({}, false);
    const float m3[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(program->SetMatf3("m3", true, m3));
    // Rows become columns: element 1 now holds what was at index 3, the start of the second row.
    EXPECT_EQ(shader.Value("m3"), (std::vector<float>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
    float m4[16];
    for (int i = 0; i < 16; ++i)
        m4[i] = static_cast<float>(i);
    ASSERT_TRUE(program->SetMatf4("m4", true, m4));
    EXPECT_EQ(shader.Value("m4")[1], 4);
    EXPECT_EQ(shader.Value("m4")[4], 1);
    ASSERT_TRUE(program->SetMatf4("m4", false, m4));
    // Without the flag the sixteen values go through in the order they were given.
    EXPECT_EQ(shader.Value("m4"), std::vector<float>(m4, m4 + 16));
}

TEST_F(ProgramTest, UniformNamesAreReadWithinTheirRecords) {
    // Two characters longer than the record, so the reader has to stop at the record's end and
    // cannot count on finding a NUL.
    const std::string longName(70, 'u');  // fills its 68-byte record with no NUL
    shader.extraListed = 5;               // and the second answer claims more than the first
    Build({longName, "vRTSize"});
    // The long name is cut to 68 characters, and the entries claimed beyond the first count add no
    // names.
    EXPECT_EQ(program->Uniforms(), (std::vector<std::string>{longName.substr(0, 68), "vRTSize"}));
}

// ---------------------------------------------------------------------------------------------
// Building programs

struct AdoptCase {
    // What the fake host answers when asked for a shader. It is independent of whether a shader is
    // handed over, so the two can disagree.
    bool hostResult;
    bool hasShader;
    bool shaderValid;
    // True only where the host succeeds and its shader is valid. A valid shader that comes with a
    // failure is given back like an invalid one.
    bool adopted;
};

TEST(ProgramBuild, OnlyAValidShaderIsAdoptedAndAnyOtherIsGivenBack) {
    const AdoptCase cases[] = {
        {true, true, true, true},
        {true, true, false, false},
        {false, true, true, false},
        {false, false, false, false},
    };
    for (const AdoptCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << c.hostResult << ", shader " << c.hasShader << ", valid "
                                        << c.shaderValid);
        FakeContext context;
        FakeHostGL host;
        FakeShader shader;
        shader.valid = c.shaderValid;
        host.next = c.hasShader ? &shader : nullptr;
        host.createResult = c.hostResult;
        GPUHelper helper;
        helper.SetParams(&host, &context);
        // Read after SetParams, so the helper's own use of the host is already counted and any
        // change below is the program's.
        const long refs = host.refs;
        {
            GLShaderProgram program;
            EXPECT_EQ(helper.CreateShader(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"), program), c.adopted);
            EXPECT_EQ(program.HasShader(), c.adopted);
            // A program that adopts a shader holds a reference to the host, which it needs later
            // to give the shader back. One that adopts nothing must hold none.
            EXPECT_EQ(host.refs, refs + (c.adopted ? 1 : 0));
            EXPECT_EQ(host.freedShaders.size(), c.hasShader && !c.adopted ? 1u : 0u);
        }
        // The program's end gives back the shader and the reference it took.
        EXPECT_EQ(host.refs, refs);
        // Each shader handed out is freed exactly once, either at the refusal or at the program's
        // end.
        EXPECT_EQ(host.freedShaders.size(), c.hasShader ? 1u : 0u);
        helper.ClearParams();
    }
}

TEST(ProgramBuild, AGeometryProgramNeedsTheGeometryFlag) {
    FakeContext context;
    FakeHostGL host;
    FakeShader first, second;
    host.next = &first;
    GPUHelper helper;
    helper.SetParams(&host, &context);
    GLShaderProgram program;
    ASSERT_TRUE(helper.CreateShader(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"), program));
    host.next = &second;
    // The count of shaders made so far shows whether the refused call reached the host.
    const int asked = host.shadersMade;

    EXPECT_FALSE(helper.CreateShaderG(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"),
                                      GPUHelper::PlainText("g"), program));
    EXPECT_EQ(host.shadersMade, asked) << "the host is not asked";
    EXPECT_EQ(program.Shader(), &first) << "the program is left as it was";

    // The helper works from a copy of the context's record, so setting the flag has no effect
    // until SetParams copies it again.
    context.record.bFlags[kEXT_geometry_shader4] = 1;
    helper.SetParams(&host, &context);
    EXPECT_TRUE(helper.CreateShaderG(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"),
                                     GPUHelper::PlainText("g"), program));
    EXPECT_TRUE(host.geometryGiven);
    // The new shader takes the place of the one the program held before.
    EXPECT_EQ(program.Shader(), &second);
    helper.FreeShader(program);
    helper.ClearParams();
}

TEST(ProgramBuild, TheCurrentProgramIsForgottenWithItsProgram) {
    FakeContext context;
    FakeHostGL host;
    FakeShader shader;
    host.next = &shader;
    GPUHelper helper;
    helper.SetParams(&host, &context);
    {
        GLShaderProgram program;
        ASSERT_TRUE(helper.CreateShader(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"), program));
        helper.BindShader(program);
        // The helper outlives this block and holds only a plain pointer, so the program's
        // destructor has to clear it.
        EXPECT_EQ(helper.CurrentShader(), &program);
    }
    EXPECT_EQ(helper.CurrentShader(), nullptr) << "destroyed";

    GLShaderProgram program;
    ASSERT_TRUE(helper.CreateShader(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"), program));
    helper.BindShader(program);
    // Here the program object lives on, but without its shader it must not stay current either.
    helper.FreeShader(program);
    EXPECT_EQ(helper.CurrentShader(), nullptr) << "freed";

    GLShaderProgram empty;
    EXPECT_FALSE(helper.BindShader(empty)) << "an empty program does not bind";
    // The pointer changes even though the bind fails, so a caller must go by the return value and
    // not by what is current.
    EXPECT_EQ(helper.CurrentShader(), &empty) << "but becomes current";
    helper.ClearParams();
    EXPECT_EQ(helper.CurrentShader(), nullptr) << "nothing stays current after the call";
}

}  // namespace
