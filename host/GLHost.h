// The reference host's GL half: IVideoHostGL, IGLContext, IGLShader, IGLBuffer and IGLTexture over
// real OpenGL, in an EGL context on Mesa's surfaceless platform (OpenGL 4.5 compatibility profile).
//
// How it stands:
// - The context is made current on the thread that creates it; every call comes on that thread.
// - Its default render target is an FBO of its own (the surfaceless FBO 0 is incomplete).
// - Textures clamp to edge and filter GL_NEAREST until told otherwise. Every 4-channel texture,
//   channel-swapped or not, is uploaded and read back as GL_BGRA in memory order, so a shader sees
//   true RGBA for formats 0, 3 and 8, and (g, r, a, b) of the true colour for 1, 4 and 9, which
//   .grab turns round. Float formats get float storage; 6 and 7 are one channel, seen as (v, v, v, 1).
// - Render targets have no depth buffer; the viewport is the target's region.
// - Shader-stage records are plain GLSL text (size = text length, text length 0, value 0), passed
//   to GL with their explicit lengths.
// - Objects are owned by the host: reference counts are kept for checks, never acted on.
// For tests it counts what is live, can refuse the k-th texture or program or any program whose
// text holds a marker, and can pad textures so that regions do not start at the origin.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Interfaces.h"
#include "gpu/GLInterfaces.h"

namespace host {

class VideoHostGL;

// How a pixel format is stored and moved: GL internal format, the format and type of the data in
// memory, and bytes per texel. False for a format the host does not handle.
struct TexelLayout {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    int bytes;
};
bool TexelLayoutOf(PixelFormat format, TexelLayout* layout);
// Bytes per texel of a pixel format, 0 for one the host does not handle.
int TexelBytes(PixelFormat format);
// The texel a texture made without pixels holds, in memory order (its first TexelBytes bytes).
void PoisonColour(PixelFormat format, unsigned char out[16]);

class GLContext : public IGLContext {
public:
    // A new context, current on the calling thread; null with a reason in `error`.
    static std::unique_ptr<GLContext> Create(std::string* error);
    ~GLContext() override;
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool MakeCurrent();
    // Leaves the calling thread without a current context, until MakeCurrent.
    bool ReleaseCurrent();
    unsigned DefaultFramebuffer() const { return m_defaultFramebuffer; }
    static constexpr int kDefaultSize = 16;
    int MaxSamples() const { return m_maxSamples; }
    ARBHelperRecord& Record() { return m_record; }
    // glGetString(GL_EXTENSIONS) as this context answers it.
    std::string Extensions() const;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override { return --m_refs; }
    int Unused5() override { return 0; }
    int Unused6() override { return 0; }
    const ARBHelperRecord* GetARBHelper() override { return &m_record; }
    void GetIntegerv(uint32_t name, int* values, int n) override;
    void GetFloatv(uint32_t name, float* values, int n) override;
    bool Enable(uint32_t cap) override;
    bool Disable(uint32_t cap) override;
    bool BlendColor(float r, float g, float b, float a) override;
    bool BlendEquationSeparate(uint32_t rgb, uint32_t alpha) override;
    bool BlendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha) override;
    void EndPasses(int reserved) override;
    bool BindBuffer(uint32_t target, uint32_t buffer) override;

    int References() const { return static_cast<int>(m_refs); }

private:
    GLContext() = default;
    void ProbeRecord();

    void* m_display = nullptr;
    void* m_context = nullptr;
    unsigned m_defaultFramebuffer = 0;
    unsigned m_defaultTexture = 0;
    int m_maxSamples = 0;
    long m_refs = 1;
    ARBHelperRecord m_record{};
};

class GLTexture : public IGLTexture {
public:
    GLTexture(unsigned name, PixelFormat format, int width, int height, bool named);
    ~GLTexture() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override { return --m_refs; }
    bool Upload(PixelFormat format, const void* pixels, int reserved) override;
    bool SetFilter(uint32_t filter) override;
    int Unused7() override { return 0; }
    PixelFormat GetPixelFormat() override { return m_format; }
    int Unused9() override { return 0; }
    int Unused10() override { return 0; }
    bool IsValid() override { return m_name != 0; }

    unsigned Name() const { return m_name; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsNamed() const { return m_named; }
    // The framebuffers that draw into it: plain, or multisampled with `samples` samples.
    unsigned Framebuffer();
    unsigned MultisampleFramebuffer(int samples);
    unsigned ExistingMultisampleFramebuffer() const { return m_msFramebuffer; }
    uint32_t Filter() const { return m_filter; }

private:
    unsigned m_name;
    PixelFormat m_format;
    int m_width;
    int m_height;
    bool m_named;
    uint32_t m_filter;
    unsigned m_framebuffer = 0;
    unsigned m_msFramebuffer = 0;
    unsigned m_msRenderbuffer = 0;
    int m_msSamples = 0;
    long m_refs = 1;
};

class GLBuffer : public IGLBuffer {
public:
    GLBuffer(unsigned name, size_t bytes) : m_name(name), m_bytes(bytes) {}
    ~GLBuffer() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override { return --m_refs; }
    bool Bind(uint32_t target) override;
    void Unbind() override;
    int Unused7() override { return 0; }
    int Unused8() override { return 0; }
    void* Map(int offset, int writable) override;
    bool Unmap() override;
    int Unused11() override { return 0; }
    int Unused12() override { return 0; }
    bool IsValid() override { return m_name != 0; }

    unsigned Name() const { return m_name; }
    bool IsMapped() const { return m_mapped; }

private:
    unsigned m_name;
    size_t m_bytes;
    uint32_t m_target = 0;
    bool m_mapped = false;
    long m_refs = 1;
};

class GLShader : public IGLShader {
public:
    GLShader(VideoHostGL* host, unsigned program);
    ~GLShader() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override { return --m_refs; }
    bool Use() override;
    bool SetInt(const char* name, int value) override;
    bool SetInt2(const char* name, int x, int y) override;
    int Unused8() override { return 0; }
    int Unused9() override { return 0; }
    bool SetFloat1(const char* name, float x) override;
    bool SetFloat2(const char* name, float x, float y) override;
    bool SetFloat3(const char* name, float x, float y, float z) override;
    bool SetFloat4(const char* name, float x, float y, float z, float w) override;
    int Unused14() override { return 0; }
    bool SetMatrix3(const char* name, const float* values) override;
    bool SetMatrix4(const char* name, const float* values) override;
    bool SetSampler(const char* name, IGLTexture* texture) override;
    int ListUniforms(void* buffer) override;
    bool GetAttribLocation(const char* name, int* location) override;
    int Unused20() override { return 0; }
    bool IsValid() override { return m_program != 0; }

    unsigned Program() const { return m_program; }

private:
    int Location(const char* name) const;

    VideoHostGL* m_host;
    unsigned m_program;
    std::vector<GLUniformRecord> m_uniforms;
    std::map<std::string, int> m_samplerUnits;
    long m_refs = 1;
};

class VideoHostGL : public IVideoHostGL {
public:
    explicit VideoHostGL(GLContext* context);
    ~VideoHostGL() override;
    VideoHostGL(const VideoHostGL&) = delete;
    VideoHostGL& operator=(const VideoHostGL&) = delete;

    GLContext* Context() const { return m_context; }
    // The video host TestEffect hands to the effect's GetGPUCaps.
    void SetVideoHost(IVideoHost* host) { m_videoHost = host; }

    // Refuse the k-th texture from now on (1 = the next); 0 refuses none.
    void FailTexture(int k) { m_failTextureAt = k > 0 ? m_textureRequests + k : 0; }
    // Refuse the k-th program from now on (1 = the next); 0 refuses none.
    void FailProgram(int k) { m_failProgramAt = k > 0 ? m_programRequests + k : 0; }
    // Refuse the k-th selection of a texture as the render target from now on (1 = the next); 0
    // refuses none. Going back to the default target is never refused.
    void FailRenderTarget(int k) { m_failTargetAt = k > 0 ? m_targetRequests + k : 0; }
    // Refuse the k-th read-back (ReadPixels) from now on (1 = the next); 0 refuses none.
    void FailReadBack(int k) { m_failReadBackAt = k > 0 ? m_readBackRequests + k : 0; }
    // How many of each were asked for so far, refused ones included.
    int TextureRequests() const { return m_textureRequests; }
    int ProgramRequests() const { return m_programRequests; }
    int RenderTargetRequests() const { return m_targetRequests; }
    int ReadBackRequests() const { return m_readBackRequests; }
    // Refuse every program one of whose stages contains `marker` (empty: none).
    void RefuseProgramsWith(const std::string& marker) { m_refuseMarker = marker; }
    // Refuse every program built from the stage record whose data is `stage` (null: none), e.g.
    // CommonShaders::ssBlur_VBlur.pData.
    void RefuseProgramsUsing(const void* stage) { m_refuseStage = stage; }
    // Allocate every new texture this much larger than asked, its region offset by left and top;
    // the margin is filled with a marker value. A texture made without pixels holds the poison
    // colour below in its region, so a copy of a texture no pass drew shows.
    void SetTexturePadding(int left, int top, int right, int bottom);
    // The highest sample count SetRenderTarget accepts (never above the context's).
    void SetSampleLimit(int samples) { m_sampleLimit = samples; }

    int LiveTextures() const;  // unnamed textures not yet freed
    int NamedTextures() const { return static_cast<int>(m_named.size()); }
    int LiveBuffers() const { return static_cast<int>(m_buffers.size()); }
    int LivePrograms() const { return static_cast<int>(m_shaders.size()); }
    int ForeignFrees() const { return m_foreignFrees; }
    // Buffers given back while still mapped.
    int MappedFrees() const { return m_mappedFrees; }
    int References() const { return static_cast<int>(m_refs); }
    const std::string& LastProgramLog() const { return m_lastLog; }
    // Samples asked for, in order, by every SetRenderTarget call with a texture.
    const std::vector<int>& SampleRequests() const { return m_sampleRequests; }
    // The texture of every such call, in order, refused ones included.
    const std::vector<const IGLTexture*>& TargetRequests() const { return m_targetTextures; }
    GLShader* FindShader(IGLShader* shader) const;
    GLTexture* FindTexture(IGLTexture* texture) const;

    // The whole allocated texture (margins included), rows tight, as stored.
    bool ReadWholeTexture(const TextureParams& texture, std::vector<unsigned char>* out);

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override { return --m_refs; }
    int Unused5() override { return 0; }
    int Unused6() override { return 0; }
    int Unused7() override { return 0; }
    int Unused8() override { return 0; }
    int Unused9() override { return 0; }
    int Unused10() override { return 0; }
    bool CreateTexture(IGLContext* context, TextureParams* out, const char* name, int width, int height,
                       PixelFormat format, const void* pixels, int rowBytes, bool* created) override;
    bool CreateBuffer(IGLContext* context, IGLBuffer** out, const void* data, size_t bytes, uint32_t usage,
                      int reserved1, int reserved2) override;
    int Unused13() override { return 0; }
    bool CreateShader(IGLContext* context, IGLShader** out, const void* vertexData, const void* fragmentData,
                      const void* geometryData, uint32_t vertexSize, uint32_t fragmentSize, uint32_t geometrySize,
                      uint32_t vertexTextLength, uint32_t fragmentTextLength, uint32_t geometryTextLength,
                      uint64_t vertexKey, uint64_t fragmentKey, uint64_t geometryKey) override;
    void FreeBuffer(IGLBuffer* buffer, bool wasValid) override;
    void FreeTexture(TextureParams* texture, bool wasValid) override;
    int Unused17() override { return 0; }
    void FreeShader(IGLShader* shader) override;
    bool SetRenderTarget(IGLContext* context, const TextureParams* target, int samples, bool reserved,
                         bool readBack) override;
    bool ResolveRenderTarget(IGLContext* context, TextureParams* target) override;
    bool ReadPixels(IGLContext* context, TextureParams* texture, int width, int height, int rowBytes,
                    void* destination) override;
    bool TestEffect(IVideoEffect* effect, GPUCaps* caps) override;
    int Unused23() override { return 0; }
    int Unused24() override { return 0; }
    int Unused25() override { return 0; }
    int GetInfoText(int kind, char* buffer, int size) override;

private:
    unsigned Compile(uint32_t kind, const void* data, uint32_t size, uint32_t textLength, uint64_t key);
    bool ReadRegion(GLTexture* texture, int left, int top, int width, int height, int rowBytes, void* destination);

    GLContext* m_context;
    IVideoHost* m_videoHost = nullptr;
    std::set<GLTexture*> m_textures;
    std::map<std::string, TextureParams> m_named;  // as first handed out
    std::set<GLBuffer*> m_buffers;
    std::set<GLShader*> m_shaders;
    int m_textureRequests = 0;
    int m_failTextureAt = 0;
    int m_programRequests = 0;
    int m_failProgramAt = 0;
    int m_targetRequests = 0;
    int m_failTargetAt = 0;
    int m_readBackRequests = 0;
    int m_failReadBackAt = 0;
    std::string m_refuseMarker;
    const void* m_refuseStage = nullptr;
    int m_padding[4] = {0, 0, 0, 0};
    int m_sampleLimit = 1 << 30;
    int m_foreignFrees = 0;
    int m_mappedFrees = 0;
    std::vector<int> m_sampleRequests;
    std::vector<const IGLTexture*> m_targetTextures;
    std::string m_lastLog;
    long m_refs = 1;
};

}  // namespace host
