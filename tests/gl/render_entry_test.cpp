// The GPU entry points on real GL: what they attach for the call, and the blend state they leave.
#include <gtest/gtest.h>

// This has to stand before the GL headers, which declare the prototypes of the later entry points,
// such as glBlendFuncSeparate, only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <sys/ipc.h>
#include <sys/msg.h>

#include "GLTestSupport.h"
#include "gpu/GPUMonitor.h"

namespace {

// A snapshot of GL's blend state. The enabled flag stands apart from the rest because the entry
// points treat it differently: the function is set back, while blending is left off.
struct BlendState {
    float color[4];
    GLint equationRGB, equationAlpha, srcRGB, dstRGB, srcAlpha, dstAlpha;
    GLboolean enabled;

    // Reads from whichever context is current, so one must be current, and changes nothing in it.
    static BlendState Read() {
        BlendState s{};
        glGetFloatv(GL_BLEND_COLOR, s.color);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.equationRGB);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.equationAlpha);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.srcRGB);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.dstRGB);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.srcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &s.dstAlpha);
        s.enabled = glIsEnabled(GL_BLEND);
        return s;
    }
    // Leaves out the enabled flag, which the tests check by itself. The colour is compared
    // exactly, since it should come back as the very value that was read before.
    bool SameFunction(const BlendState& o) const {
        return std::equal(color, color + 4, o.color) && equationRGB == o.equationRGB &&
               equationAlpha == o.equationAlpha && srcRGB == o.srcRGB && dstRGB == o.dstRGB &&
               srcAlpha == o.srcAlpha && dstAlpha == o.dstAlpha;
    }
};

// A blend state unlike GL's defaults, with blending on.
void SetUnusualBlending() {
    glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Colour and alpha get different equations here and different factors below, so a restore that
    // mixed up the two halves would show.
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_DST_COLOR);
    glEnable(GL_BLEND);
}

// Runs the entry points with a real context and a fake effect that records its calls, so the tests
// can look at GL's state and at what the effect was given.
class RenderEntry : public gltest::GLTest {
protected:
    void SetUp() override {
        // Comes first, because the textures made below need the context that the base sets up.
        GLTest::SetUp();
        // A monitor queue of this test's own spares RenderGPU the wait for a monitor.
        std::string reason;
        // Where no private namespace is to be had, the tests still run, only without a queue: they
        // check GL and do not read messages.
        if (gltest::PrivateQueues(&reason))
            ::msgget(GPUMonitoring::kGPUMonitorQueueKey, IPC_CREAT | 0600);
        source = MakeTexture(kPixelFormatBGRA8, 4, 4);
        destination = MakeTexture(kPixelFormatBGRA8, 4, 4);
    }
    bool Render() {
        return effect.RenderGPU(kRenderTypeDefault, &video, context, &source, nullptr, &destination, &info);
    }
    // The context is a parameter so that a test can leave it out. The video host and the result
    // are the same in each call.
    bool Caps(IGLContext* withContext) { return effect.GetGPUCaps(&video, withContext, &caps, 0); }

    gltest::FakeEffect effect;
    TextureParams source, destination;
    RenderInfo info{};
    GPUCaps caps{};
};

TEST_F(RenderEntry, BothEntryPointsSetTheBlendStateBackAndLeaveBlendingOff) {
    // Inside the call the effect changes every part of the blend state.
    effect.body = [](gltest::FakeEffect& e) {
        e.Blender().Enable(GPUHelper::kBlendMin, GPUHelper::kBlendAdd);
        e.Blender().BlendFuncSeparate(GPUHelper::kOne, GPUHelper::kOne, GPUHelper::kDstAlpha, GPUHelper::kZero);
        // Changed by a direct GL call, past the blender, so the colour can come back only if the
        // entry point itself saved it.
        glBlendColor(1, 0, 1, 0);
        return true;
    };
    // Both entry points are held to the same rule, GetGPUCaps in the first round and RenderGPU in
    // the second.
    for (bool render : {false, true}) {
        SCOPED_TRACE(render ? "RenderGPU" : "GetGPUCaps");
        // Set again in each round, because the call before it left blending off and the second
        // round would otherwise start from another state.
        SetUnusualBlending();
        const BlendState before = BlendState::Read();
        ASSERT_TRUE(render ? Render() : Caps(context));
        const BlendState after = BlendState::Read();
        EXPECT_TRUE(after.SameFunction(before));
        // Blending was on before the call, so this shows that it was switched off and not merely
        // left as it was.
        EXPECT_FALSE(after.enabled);
    }
}

TEST_F(RenderEntry, TheHostsInterfacesAreAttachedOnlyForTheCall) {
    ASSERT_TRUE(Caps(context));
    ASSERT_TRUE(Render());
    ASSERT_EQ(effect.capsCalls.size(), 1u);
    ASSERT_EQ(effect.renderCalls.size(), 1u);
    // The effect noted these pointers while it was being called. That is the only time they are
    // set, as the null checks below show.
    for (const gltest::FakeEffect::Call& call : {effect.capsCalls[0], effect.renderCalls[0]}) {
        EXPECT_EQ(call.hostGL, hostGL.get());
        EXPECT_EQ(call.context, context);
        EXPECT_EQ(call.blenderContext, context);
    }
    EXPECT_EQ(effect.HostGL(), nullptr);
    EXPECT_EQ(effect.Context(), nullptr);
    EXPECT_EQ(effect.Blender().Context(), nullptr);
    // The pointers are gone after the call, but the extension flags stay usable because they are a
    // copy.
    EXPECT_TRUE(effect.Has(kEXT_geometry_shader4)) << "the context's record was copied in";
    EXPECT_EQ(hostGL->References(), 2) << "the interface asked for is given back (the video host holds one)";
    EXPECT_EQ(caps.bSupported, 1);
}

TEST_F(RenderEntry, CapabilitiesWithoutAContextStillAskTheEffectAndLeaveGLAlone) {
    SetUnusualBlending();
    const BlendState before = BlendState::Read();
    // A null context is no error here: the effect is still asked, but without a context there is
    // no blend state to save.
    ASSERT_TRUE(Caps(nullptr));
    ASSERT_EQ(effect.capsCalls.size(), 1u);
    EXPECT_EQ(effect.capsCalls[0].context, nullptr);
    EXPECT_EQ(effect.capsCalls[0].blenderContext, nullptr);
    const BlendState after = BlendState::Read();
    EXPECT_TRUE(after.SameFunction(before));
    EXPECT_TRUE(after.enabled) << "nothing was saved, so nothing is set back";
    // No restore switched blending off this time, so the test does it and leaves no blending
    // behind.
    glDisable(GL_BLEND);
}

TEST_F(RenderEntry, MissingArgumentsAreRefusedBeforeTheEffectRuns) {
    EXPECT_FALSE(effect.GetGPUCaps(nullptr, context, &caps, 0));
    EXPECT_FALSE(effect.GetGPUCaps(&video, context, nullptr, 0));
    // A video host that was given no GL interface. It is a valid object, but there is nothing to
    // attach, so both entry points must refuse it.
    host::VideoHost noGL;
    EXPECT_FALSE(effect.GetGPUCaps(&noGL, context, &caps, 0));
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, &noGL, context, &source, nullptr, &destination, &info));
    EXPECT_TRUE(effect.capsCalls.empty());
    EXPECT_TRUE(effect.renderCalls.empty());
}

TEST_F(RenderEntry, TheHostTestsAnEffectThroughItsCapabilityCheck) {
    GPUCaps tested{};
    EXPECT_TRUE(hostGL->TestEffect(&effect, &tested));
    EXPECT_EQ(tested.bSupported, 1);
    ASSERT_EQ(effect.capsCalls.size(), 1u);
    // The host has to supply its own context, since TestEffect is given only the effect and the
    // place for the result.
    EXPECT_EQ(effect.capsCalls[0].context, context);

    // With no buffer the call only reports the text's length. The terminating NUL is not counted,
    // which is why the buffer below has one byte more.
    const int length = hostGL->GetInfoText(7, nullptr, 0);
    ASSERT_GT(length, 0);
    std::vector<char> text(length + 1, 0);
    EXPECT_EQ(hostGL->GetInfoText(7, text.data(), length + 1), length);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The renderer is asked of GL itself, so the test holds on any driver. The newline makes sure
    // the whole name was written and not just its start.
    EXPECT_NE(std::string(text.data()).find("OpenGL renderer: " + renderer + "\n"), std::string::npos) << text.data();
    char small[8] = {};
    // Eight bytes hold seven characters and the NUL. The full length is still returned, so a
    // caller can tell that the text was cut.
    EXPECT_EQ(hostGL->GetInfoText(7, small, sizeof small), length) << "a short buffer gets the text's start";
    EXPECT_EQ(std::string(small), std::string(text.data(), 7));
}

}  // namespace
