/*
 * Drives effects on a real OpenGL context and on recording fakes, and checks pixels, answers and
 * leaks. SharedContext makes one context for the process; GLTest::SetUp puts a new reference host
 * on it for every test, and the other fixtures call that set-up first. A GPU render goes through
 * MakeTexture, the effect, Read and FreeTexture in that order, after which the host's live counts
 * must be zero. Because the context outlives each test, whatever a test changes in it must be put
 * back.
 */
#include "GLTestSupport.h"

#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "gpu/GLShaderProgram.h"
#include "gpu/GPUMonitor.h"

namespace gltest {

// The statics are filled once, s_error first because Create writes into it. A failed creation is
// remembered too: later calls return null with the same reason and do not try again. release()
// gives up ownership, so nothing here destroys the context.
host::GLContext* SharedContext(std::string* error) {
    static std::string s_error;
    static host::GLContext* s_context = host::GLContext::Create(&s_error).release();
    if (error)
        *error = s_error;
    return s_context;
}

void GLTest::SetUp() {
    std::string error;
    context = SharedContext(&error);
    ASSERT_NE(context, nullptr) << "no OpenGL context on Mesa: " << error;
    ASSERT_TRUE(context->MakeCurrent());
    hostGL = std::make_unique<host::VideoHostGL>(context);
    // Every render in this suite names its host "", so the monitor's process-wide names read the
    // same whichever test renders first.
    video.SetHostName("");
    // The two hosts point at each other, so TearDown breaks the link from video while hostGL still
    // exists.
    video.SetVideoHostGL(hostGL.get());
    hostGL->SetVideoHost(&video);
}

void GLTest::TearDown() {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, when there may be no host yet.
    if (!hostGL)
        return;
    video.SetVideoHostGL(nullptr);
    EXPECT_EQ(hostGL->ForeignFrees(), 0) << "the library freed an object twice or one that is not the host's";
}

void GLTest::ExpectCapabilities(IVideoGPUEffect& effect, const std::vector<CapabilityCase>& cases) {
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The record belongs to the context that later tests share, so the whole of it is saved
        // here and put back at the end of each row.
        const ARBHelperRecord record = context->Record();
        if (c.cleared != kARBExtensionCount)
            context->Record().bFlags[c.cleared] = 0;
        hostGL->RefuseProgramsUsing(c.refused);
        // These starting values differ from the expected results 0, 0 or 1, and 0, so an untouched
        // record can be told from a written one.
        GPUCaps caps{-1, -1, 7};
        EXPECT_EQ(effect.GetGPUCaps(&video, context, &caps, 0), c.answer);
        const bool untouched = c.supported < 0;
        EXPECT_EQ(caps.nReserved, untouched ? -1 : 0);
        EXPECT_EQ(caps.bSupported, untouched ? -1 : c.supported);
        EXPECT_EQ(caps.bForceCPU, untouched ? 7 : 0);
        EXPECT_EQ(hostGL->LivePrograms(), 0);
        hostGL->RefuseProgramsUsing(nullptr);
        context->Record() = record;
    }
}

void EffectGLTest::SetUp() {
    GLTest::SetUp();
    OpenOwnMonitorQueue();
}

std::vector<unsigned char> EffectGLTest::RenderEffect(IVideoGPUEffect& effect, const void* pixels, int width,
                                                      int height, PixelFormat format, bool sourceFlipped,
                                                      bool expected, RenderInfo* info) {
    TextureParams source = MakeTexture(format, width, height, pixels);
    source.bFlipped = sourceFlipped;
    const int bytes = format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F ? 16 : 4;
    std::vector<unsigned char> fill(static_cast<size_t>(width) * height * bytes, 0x5A);
    TextureParams destination = MakeTexture(format, width, height, fill.data());
    RenderInfo progressive{};
    progressive.nFieldMode = 3;
    EXPECT_EQ(effect.RenderGPU(kRenderTypeDefault, &video, context, &source, nullptr, &destination,
                               info ? info : &progressive),
              expected);
    std::vector<unsigned char> out = Read(destination);
    hostGL->FreeTexture(&source, true);
    hostGL->FreeTexture(&destination, true);
    // Both textures made here are already freed, so a count above zero is something else still
    // alive, such as a texture the effect kept.
    EXPECT_EQ(hostGL->LiveTextures(), 0);
    EXPECT_EQ(hostGL->LivePrograms(), 0);
    return out;
}

std::vector<unsigned char> EffectGLTest::RenderEffectProcessor(IVideoEffect& effect, std::vector<unsigned char> pixels,
                                                               int width, int height) {
    std::vector<unsigned char> out(pixels.size());
    FrameParams s{pixels.data(), width, height, width * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    FrameParams d{out.data(), width, height, width * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    RenderInfo info{};
    info.nFieldMode = 3;
    EXPECT_TRUE(effect.Render(&video, &s, nullptr, &d, &info));
    return out;
}

// Every fourth byte is alpha and stays out of the mean and the largest difference. {10, 20, 30,
// 255} against {12, 20, 27, 255} gives a mean of 5 / 3, a largest of 3 and equal alpha. Empty
// input gives 0.
EffectGLTest::Difference EffectGLTest::Compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    Difference d;
    long sum = 0, n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        if (i % 4 == 3) {
            d.alphaEqual = d.alphaEqual && diff == 0;
            continue;
        }
        sum += diff;
        ++n;
        d.largest = std::max(d.largest, diff);
    }
    d.mean = n ? double(sum) / double(n) : 0;
    return d;
}

void GLDrawTest::SetUp() {
    GLTest::SetUp();
    // The assertions in GLTest::SetUp end only that function, so without this check hostGL could
    // be null below.
    if (HasFatalFailure())
        return;
    helper.SetParams(hostGL.get(), context);
    helper.SetGLStates();
    helper.ConfigProjectionMatrix(10, 10);
    helper.ConfigModelViewMatrix();
}

void GLDrawTest::TearDown() {
    helper.ClearParams();
    GLTest::TearDown();
}

// 8-bit samples are scaled, so 51 becomes 0.2. In the other formats every four bytes are taken as
// one float as they stand, and a shorter tail is dropped.
std::vector<float> ToFloats(const std::vector<unsigned char>& bytes, PixelFormat format) {
    std::vector<float> out;
    if (format == kPixelFormatBGRA8 || format == kPixelFormatARGB8 || format == kPixelFormatGray8) {
        for (unsigned char b : bytes)
            out.push_back(b / 255.0f);
    } else {
        out.resize(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
    }
    return out;
}

TextureParams GLTest::MakeTexture(PixelFormat format, int width, int height, const void* pixels, int rowBytes) {
    TextureParams t;
    // ASSERT_TRUE needs a void function, so a failure is only reported and the caller still gets
    // the record.
    EXPECT_TRUE(hostGL->CreateTexture(context, &t, nullptr, width, height, format, pixels, rowBytes, nullptr));
    return t;
}

std::vector<unsigned char> GLTest::Read(TextureParams& texture) {
    const int bytes = host::TexelBytes(texture.pfPixelFormat);
    std::vector<unsigned char> out(static_cast<size_t>(texture.nRoiWidth) * texture.nRoiHeight * bytes);
    EXPECT_TRUE(hostGL->ReadPixels(context, &texture, texture.nRoiWidth, texture.nRoiHeight, 0, out.data()));
    return out;
}

std::vector<unsigned char> Pattern(int width, int height, int texelBytes, unsigned seed) {
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * texelBytes);
    // With four-byte texels and seed 1, bytes 0, 1 and 4 are 11, 48 and 164. The remainder keeps
    // values in 0 to 250.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>((i * 37 + seed * 11 + i / texelBytes * 5) % 251);
    return out;
}

std::vector<float> FloatPattern(int width, int height, int channels, unsigned seed) {
    std::vector<unsigned char> bytes = Pattern(width, height, channels, seed);
    std::vector<float> out(bytes.size());
    // 250 is the largest pattern byte, so the result can reach 1 but not pass it.
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = bytes[i] / 250.0f;
    return out;
}

void ExpectEveryStageBuilds(GPUHelper& helper, host::VideoHostGL& host, const std::vector<StageRow>& rows,
                            const std::vector<StageRow>& shared, const GPUHelper::ShaderStruct& defaultVertex) {
    static const char kWhite[] = "void main() { gl_FragColor = vec4(1.0); }";
    auto find = [&](const std::string& name) -> const GPUHelper::ShaderStruct* {
        for (const std::vector<StageRow>* table : {&rows, &shared})
            for (const StageRow& r : *table)
                if (name == r.name)
                    return r.record;
        return nullptr;
    };
    // Collected in a pass of its own, since a fragment stage may stand before the geometry stage
    // that names it.
    std::set<std::string> withGeometry;
    for (const StageRow& r : rows)
        if (r.kind == "geometry")
            withGeometry.insert(r.fragment);

    for (const StageRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(r.record->pData, nullptr);
        EXPECT_EQ(r.record->nTextLength, 0u);
        EXPECT_EQ(r.record->nKey, 0u);
        GLShaderProgram program;
        bool built = false;
        if (r.kind == "vertex") {
            built = helper.CreateShader(*r.record, GPUHelper::PlainText(kWhite), program);
        } else if (r.kind == "fragment") {
            if (withGeometry.count(r.name))
                continue;
            const GPUHelper::ShaderStruct* vertex = r.vertex.empty() ? &defaultVertex : find(r.vertex);
            ASSERT_NE(vertex, nullptr) << "no vertex stage " << r.vertex;
            built = helper.CreateShader(*vertex, *r.record, program);
        } else if (r.kind == "geometry") {
            const GPUHelper::ShaderStruct* vertex = find(r.vertex);
            const GPUHelper::ShaderStruct* fragment = find(r.fragment);
            ASSERT_TRUE(vertex && fragment) << "a geometry stage names its vertex and fragment stages";
            built = helper.CreateShaderG(*vertex, *fragment, *r.record, program);
        } else {
            ADD_FAILURE() << "unknown kind " << r.kind;
        }
        EXPECT_TRUE(built) << r.kind << " stage " << r.name << " does not build: " << host.LastProgramLog();
        helper.FreeShader(program);
    }
}

bool PrivateQueues(std::string* reason) {
    // Each successful call moves the thread into a new, empty namespace, so messages queued by an
    // earlier test are not seen. Linux asks for CAP_SYS_ADMIN.
    if (::unshare(CLONE_NEWIPC) == 0)
        return true;
    *reason = std::string("a private IPC namespace was refused (unshare(CLONE_NEWIPC): ") + std::strerror(errno) + ")";
    return false;
}

void OpenOwnMonitorQueue() {
    std::string reason;
    // Made only after the move, so a refusal never creates a queue in the namespace shared with
    // other processes.
    if (PrivateQueues(&reason))
        ::msgget(GPUMonitoring::kGPUMonitorQueueKey, IPC_CREAT | 0600);
}

// ---------------------------------------------------------------------------------------------

HRESULT FakeEffect::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_VideoEffect) || IsEqualIID(iid, IID_VideoGPUEffect)) {
        *out = static_cast<IVideoGPUEffect*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

bool FakeEffect::GetGPUCapsGL(IVideoHost*, GPUCaps* caps, unsigned) {
    // What is attached gets recorded before body runs, since body may change it.
    capsCalls.push_back({HostGL(), Context(), Blender().Context()});
    caps->nReserved = 0;
    caps->bSupported = 1;
    caps->bForceCPU = 0;
    return body ? body(*this) : true;
}

bool FakeEffect::RenderGL(IVideoHost*, TextureParams*, TextureParams*, TextureParams*, RenderInfo*) {
    renderCalls.push_back({HostGL(), Context(), Blender().Context()});
    return body ? body(*this) : true;
}

// A null buffer asks only for the count; otherwise name i goes to byte i * 68, so the third starts
// at 136. No NUL is added, so a short name leaves the rest of its record as the caller had it.
int FakeShader::ListUniforms(void* buffer) {
    const int count = static_cast<int>(declared.size());
    if (buffer) {
        char* records = static_cast<char*>(buffer);
        for (int i = 0; i < count; ++i)
            std::memcpy(records + i * 68, declared[i].data(), std::min<size_t>(declared[i].size(), 68));
        return count + extraListed;
    }
    return count;
}

void FakeContext::GetIntegerv(uint32_t name, int* values, int n) {
    // Other queries leave values as the caller set them.
    if (name == 0x8D57 && n > 0)  // GL_MAX_SAMPLES
        values[0] = maxSamples;
}

HRESULT FakeHostGL::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_VideoHostGL))
        return E_NOINTERFACE;
    *out = static_cast<IVideoHostGL*>(this);
    AddRef();
    return S_OK;
}

}  // namespace gltest
