// The one object through which an effect and every GPU operation reaches the host's OpenGL.
//
// A GPUHelper holds the host's GL interfaces only between the set-up and the teardown of one host
// call (GPUEffectHelper does both); outside a call it holds no GL object and no host pointer.
// Direct GL calls (matrices, immediate-mode quads, clears) go to the context the host made current
// on the calling thread.
#pragma once

#include <cstdint>

#include "core/Interfaces.h"
#include "core/PixelTypes.h"
#include "gpu/GLInterfaces.h"

class CFrame;
class GLShaderProgram;

namespace GPUStuff {

// A part of the render target, in 0..1 on both axes.
struct TextureRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

struct Point2 {
    float x;
    float y;
};

}  // namespace GPUStuff

// IsSwappedFormat and UnswappedFormat (1, 4 and 9 are the channel-swapped twins of 0, 3 and 8)
// come from core/PixelTypes.h.

// The extension flags and the entry points looked up by name, in the layout the host's context
// record shares (ARBHelperRecord).
class ARBHelper {
public:
    // True when `name` occurs in the context's extension list as a whole word.
    static bool IsExtensionSupported(const char* name);
    // The same test on a given space-separated list; false for a null list or name.
    static bool ExtensionListContains(const char* list, const char* name);
    // An entry point of the GL library, looked up by name; null when it has none.
    static void* GetProcAddress(const char* name);

    // The probe every effect runs at the start of its capability check: writes the flags and the
    // entry points, and answers whether the effects' minimum set is present.
    bool InitExtensions();

    bool Has(ARBExtension flag) const { return m_ARB.bFlags[flag] != 0; }
    const ARBHelperRecord& Record() const { return m_ARB; }

protected:
    // Copies a context's record whole; a context without one leaves every flag and entry point
    // clear.
    void CopyRecord(const ARBHelperRecord* record);
    void Store(ARBExtension flag, bool value) { m_ARB.bFlags[flag] = value ? 1 : 0; }
    bool Probe(ARBExtension flag, const char* name);

    ARBHelperRecord m_ARB{};
};

class GLGuard {};

class GPUHelper : public ARBHelper, public GLGuard {
public:
    // One shader stage as the host builds it. Plain GLSL text: nDataSize = its length,
    // nTextLength = 0, nKey = 0. The library hands the fields over unchanged.
    struct ShaderStruct {
        const void* pData;
        uint32_t nDataSize;
        uint32_t nTextLength;
        uint64_t nKey;
    };

    enum BlendEquation : int { kBlendAdd = 0, kBlendSubtract = 1, kBlendMin = 2, kBlendMax = 3 };
    enum BlendFactor : int {
        kZero = 0,
        kOne,
        kSrcColor,
        kOneMinusSrcColor,
        kDstColor,
        kOneMinusDstColor,
        kSrcAlpha,
        kOneMinusSrcAlpha,
        kDstAlpha,
        kOneMinusDstAlpha,
        kConstantColor,
        kOneMinusConstantColor,
        kConstantAlpha,
        kOneMinusConstantAlpha,
    };

    // The blend state of the context as it was at the start of a host call, set back at its end.
    class GLBlender {
    public:
        bool Initialize(IGLContext* context);
        bool Terminate();
        bool Enable(BlendEquation rgb, BlendEquation alpha);
        bool Disable();
        bool BlendFuncSeparate(BlendFactor srcRGB, BlendFactor dstRGB, BlendFactor srcAlpha, BlendFactor dstAlpha);
        IGLContext* Context() const { return m_pContext; }

        static uint32_t MapEquation(int equation);
        static uint32_t MapFactor(int factor);

    private:
        IGLContext* m_pContext = nullptr;
        float m_fColor[4] = {0, 0, 0, 0};
        uint32_t m_nEquationRGB = 0;
        uint32_t m_nEquationAlpha = 0;
        uint32_t m_nSrcRGB = 0;
        uint32_t m_nSrcAlpha = 0;
        uint32_t m_nDstRGB = 0;
        uint32_t m_nDstAlpha = 0;
    };

    // The final copy's plain GLSL stages, 215 and 260 characters.
    static const char _s_czSimpleVertexShaderData[];
    static const char _s_czFragmentCopyWithConvert[];
    // A record for plain GLSL text: size = its length, text length 0, value 0.
    static ShaderStruct PlainText(const char* text);

    GPUHelper() = default;
    ~GPUHelper();
    GPUHelper(const GPUHelper&) = delete;
    GPUHelper& operator=(const GPUHelper&) = delete;

    // Attaches the host's interfaces for one call (with a context: copies its extension record and
    // saves its blend state), or, without a context, sets the saved blend state back.
    bool SetParams(IVideoHostGL* host, IGLContext* context);
    // Drops everything SetParams attached and sets the saved blend state back.
    void ClearParams();

    IVideoHostGL* HostGL() const { return m_pHostGL; }
    IGLContext* Context() const { return m_pContext; }
    GLBlender& Blender() { return m_Blender; }
    void glDisable(uint32_t cap);

    // Textures and buffers
    bool CreateTexture(TextureParams& out, int width, int height, PixelFormat format, const void* pixels = nullptr,
                       int rowBytes = 0);
    bool CreateNamedTexture(TextureParams& out, const char* name, int width, int height, PixelFormat format,
                            const void* pixels, int rowBytes, bool* created);
    // Always true. The record's texture pointer is cleared so a second free finds nothing.
    bool FreeTexture(TextureParams& texture);
    bool CreateBuffer(IGLBuffer** out, const void* data, size_t bytes, uint32_t usage);
    bool BindBuffer(uint32_t target, IGLBuffer* buffer);
    bool FreeBuffer(IGLBuffer* buffer);

    // Render targets and drawing
    bool SetRenderTarget(const TextureParams* target, bool multisample = false, bool reserved = false,
                         bool readBack = false);
    bool IsMultisampled() const { return m_bMultisampled; }
    void ClearMultisampled() { m_bMultisampled = false; }
    int RTWidth() const { return m_nRTWidth; }
    int RTHeight() const { return m_nRTHeight; }
    bool ClearCurrentRT(float r, float g, float b, float a);
    void SetGLStates();
    void ConfigProjectionMatrix(double width, double height);
    void ConfigModelViewMatrix();
    void ClearGLErrors() {}
    bool BuildQuad(const TextureParams& t0, bool flip, const GPUStuff::TextureRect* part);
    bool BuildQuad(const TextureParams& t0, const TextureParams& t1, bool flip, const GPUStuff::TextureRect* part);
    // (left, bottom) and (right, top) of the quad BuildQuad draws for `part`; flip exchanges the
    // two y values.
    void GetPolygonRect(bool flip, const GPUStuff::TextureRect* part, GPUStuff::Point2 corners[2]) const;
    // The final copy of a render into the host's destination texture.
    bool CopyWithConvert(TextureParams* source, TextureParams* destination);
    // The first frame.m_nWidth x frame.m_nHeight texels of the texture's region into the frame, rows
    // in the texture's memory order; depth 4 for 8-bit textures, 16 for float ones. False (the host's
    // answer, or a frame that does not fit the texture) means the frame holds nothing usable.
    bool ReadBack(TextureParams& texture, CFrame& frame);

    // Shader programs
    bool CreateShader(ShaderStruct vertex, ShaderStruct fragment, GLShaderProgram& program);
    bool CreateShaderG(ShaderStruct vertex, ShaderStruct fragment, ShaderStruct geometry, GLShaderProgram& program);
    bool BindShader(GLShaderProgram& program);
    bool FreeShader(GLShaderProgram& program);
    bool PrepareShader(const TextureParams* t0, const TextureParams* t1, const TextureParams* t2);
    // The program later draws set unit uniforms on. A program forgets this when it is freed or
    // destroyed, so the pointer never outlives the program.
    void SetCurrentShader(GLShaderProgram* program);
    GLShaderProgram* CurrentShader() const { return m_pCurrentProgram; }

    int LiveTextures() const { return m_nTextures; }
    int LiveShaders() const { return m_nShaders; }
    int LiveBuffers() const { return m_nBuffers; }

private:
    friend class GLShaderProgram;
    bool BuildProgram(const ShaderStruct& vertex, const ShaderStruct& fragment, const ShaderStruct* geometry,
                      GLShaderProgram& program);
    void DrawQuad(bool flip, const GPUStuff::TextureRect* part, bool multiTexture);

    GLBlender m_Blender;
    bool m_bMultisampled = false;
    IGLContext* m_pContext = nullptr;
    IVideoHostGL* m_pHostGL = nullptr;
    double m_dHalfWidth = 0;
    double m_dHalfHeight = 0;
    double m_dQuadDepth = 0;
    int32_t m_nRTWidth = 0;
    int32_t m_nRTHeight = 0;
    GLShaderProgram* m_pCurrentProgram = nullptr;
    int32_t m_nTextures = 0;
    int32_t m_nShaders = 0;
    int32_t m_nBuffers = 0;
};
static_assert(sizeof(GPUHelper::ShaderStruct) == 24);

// A buffer of one call: unmapped and given back to the host on every way out.
class CGPUBuffer {
public:
    explicit CGPUBuffer(GPUHelper& helper) : m_helper(helper) {}
    ~CGPUBuffer() { Free(); }
    CGPUBuffer(const CGPUBuffer&) = delete;
    CGPUBuffer& operator=(const CGPUBuffer&) = delete;

    bool Create(const void* data, size_t bytes, uint32_t usage);
    // The buffer's bytes for writing, or null; Unmap (or Free) ends the mapping.
    void* Map();
    bool Unmap();
    void Free();
    IGLBuffer* Get() const { return m_pBuffer; }

private:
    GPUHelper& m_helper;
    IGLBuffer* m_pBuffer = nullptr;
    bool m_bMapped = false;
};
