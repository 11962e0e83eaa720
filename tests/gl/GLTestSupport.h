// What the GL tests share: a real context on Mesa with a fresh reference host per test, a small
// effect built on GPUEffectHelper, and recording fakes of the host's GL interfaces for the paths
// real GL cannot be made to take (refusals, odd answers).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Interfaces.h"
#include "gpu/GLInterfaces.h"
#include "gpu/GPUEffectHelper.h"
#include "host/GLHost.h"
#include "host/VideoHost.h"

namespace gltest {

// The process's one context, made on first use; null with the reason in *error.
host::GLContext* SharedContext(std::string* error);

class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A texture of the host's filled from `pixels` (rows tight unless rowBytes is given).
    TextureParams MakeTexture(PixelFormat format, int width, int height, const void* pixels = nullptr,
                              int rowBytes = 0);
    // The region's texels, rows tight.
    std::vector<unsigned char> Read(TextureParams& texture);

    // One row of a capability table: with the programs of stage `refused` refused (null: none) and
    // the context's flag `cleared` taken away (the count of flags: none), the capability check
    // answers `answer` and reports `supported` (-1: leaves the record untouched), freeing every
    // program it built.
    struct CapabilityCase {
        const char* what;
        const void* refused;
        bool answer;
        int supported;
        ARBExtension cleared = kARBExtensionCount;
    };
    void ExpectCapabilities(IVideoGPUEffect& effect, const std::vector<CapabilityCase>& cases);

    host::GLContext* context = nullptr;
    std::unique_ptr<host::VideoHostGL> hostGL;
    host::VideoHost video;
};

// A GLTest for whole effects, whose renders send their monitor messages to a queue of the test's
// own.
class EffectGLTest : public GLTest {
protected:
    void SetUp() override;

    // One GPU render of a width x height picture of `format` (rows tight) into a destination of the
    // same format filled with 0x5A; the destination's texels afterwards, and the render's answer
    // checked against `expected`. Everything the render made must be freed.
    std::vector<unsigned char> RenderEffect(IVideoGPUEffect& effect, const void* pixels, int width, int height,
                                            PixelFormat format = kPixelFormatBGRA8, bool sourceFlipped = false,
                                            bool expected = true, RenderInfo* info = nullptr);
    // The same picture (8-bit BGRA) through the effect's processor render.
    std::vector<unsigned char> RenderEffectProcessor(IVideoEffect& effect, std::vector<unsigned char> pixels,
                                                     int width, int height);

    // How far two 8-bit BGRA pictures of one size lie apart: the mean and the largest difference of
    // the colour samples, and whether every alpha is equal.
    struct Difference {
        double mean = 0;
        int largest = 0;
        bool alphaEqual = true;
    };
    static Difference Compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
};

// A GLTest with a GPUHelper attached to the host and the common GL set-up of every render done:
// fixed states, the 10 by 10 projection box and the model-view matrix.
class GLDrawTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    GPUHelper helper;
};

// A texture's region as floats, one per channel in memory order (8-bit samples / 255).
std::vector<float> ToFloats(const std::vector<unsigned char>& bytes, PixelFormat format);

// One row of a stage table (the LIST_MACRO of an embedded set of stages):
//   #define ROW(name, kind, vertex, fragment) {#name, &ss##name, #kind, #vertex, #fragment},
struct StageRow {
    const char* name;
    const GPUHelper::ShaderStruct* record;
    std::string kind;      // "vertex", "fragment" or "geometry"
    std::string vertex;    // the stage it is built with, if named
    std::string fragment;  // the same, for geometry stages
};

// Builds every stage of `rows` in a program on the helper's host, as it is used: a vertex stage
// with a fragment stage that writes white, a fragment stage with its named vertex stage (else
// `defaultVertex`), a geometry stage with its two named partners; fragment stages named by a
// geometry stage are built with it only. Partners are looked up in `rows`, then in `shared`.
// Reports every stage that does not build, with the host's log.
void ExpectEveryStageBuilds(GPUHelper& helper, host::VideoHostGL& host, const std::vector<StageRow>& rows,
                            const std::vector<StageRow>& shared, const GPUHelper::ShaderStruct& defaultVertex);

// Bytes of a test pattern: every byte of every texel different from its neighbours'.
std::vector<unsigned char> Pattern(int width, int height, int texelBytes, unsigned seed = 1);
// The same pattern as floats in 0..1 (texelBytes / 4 floats per texel).
std::vector<float> FloatPattern(int width, int height, int channels, unsigned seed = 1);

// Puts the calling thread into an IPC namespace of its own (every queue it sees is new); false with
// the reason when the system refuses.
bool PrivateQueues(std::string* reason);
// In a namespace of the thread's own, the GPU monitor's queue, so renders send their messages
// without waiting for a monitor; nothing when the system refuses the namespace.
void OpenOwnMonitorQueue();

// ---------------------------------------------------------------------------------------------
// An effect that only records how the entry points reached it.

class FakeEffect : public GPUEffectHelper {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override { return --refs; }
    const char* GetName() override { return "Fake Effect"; }
    int32_t GetCaps() override { return 0; }
    bool EnumParam(unsigned, EffectParamSetup*) override { return false; }
    bool Render(IVideoHost*, FrameParams*, FrameParams*, FrameParams*, RenderInfo*) override { return false; }
    const char* EnumPreset(unsigned) override { return nullptr; }
    bool EnumPresetData(unsigned, unsigned, EffectParam*) override { return false; }

    bool GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned n) override;
    bool RenderGL(IVideoHost* host, TextureParams* source, TextureParams* secondSource, TextureParams* destination,
                  RenderInfo* info) override;

    // What the entry points had attached when they called in.
    struct Call {
        IVideoHostGL* hostGL;
        IGLContext* context;
        IGLContext* blenderContext;
    };
    std::vector<Call> capsCalls, renderCalls;
    std::function<bool(FakeEffect&)> body;  // runs inside either call; its answer is the result
    long refs = 1;
};

// ---------------------------------------------------------------------------------------------
// Recording fakes

class FakeShader : public IGLShader {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    bool Use() override {
        ++uses;
        return true;
    }
    bool SetInt(const char* name, int v) override { return Set(name, {float(v)}); }
    bool SetInt2(const char* name, int x, int y) override { return Set(name, {float(x), float(y)}); }
    int Unused8() override { return 0; }
    int Unused9() override { return 0; }
    bool SetFloat1(const char* name, float x) override { return Set(name, {x}); }
    bool SetFloat2(const char* name, float x, float y) override { return Set(name, {x, y}); }
    bool SetFloat3(const char* name, float x, float y, float z) override { return Set(name, {x, y, z}); }
    bool SetFloat4(const char* name, float x, float y, float z, float w) override { return Set(name, {x, y, z, w}); }
    int Unused14() override { return 0; }
    bool SetMatrix3(const char* name, const float* v) override { return Set(name, std::vector<float>(v, v + 9)); }
    bool SetMatrix4(const char* name, const float* v) override { return Set(name, std::vector<float>(v, v + 16)); }
    bool SetSampler(const char* name, IGLTexture* t) override {
        samplers[name] = t;
        return Set(name, {});
    }
    int ListUniforms(void* buffer) override;
    bool GetAttribLocation(const char*, int*) override { return false; }
    int Unused20() override { return 0; }
    bool IsValid() override { return valid; }

    // Lists these names (a name of 68 characters or more fills its record without a NUL).
    void Declare(const std::vector<std::string>& names) { declared = names; }
    std::vector<float> Value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::vector<float>() : it->second;
    }

    bool valid = true;
    int uses = 0;
    int setCalls = 0;
    int extraListed = 0;  // the second ListUniforms call claims this many more records
    std::vector<std::string> declared;
    std::map<std::string, std::vector<float>> values;
    std::map<std::string, IGLTexture*> samplers;

private:
    bool Set(const char* name, std::vector<float> v) {
        ++setCalls;
        values[name ? name : ""] = std::move(v);
        return true;
    }
};

class FakeContext : public IGLContext {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    int Unused5() override { return 0; }
    int Unused6() override { return 0; }
    const ARBHelperRecord* GetARBHelper() override { return hasRecord ? &record : nullptr; }
    void GetIntegerv(uint32_t name, int* values, int n) override;
    void GetFloatv(uint32_t, float*, int) override {}
    bool Enable(uint32_t cap) override {
        log.push_back("Enable " + std::to_string(cap));
        return true;
    }
    bool Disable(uint32_t cap) override {
        log.push_back("Disable " + std::to_string(cap));
        return true;
    }
    bool BlendColor(float, float, float, float) override { return true; }
    bool BlendEquationSeparate(uint32_t, uint32_t) override { return true; }
    bool BlendFuncSeparate(uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    void EndPasses(int) override {}
    bool BindBuffer(uint32_t, uint32_t) override { return true; }

    ARBHelperRecord record{};
    bool hasRecord = true;
    int maxSamples = 0;
    std::vector<std::string> log;
};

class FakeHostGL : public IVideoHostGL {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override { return --refs; }
    int Unused5() override { return 0; }
    int Unused6() override { return 0; }
    int Unused7() override { return 0; }
    int Unused8() override { return 0; }
    int Unused9() override { return 0; }
    int Unused10() override { return 0; }
    bool CreateTexture(IGLContext*, TextureParams*, const char*, int, int, PixelFormat, const void*, int,
                       bool*) override {
        return false;
    }
    bool CreateBuffer(IGLContext*, IGLBuffer**, const void*, size_t, uint32_t, int, int) override { return false; }
    int Unused13() override { return 0; }
    bool CreateShader(IGLContext*, IGLShader** out, const void*, const void*, const void* geometry, uint32_t,
                      uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint64_t, uint64_t) override {
        ++shadersMade;
        geometryGiven = geometry != nullptr;
        *out = next;
        return createResult;
    }
    void FreeBuffer(IGLBuffer*, bool) override {}
    void FreeTexture(TextureParams*, bool wasValid) override { textureFrees.push_back(wasValid); }
    int Unused17() override { return 0; }
    void FreeShader(IGLShader* shader) override { freedShaders.push_back(shader); }
    bool SetRenderTarget(IGLContext*, const TextureParams* target, int samples, bool, bool) override {
        sampleRequests.push_back(target ? samples : -1);
        return target ? acceptTargets && samples <= acceptSamples : true;
    }
    bool ResolveRenderTarget(IGLContext*, TextureParams*) override { return false; }
    bool ReadPixels(IGLContext*, TextureParams*, int, int, int, void*) override { return false; }
    bool TestEffect(IVideoEffect*, GPUCaps*) override { return false; }
    int Unused23() override { return 0; }
    int Unused24() override { return 0; }
    int Unused25() override { return 0; }
    int GetInfoText(int, char*, int) override { return 0; }

    IGLShader* next = nullptr;  // what CreateShader hands out
    bool createResult = true;
    bool acceptTargets = true;
    int acceptSamples = 1 << 30;
    bool geometryGiven = false;
    int shadersMade = 0;
    long refs = 1;
    std::vector<int> sampleRequests;  // -1 for the default target
    std::vector<IGLShader*> freedShaders;
    std::vector<bool> textureFrees;
};

}  // namespace gltest
