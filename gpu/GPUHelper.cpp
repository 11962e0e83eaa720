/*
 * Gives effects a layer over the host's GL services: extension probing, saved and restored blend
 * state, textures, buffers, render targets, quads and shader programs. SetParams attaches host and
 * context for one call and ClearParams detaches them; between the two, a pass sets a target, binds
 * a program and draws a quad, as CopyWithConvert does. The size stored by SetRenderTarget reaches
 * the program in BindShader, so the target comes first. The current program and its helper point
 * at each other, and SetCurrentShader keeps both ends in step.
 */
#include "gpu/GPUHelper.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/Frame.h"
#include "gpu/GLHeaders.h"
#include "gpu/GLShaderProgram.h"

// ---------------------------------------------------------------------------------------------
// ARBHelper

namespace {

// "4.5 (Compatibility Profile) Mesa ..." and the like: the version leads the string.
bool VersionAtLeast(const char* version, int major, int minor) {
    int ma = 0, mi = 0;
    if (!version || std::sscanf(version, "%d.%d", &ma, &mi) != 2)
        return false;
    // Against 3.2, "4.0" passes on the major number alone, while "3.1" fails on the minor one.
    return ma > major || (ma == major && mi >= minor);
}

}  // namespace

bool ARBHelper::ExtensionListContains(const char* list, const char* name) {
    if (!list || !name || !*name)
        return false;
    const size_t length = std::strlen(name);
    // A hit counts only as a whole word. Looking for GL_EXT_blend in "GL_EXT_blend_color
    // GL_EXT_blend", the first hit is followed by an underscore, so the search moves on and finds
    // the second. hit[length] is at worst the list's terminating zero, and hit[-1] is not read at
    // the list's start.
    for (const char* hit = std::strstr(list, name); hit; hit = std::strstr(hit + 1, name)) {
        const bool starts = hit == list || hit[-1] == ' ';
        const char after = hit[length];
        if (starts && (after == 0 || after == ' '))
            return true;
    }
    return false;
}

bool ARBHelper::IsExtensionSupported(const char* name) {
    return ExtensionListContains(reinterpret_cast<const char*>(::glGetString(GL_EXTENSIONS)), name);
}

void* ARBHelper::GetProcAddress(const char* name) {
    // Opened on first use and kept for the process. Render threads may arrive here together, so
    // the open is done under a lock; a failed open is tried again on the next call.
    static std::mutex s_lock;
    static std::atomic<void*> s_library{nullptr};
    if (!name)
        return nullptr;
    // The acquire load pairs with the release store below, so a thread that sees the handle may
    // use it without the lock. The second load, under the lock, keeps a thread that waited from
    // opening the library again.
    void* library = s_library.load(std::memory_order_acquire);
    if (!library) {
        std::lock_guard<std::mutex> lock(s_lock);
        library = s_library.load(std::memory_order_relaxed);
        if (!library) {
            library = ::dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
            if (!library)
                return nullptr;
            s_library.store(library, std::memory_order_release);
        }
    }
    return ::dlsym(library, name);
}

void ARBHelper::CopyRecord(const ARBHelperRecord* record) {
    // With no record, the flags read as absent and the function pointers are null.
    if (record)
        std::memcpy(&m_ARB, record, sizeof m_ARB);
    else
        std::memset(&m_ARB, 0, sizeof m_ARB);
}

// The flag is written in both cases, so a missing extension also clears what a copied record said.
bool ARBHelper::Probe(ARBExtension flag, const char* name) {
    bool present = IsExtensionSupported(name);
    Store(flag, present);
    return present;
}

bool ARBHelper::InitExtensions() {
    // Without an extension list there is no current context to probe: no flag may stay set from a
    // record copied earlier.
    if (!::glGetString(GL_EXTENSIONS)) {
        std::memset(m_ARB.bFlags, 0, sizeof m_ARB.bFlags);
        m_ARB.pglDrawArraysInstancedARB = nullptr;
        m_ARB.pglDrawElementsInstancedARB = nullptr;
        m_ARB.pglGetQueryObjecti64vEXT = nullptr;
        return false;
    }

    if (!Probe(kARB_shader_objects, "GL_ARB_shader_objects") ||
        !Probe(kEXT_framebuffer_object, "GL_EXT_framebuffer_object") ||
        !Probe(kARB_multitexture, "GL_ARB_multitexture"))
        return false;

    bool blending = Probe(kEXT_blend_color, "GL_EXT_blend_color");
    // Probe stands before && so that each of the four flags is recorded even after one was
    // missing. All four are needed, as GLBlender works with a constant colour, minimum and
    // maximum, and separate equations and factors.
    blending = Probe(kEXT_blend_minmax, "GL_EXT_blend_minmax") && blending;
    blending = Probe(kEXT_blend_func_separate, "GL_EXT_blend_func_separate") && blending;
    blending = Probe(kEXT_blend_equation_separate, "GL_EXT_blend_equation_separate") && blending;
    if (!blending)
        return false;

    Probe(kEXT_framebuffer_blit, "GL_EXT_framebuffer_blit");
    Probe(kEXT_framebuffer_multisample, "GL_EXT_framebuffer_multisample");
    Probe(kARB_occlusion_query, "GL_ARB_occlusion_query");

    m_ARB.pglGetQueryObjecti64vEXT = reinterpret_cast<PFN_GetQueryObjecti64v>(GetProcAddress("glGetQueryObjecti64vEXT"));
    // The flag is set here only with both the function pointer and the extension, so callers can
    // test the flag alone. The instancing flag below follows the same rule.
    Store(kEXT_timer_query, m_ARB.pglGetQueryObjecti64vEXT && IsExtensionSupported("GL_EXT_timer_query"));

    Probe(kARB_pixel_buffer_object, "GL_ARB_pixel_buffer_object");
    Probe(kARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object");
    Probe(kARB_vertex_program, "GL_ARB_vertex_program");
    Probe(kATI_meminfo, "GL_ATI_meminfo");
    Probe(kNVX_gpu_memory_info, "GL_NVX_gpu_memory_info");

    m_ARB.pglDrawArraysInstancedARB = reinterpret_cast<PFN_DrawArraysInstanced>(GetProcAddress("glDrawArraysInstancedARB"));
    m_ARB.pglDrawElementsInstancedARB =
        reinterpret_cast<PFN_DrawElementsInstanced>(GetProcAddress("glDrawElementsInstancedARB"));
    Store(kARB_draw_instanced, m_ARB.pglDrawArraysInstancedARB && m_ARB.pglDrawElementsInstancedARB &&
                                   IsExtensionSupported("GL_ARB_draw_instanced"));

    // Mesa lists neither geometry extension although every 3.2 context runs geometry stages.
    Store(kEXT_geometry_shader4, IsExtensionSupported("GL_EXT_geometry_shader4") ||
                                     IsExtensionSupported("GL_ARB_geometry_shader4") ||
                                     VersionAtLeast(reinterpret_cast<const char*>(::glGetString(GL_VERSION)), 3, 2));
    Store(kARB_unused_flag, false);
    Probe(kARB_half_float_vertex, "GL_ARB_half_float_vertex");
    return true;
}

// ---------------------------------------------------------------------------------------------
// GLBlender

uint32_t GPUHelper::GLBlender::MapEquation(int equation) {
    switch (equation) {
    case kBlendAdd: return GL_FUNC_ADD;
    case kBlendSubtract: return GL_FUNC_SUBTRACT;
    case kBlendMin: return GL_MIN;
    case kBlendMax: return GL_MAX;
    default: return 0;
    }
}

uint32_t GPUHelper::GLBlender::MapFactor(int factor) {
    // The factor's number is the index, so the order of the entries is the mapping: 6 gives
    // GL_SRC_ALPHA. Numbers outside 0 to 13 give GL_ZERO.
    static const uint32_t s_factors[] = {
        GL_ZERO,      GL_ONE,       GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,      GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR,     GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,      GL_DST_ALPHA,
        GL_ONE_MINUS_DST_ALPHA,     GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA,
        GL_ONE_MINUS_CONSTANT_ALPHA,
    };
    if (factor < 0 || factor >= static_cast<int>(sizeof s_factors / sizeof s_factors[0]))
        return GL_ZERO;
    return s_factors[factor];
}

bool GPUHelper::GLBlender::Initialize(IGLContext* context) {
    // A null context is accepted: m_pContext stays null, which makes Enable, Disable and
    // BlendFuncSeparate answer false and Terminate restore nothing.
    m_pContext = nullptr;
    if (!context)
        return true;
    m_pContext = context;
    // GL's defaults stand in for anything the context does not write.
    float color[4] = {0, 0, 0, 0};
    // The order is equation RGB and alpha, source RGB and alpha, destination RGB and alpha.
    // Terminate regroups the factors, because BlendFuncSeparate takes source and destination RGB
    // before the alpha pair.
    int values[6] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE, GL_ZERO, GL_ZERO};
    context->GetFloatv(GL_BLEND_COLOR, color, 4);
    context->GetIntegerv(GL_BLEND_EQUATION_RGB, &values[0], 1);
    context->GetIntegerv(GL_BLEND_EQUATION_ALPHA, &values[1], 1);
    context->GetIntegerv(GL_BLEND_SRC_RGB, &values[2], 1);
    context->GetIntegerv(GL_BLEND_SRC_ALPHA, &values[3], 1);
    context->GetIntegerv(GL_BLEND_DST_RGB, &values[4], 1);
    context->GetIntegerv(GL_BLEND_DST_ALPHA, &values[5], 1);
    std::memcpy(m_fColor, color, sizeof m_fColor);
    m_nEquationRGB = static_cast<uint32_t>(values[0]);
    m_nEquationAlpha = static_cast<uint32_t>(values[1]);
    m_nSrcRGB = static_cast<uint32_t>(values[2]);
    m_nSrcAlpha = static_cast<uint32_t>(values[3]);
    m_nDstRGB = static_cast<uint32_t>(values[4]);
    m_nDstAlpha = static_cast<uint32_t>(values[5]);
    return true;
}

bool GPUHelper::GLBlender::Terminate() {
    if (m_pContext) {
        m_pContext->BlendColor(m_fColor[0], m_fColor[1], m_fColor[2], m_fColor[3]);
        m_pContext->BlendEquationSeparate(m_nEquationRGB, m_nEquationAlpha);
        m_pContext->BlendFuncSeparate(m_nSrcRGB, m_nDstRGB, m_nSrcAlpha, m_nDstAlpha);
        // Whether blending was on is not saved; it is left off. Dropping the context below makes a
        // second Terminate do nothing.
        m_pContext->Disable(GL_BLEND);
    }
    m_pContext = nullptr;
    return true;
}

bool GPUHelper::GLBlender::Enable(BlendEquation rgb, BlendEquation alpha) {
    if (!m_pContext || !m_pContext->Enable(GL_BLEND))
        return false;
    return m_pContext->BlendEquationSeparate(MapEquation(rgb), MapEquation(alpha));
}

bool GPUHelper::GLBlender::Disable() { return m_pContext && m_pContext->Disable(GL_BLEND); }

bool GPUHelper::GLBlender::BlendFuncSeparate(BlendFactor srcRGB, BlendFactor dstRGB, BlendFactor srcAlpha,
                                             BlendFactor dstAlpha) {
    if (!m_pContext)
        return false;
    return m_pContext->BlendFuncSeparate(MapFactor(srcRGB), MapFactor(dstRGB), MapFactor(srcAlpha),
                                         MapFactor(dstAlpha));
}

// ---------------------------------------------------------------------------------------------
// The final copy's two stages, plain GLSL. Effects that write the copy out themselves use them too.

const char GPUHelper::_s_czSimpleVertexShaderData[] =
    "uniform vec2 texCoordScale0;\n"
    "uniform vec2 texCoordShift0;\n"
    "varying vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "\tgl_Position=gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "\ttexCoord=texCoordShift0 + gl_MultiTexCoord0.xy*texCoordScale0;\n"
    "}";
// src.grab exchanges red with green and blue with alpha: (0.1, 0.2, 0.3, 0.4) is written as (0.2,
// 0.1, 0.4, 0.3). CopyWithConvert turns this on for swapped destination formats.
const char GPUHelper::_s_czFragmentCopyWithConvert[] =
    "#define SWAP_CHANNELS_WTO(swapFlag, src, dst) if (swapFlag==1) dst = src.grab; else dst = src\n"
    "uniform sampler2D Tex;\n"
    "uniform int SwapChannelsDst;\n"
    "varying vec2 texCoord;\n"
    "void main(){\n"
    "\tSWAP_CHANNELS_WTO(SwapChannelsDst,texture2D(Tex,texCoord.xy),gl_FragColor);\n"
    "}";
// The lengths leave out the terminating zero. An edit that changes the length of either text stops
// the build until its number is changed too.
static_assert(sizeof GPUHelper::_s_czSimpleVertexShaderData - 1 == 215);
static_assert(sizeof GPUHelper::_s_czFragmentCopyWithConvert - 1 == 260);

GPUHelper::ShaderStruct GPUHelper::PlainText(const char* text) {
    return ShaderStruct{text, text ? static_cast<uint32_t>(std::strlen(text)) : 0u, 0u, 0u};
}

// ---------------------------------------------------------------------------------------------
// GPUHelper: set-up

GPUHelper::~GPUHelper() {
    // A program may outlive its helper; without this its Detach would follow a pointer to a
    // destroyed object.
    if (m_pCurrentProgram)
        m_pCurrentProgram->m_pCurrentOf = nullptr;
}

bool GPUHelper::SetParams(IVideoHostGL* host, IGLContext* context) {
    m_pHostGL = host;
    m_pContext = context;
    if (context) {
        CopyRecord(context->GetARBHelper());
        m_nTextures = m_nShaders = m_nBuffers = 0;
        m_Blender.Initialize(context);
    } else {
        m_Blender.Terminate();
    }
    return true;
}

void GPUHelper::ClearParams() {
    m_pHostGL = nullptr;
    m_pContext = nullptr;
    // GLBlender keeps its own context pointer, so it can still restore after m_pContext is cleared
    // above.
    if (m_Blender.Context())
        m_Blender.Terminate();
    SetCurrentShader(nullptr);
    m_bMultisampled = false;
}

// Inside the class this name hides the global GL function, so an unqualified glDisable comes here;
// without a context it does nothing.
void GPUHelper::glDisable(uint32_t cap) {
    if (m_pContext)
        m_pContext->Disable(cap);
}

// ---------------------------------------------------------------------------------------------
// Textures and buffers

bool GPUHelper::CreateTexture(TextureParams& out, int width, int height, PixelFormat format, const void* pixels,
                              int rowBytes) {
    if (!m_pHostGL)
        return false;
    bool ok = m_pHostGL->CreateTexture(m_pContext, &out, nullptr, width, height, format, pixels, rowBytes, nullptr);
    if (ok)
        ++m_nTextures;
    return ok;
}

bool GPUHelper::CreateNamedTexture(TextureParams& out, const char* name, int width, int height, PixelFormat format,
                                   const void* pixels, int rowBytes, bool* created) {
    if (!m_pHostGL)
        return false;
    bool ok = m_pHostGL->CreateTexture(m_pContext, &out, name, width, height, format, pixels, rowBytes, created);
    if (ok)
        ++m_nTextures;
    return ok;
}

bool GPUHelper::FreeTexture(TextureParams& texture) {
    if (!m_pHostGL)
        return true;
    // Read before the host call, which may end the object. Only a valid texture lowers the count,
    // but the host is called in either case.
    const bool valid = texture.pTexture && texture.pTexture->IsValid();
    m_pHostGL->FreeTexture(&texture, valid);
    if (valid)
        --m_nTextures;
    texture.pTexture = nullptr;
    return true;
}

bool GPUHelper::CreateBuffer(IGLBuffer** out, const void* data, size_t bytes, uint32_t usage) {
    if (!out)
        return false;
    *out = nullptr;
    if (!m_pHostGL)
        return false;
    bool ok = m_pHostGL->CreateBuffer(m_pContext, out, data, bytes, usage, 0, 0) && *out;
    if (ok)
        ++m_nBuffers;
    return ok;
}

bool GPUHelper::BindBuffer(uint32_t target, IGLBuffer* buffer) {
    if (buffer)
        return buffer->Bind(target);
    return m_pContext && m_pContext->BindBuffer(target, 0);
}

bool GPUHelper::FreeBuffer(IGLBuffer* buffer) {
    if (!m_pHostGL)
        return true;
    const bool valid = buffer && buffer->IsValid();
    m_pHostGL->FreeBuffer(buffer, valid);
    if (valid)
        --m_nBuffers;
    return true;
}

bool CGPUBuffer::Create(const void* data, size_t bytes, uint32_t usage) {
    Free();
    return m_helper.CreateBuffer(&m_pBuffer, data, bytes, usage);
}

void* CGPUBuffer::Map() {
    if (!m_pBuffer || m_bMapped)
        return nullptr;
    void* bytes = m_pBuffer->Map(0, 1);
    m_bMapped = bytes != nullptr;
    return bytes;
}

bool CGPUBuffer::Unmap() {
    if (!m_bMapped)
        return false;
    m_bMapped = false;
    return m_pBuffer->Unmap();
}

void CGPUBuffer::Free() {
    // Unmapped before it is freed, and m_bMapped is cleared on the way, so a later Map on a new
    // buffer is accepted.
    if (m_bMapped)
        Unmap();
    if (m_pBuffer)
        m_helper.FreeBuffer(m_pBuffer);
    m_pBuffer = nullptr;
}

bool GPUHelper::ReadBack(TextureParams& texture, CFrame& frame) {
    if (!m_pHostGL || !texture.pTexture || !frame.m_pBuffer || frame.m_nWidth <= 0 || frame.m_nHeight <= 0 ||
        frame.m_nWidth > texture.nRoiWidth || frame.m_nHeight > texture.nRoiHeight)
        return false;
    const bool floats = texture.pfPixelFormat == kPixelFormatBGRA32F || texture.pfPixelFormat == kPixelFormatARGB32F ||
                        texture.pfPixelFormat == kPixelFormatRGBA32F_GPU ||
                        texture.pfPixelFormat == kPixelFormatRGBA32FSwapped_GPU;
    const bool bytes = texture.pfPixelFormat == kPixelFormatBGRA8 || texture.pfPixelFormat == kPixelFormatARGB8;
    // Four 32-bit floats take 16 bytes per pixel and four 8-bit channels take 4. A format in
    // neither group is refused even when the frame's depth is 4.
    if (frame.m_nDepth != (floats ? 16 : 4) || (!floats && !bytes))
        return false;
    return m_pHostGL->ReadPixels(m_pContext, &texture, frame.m_nWidth, frame.m_nHeight, frame.m_nByteSpan,
                                 frame.m_pBuffer);
}

// ---------------------------------------------------------------------------------------------
// Render targets and drawing

bool GPUHelper::SetRenderTarget(const TextureParams* target, bool multisample, bool reserved, bool readBack) {
    m_bMultisampled = target && multisample;
    if (!m_pHostGL)
        return false;
    if (!m_bMultisampled) {
        if (!m_pHostGL->SetRenderTarget(m_pContext, target, 0, reserved, readBack))
            return false;
    } else {
        int samples = 0;
        if (m_pContext)
            m_pContext->GetIntegerv(GL_MAX_SAMPLES_EXT, &samples, 1);
        // Halving starts the search at 7 or fewer: a limit of 8, 16 or 32 gives 4, while 6 stays
        // 6.
        while (samples > 7)
            samples >>= 1;
        // Ask for fewer samples until the host agrees; it may refuse even none.
        while (!m_pHostGL->SetRenderTarget(m_pContext, target, samples, reserved, readBack)) {
            // From 4 the tries are 4, 2, 1 and 0. A refusal at 0 has to end the loop, since 0
            // halves to 0 and the same request would repeat.
            if (samples <= 0)
                return false;
            samples >>= 1;
        }
    }
    // Stored only after the host agreed; BindShader passes this size to the program. No target
    // means 0 by 0.
    m_nRTWidth = target ? target->nRoiWidth : 0;
    m_nRTHeight = target ? target->nRoiHeight : 0;
    return true;
}

// Clears colour alone, over the whole target and not just the viewport, though an active scissor
// box or colour mask still applies.
bool GPUHelper::ClearCurrentRT(float r, float g, float b, float a) {
    ::glClearColor(r, g, b, a);
    ::glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void GPUHelper::SetGLStates() {
    // Targets carry no depth buffer, so the depth test set here passes every fragment.
    ::glClearDepth(0);
    ::glDepthFunc(GL_GREATER);
    if (m_pContext) {
        m_pContext->Enable(GL_DEPTH_TEST);
        m_pContext->Disable(GL_ALPHA_TEST);
    }
    m_Blender.Disable();
    if (m_pContext) {
        m_pContext->Disable(GL_LIGHTING);
        m_pContext->Disable(GL_TEXTURE_2D);
    }
    ::glColor3f(1, 1, 1);
}

// Places the origin in the middle, with one unit per pixel when width and height are the target's
// size: 200 wide gives -100 to 100. GetPolygonRect uses the stored halves, so this must run before
// a quad is built.
void GPUHelper::ConfigProjectionMatrix(double width, double height) {
    m_dQuadDepth = 0;
    m_dHalfWidth = width / 2;
    m_dHalfHeight = height / 2;
    ::glMatrixMode(GL_PROJECTION);
    ::glLoadIdentity();
    ::glOrtho(-m_dHalfWidth, m_dHalfWidth, -m_dHalfHeight, m_dHalfHeight, 2, 12);
}

// The eye stands at z = 5 looking towards z = 0, so a quad near depth 0 is 5 units away and inside
// the 2 to 12 range set by glOrtho.
void GPUHelper::ConfigModelViewMatrix() {
    ::glMatrixMode(GL_MODELVIEW);
    ::glLoadIdentity();
    ::gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
}

void GPUHelper::GetPolygonRect(bool flip, const GPUStuff::TextureRect* part, GPUStuff::Point2 corners[2]) const {
    const GPUStuff::TextureRect r = part ? *part : GPUStuff::TextureRect{0, 0, 1, 1};
    const double hw = m_dHalfWidth, hh = m_dHalfHeight;
    // Fractions of the target become centred units: with a half width of 100, x0 = 0.25 gives -50
    // and x1 = 0.75 gives 50.
    float left = static_cast<float>(r.x0 * 2 * hw - hw);
    float right = static_cast<float>(r.x1 * 2 * hw - hw);
    float bottom = static_cast<float>(r.y0 * 2 * hh - hh);
    float top = static_cast<float>(r.y1 * 2 * hh - hh);
    // Swapping the ends mirrors the picture inside the same rectangle; the part does not move.
    if (flip)
        std::swap(bottom, top);
    corners[0] = {left, bottom};
    corners[1] = {right, top};
}

void GPUHelper::DrawQuad(bool flip, const GPUStuff::TextureRect* part, bool multiTexture) {
    GPUStuff::Point2 c[2];
    GetPolygonRect(flip, part, c);
    const float z = static_cast<float>(m_dQuadDepth - 0.00001);
    // Texture coordinates stay 0..1 whatever the part: the shaders map them into each texture's
    // region through the unit uniforms.
    const float corners[4][4] = {
        {0, 0, c[0].x, c[0].y},
        {0, 1, c[0].x, c[1].y},
        {1, 0, c[1].x, c[0].y},
        {1, 1, c[1].x, c[1].y},
    };
    ::glBegin(GL_TRIANGLE_STRIP);
    // Without flip the strip runs lower left, upper left, lower right, upper right, so its two
    // triangles fill the rectangle. The coordinate precedes glVertex3f because a vertex takes
    // whatever is current at that moment.
    for (const auto& v : corners) {
        if (multiTexture)
            ::glMultiTexCoord2fARB(GL_TEXTURE0, v[0], v[1]);
        else
            ::glTexCoord2f(v[0], v[1]);
        ::glVertex3f(v[2], v[3], z);
    }
    ::glEnd();
}

bool GPUHelper::BuildQuad(const TextureParams& t0, bool flip, const GPUStuff::TextureRect* part) {
    // Takes effect only if the unit has not been filled since the last bind. The whole region is
    // given even when part is set, because part limits where the quad lands and not what it shows.
    if (m_pCurrentProgram && m_pCurrentProgram->IsAutomatic())
        m_pCurrentProgram->SetTexInf(0, t0, GPUStuff::TextureRect{0, 0, 1, 1});
    DrawQuad(flip, part, false);
    return true;
}

bool GPUHelper::BuildQuad(const TextureParams& t0, const TextureParams& t1, bool flip,
                          const GPUStuff::TextureRect* part) {
    if (m_pCurrentProgram && m_pCurrentProgram->IsAutomatic()) {
        m_pCurrentProgram->SetTexInf(0, t0, GPUStuff::TextureRect{0, 0, 1, 1});
        m_pCurrentProgram->SetTexInf(1, t1, GPUStuff::TextureRect{0, 0, 1, 1});
    }
    DrawQuad(flip, part, true);
    return true;
}

bool GPUHelper::CopyWithConvert(TextureParams* source, TextureParams* destination) {
    if (!source || !destination)
        return false;
    // Not automatic: the two shaders take the region through uniforms set by hand below, and
    // BuildQuad then skips SetTexInf.
    GLShaderProgram program(false);
    if (!CreateShader(PlainText(_s_czSimpleVertexShaderData), PlainText(_s_czFragmentCopyWithConvert), program))
        return false;
    // A copy into whatever target happens to be current would land in the wrong picture.
    if (!SetRenderTarget(destination)) {
        FreeShader(program);
        return false;
    }
    BindShader(program);

    const float texWidth = static_cast<float>(source->nTexWidth);
    const float texHeight = static_cast<float>(source->nTexHeight);
    program.SetInt1("SwapChannelsDst", IsSwappedFormat(destination->pfPixelFormat) ? 1 : 0);
    program.SetTex2D("Tex", *source);
    // Takes 0..1 to the region's share of the texture: 100 texels at offset 50 in a texture 200
    // wide give scale 0.5 and shift 0.25, so sampling runs from 0.25 to 0.75.
    program.SetFloat2("texCoordScale0", source->nRoiWidth / texWidth, source->nRoiHeight / texHeight);
    program.SetFloat2("texCoordShift0", source->nRoiLeft / texWidth, source->nRoiTop / texHeight);
    // Flipping is needed only when the two pictures differ in row order; if both are flipped, a
    // straight copy is right.
    BuildQuad(*source, (source->bFlipped != 0) != (destination->bFlipped != 0), nullptr);

    ::glUseProgramObjectARB(0);
    SetRenderTarget(nullptr);
    FreeShader(program);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shader programs

bool GPUHelper::BuildProgram(const ShaderStruct& vertex, const ShaderStruct& fragment, const ShaderStruct* geometry,
                             GLShaderProgram& program) {
    program.Free();
    if (!m_pHostGL)
        return false;
    IGLShader* shader = nullptr;
    const ShaderStruct none{nullptr, 0, 0, 0};
    const ShaderStruct& g = geometry ? *geometry : none;
    bool ok = m_pHostGL->CreateShader(m_pContext, &shader, vertex.pData, fragment.pData, g.pData, vertex.nDataSize,
                                      fragment.nDataSize, g.nDataSize, vertex.nTextLength, fragment.nTextLength,
                                      g.nTextLength, vertex.nKey, fragment.nKey, g.nKey);
    // The pointer is tested apart from ok, because a shader handed out together with a failure
    // still has to be freed below.
    if (!shader)
        return false;
    // A shader the program does not take would otherwise be lost with the host's object.
    if (!ok || !program.Init(m_pHostGL, m_pContext, shader)) {
        m_pHostGL->FreeShader(shader);
        return false;
    }
    ++m_nShaders;
    return true;
}

bool GPUHelper::CreateShader(ShaderStruct vertex, ShaderStruct fragment, GLShaderProgram& program) {
    return BuildProgram(vertex, fragment, nullptr, program);
}

bool GPUHelper::CreateShaderG(ShaderStruct vertex, ShaderStruct fragment, ShaderStruct geometry,
                              GLShaderProgram& program) {
    if (!Has(kEXT_geometry_shader4))
        return false;
    return BuildProgram(vertex, fragment, &geometry, program);
}

bool GPUHelper::BindShader(GLShaderProgram& program) {
    SetCurrentShader(&program);
    return program.Bind(m_nRTWidth, m_nRTHeight);
}

bool GPUHelper::FreeShader(GLShaderProgram& program) {
    // Read before Free, which clears m_pShader. Free also detaches the program if it was the
    // current one.
    const bool valid = program.m_pShader && program.m_pShader->IsValid();
    program.Free();
    if (valid)
        --m_nShaders;
    return true;
}

// Fills units 0 to 2 ahead of the draw, one more than BuildQuad reaches. A null texture leaves its
// unit open for a later SetTexInf in the same bind.
bool GPUHelper::PrepareShader(const TextureParams* t0, const TextureParams* t1, const TextureParams* t2) {
    if (!m_pCurrentProgram || !m_pCurrentProgram->IsAutomatic())
        return true;
    const GPUStuff::TextureRect whole{0, 0, 1, 1};
    if (t0)
        m_pCurrentProgram->SetTexInf(0, *t0, whole);
    if (t1)
        m_pCurrentProgram->SetTexInf(1, *t1, whole);
    if (t2)
        m_pCurrentProgram->SetTexInf(2, *t2, whole);
    return true;
}

void GPUHelper::SetCurrentShader(GLShaderProgram* program) {
    // The old program loses its back pointer first, so freeing it later does not reach into this
    // helper.
    if (m_pCurrentProgram && m_pCurrentProgram != program)
        m_pCurrentProgram->m_pCurrentOf = nullptr;
    m_pCurrentProgram = program;
    if (program) {
        // A program current in another helper is taken away from it, so it is current in one
        // helper at most.
        if (program->m_pCurrentOf && program->m_pCurrentOf != this)
            program->m_pCurrentOf->m_pCurrentProgram = nullptr;
        program->m_pCurrentOf = this;
    }
}
