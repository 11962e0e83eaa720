/*
 * Sets up an OpenGL 4.5 context through EGL with no window or surface behind it, and passes state
 * changes and queries on to GL. Contexts in the process share one display, so a count kept under a
 * lock decides when it is terminated. Create leaves the new context current with its own small
 * framebuffer bound, and the later GL calls act on whatever context is current. The state setters
 * empty GL's error flags before their call, so that the answer speaks of that call alone.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>

// Must stand before the GL headers, which declare the newer entry points as functions only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "host/GLHost.h"

namespace host {

namespace {

// The surfaceless display is one per process; it is terminated when its last context goes.
std::mutex g_displayLock;
// Guarded by g_displayLock. It goes up only after a context was made current, so the failures
// before that point leave it as it was.
int g_displayUsers = 0;

// eglGetError tells the outcome of the thread's latest EGL call; the code is shown as four hex
// digits, such as 0x3003.
std::string EGLFailure(const char* what) {
    char code[32];
    std::snprintf(code, sizeof code, " (EGL error 0x%04X)", static_cast<unsigned>(eglGetError()));
    return std::string(what) + code;
}

// Large enough for any query the library makes; GL writes as many values as the name has.
constexpr int kQuerySlots = 512;

bool NoError() { return glGetError() == GL_NO_ERROR; }

// GL can hold several error flags and glGetError hands back one at a time, hence the loop.
void ClearErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace

// The layout is left untouched when the answer is false. ARGB shares the BGRA layout, so its
// channels arrive moved: the bytes 255, 10, 20, 30 (A, R, G, B) are taken as blue 255, green 10,
// red 20, alpha 30.
bool TexelLayoutOf(PixelFormat format, TexelLayout* layout) {
    switch (format) {
    case kPixelFormatBGRA8:
    case kPixelFormatARGB8: *layout = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4}; return true;
    case kPixelFormatBGRA32F:
    case kPixelFormatARGB32F:
    case kPixelFormatRGBA32F_GPU:
    case kPixelFormatRGBA32FSwapped_GPU: *layout = {GL_RGBA32F, GL_BGRA, GL_FLOAT, 16}; return true;
    case kPixelFormatGray8: *layout = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1}; return true;
    case kPixelFormatGray32F: *layout = {GL_R32F, GL_RED, GL_FLOAT, 4}; return true;
    default: return false;
    }
}

int TexelBytes(PixelFormat format) {
    TexelLayout layout;
    return TexelLayoutOf(format, &layout) ? layout.bytes : 0;
}

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return std::unique_ptr<GLContext>();
    };
    // Asked without a display, EGL lists its client extensions; an EGL that has no such list
    // answers null.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !std::strstr(client, "EGL_MESA_platform_surfaceless"))
        return fail("EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)");

    // Held from here through the setup, so that the destructor of another context cannot terminate
    // the shared display between eglInitialize and the count going up. EGL by default does not
    // count initialisations itself: one eglTerminate ends the display for every user.
    std::lock_guard<std::mutex> lock(g_displayLock);
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail(EGLFailure("no surfaceless EGL display"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return fail(EGLFailure("eglInitialize failed"));
    // The bound API is a per-thread setting that starts as OpenGL ES, so it has to be changed
    // before the context is created.
    if (!eglBindAPI(EGL_OPENGL_API))
        return fail(EGLFailure("EGL has no desktop OpenGL"));
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return fail(EGLFailure("no OpenGL 4.5 compatibility context"));
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return fail(EGLFailure("eglMakeCurrent failed"));
    }
    ++g_displayUsers;

    std::unique_ptr<GLContext> result(new GLContext());
    result->m_display = display;
    result->m_context = context;

    glGenTextures(1, &result->m_defaultTexture);
    glBindTexture(GL_TEXTURE_2D, result->m_defaultTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kDefaultSize, kDefaultSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps. With the top level set to 0, the single level
    // makes the texture complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &result->m_defaultFramebuffer);
    // This binding stays after Create returns, so drawing lands here until another framebuffer is
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, result->m_defaultFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, result->m_defaultTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("the default render target is incomplete");
    // A context first made current without a surface starts with an empty viewport, so the size is
    // given by hand.
    glViewport(0, 0, kDefaultSize, kDefaultSize);
    glGetIntegerv(GL_MAX_SAMPLES, &result->m_maxSamples);
    result->ProbeRecord();
    return result;
}

// GL deletes act on the current context, so this one is made current first, and the deletes are
// skipped if that fails. Afterwards the calling thread has no current context, even if another one
// was current before; call MakeCurrent on that one to go on using it.
GLContext::~GLContext() {
    if (!m_display)
        return;
    std::lock_guard<std::mutex> lock(g_displayLock);
    EGLDisplay display = static_cast<EGLDisplay>(m_display);
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context))) {
        glDeleteFramebuffers(1, &m_defaultFramebuffer);
        glDeleteTextures(1, &m_defaultTexture);
    }
    // EGL puts off destroying a context that is still current, so it is let go first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(m_context));
    // With two contexts the first destructor takes the count from 2 to 1 and keeps the display;
    // the second reaches 0 and ends it.
    if (--g_displayUsers == 0)
        eglTerminate(display);
}

bool GLContext::MakeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(m_context));
}

bool GLContext::ReleaseCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The one-string list exists in the compatibility profile; a core profile answers null to this
// query.
std::string GLContext::Extensions() const {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return list ? list : "";
}

// The host's own record, from the context's extension list; the library copies it and may probe
// again. Mesa lists no geometry extension, but a 3.2 or later context runs geometry stages.
void GLContext::ProbeRecord() {
    // Whole names are compared. A substring search would take GL_EXT_framebuffer_blit_layers for
    // GL_EXT_framebuffer_blit.
    std::set<std::string> listed;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            listed.insert(reinterpret_cast<const char*>(name));
    // The position of a name is its index in bFlags, so the order must not change. The null entry
    // holds place 18, and its flag stays 0.
    static const char* const s_names[kARBExtensionCount] = {
        "GL_ARB_shader_objects",         "GL_EXT_framebuffer_object",      "GL_ARB_multitexture",
        "GL_EXT_blend_color",            "GL_EXT_blend_minmax",            "GL_EXT_blend_func_separate",
        "GL_EXT_blend_equation_separate", "GL_EXT_framebuffer_blit",       "GL_EXT_framebuffer_multisample",
        "GL_ARB_occlusion_query",        "GL_EXT_timer_query",             "GL_ARB_pixel_buffer_object",
        "GL_ARB_vertex_buffer_object",   "GL_ARB_vertex_program",          "GL_ATI_meminfo",
        "GL_NVX_gpu_memory_info",        "GL_ARB_draw_instanced",          "GL_EXT_geometry_shader4",
        nullptr,                         "GL_ARB_half_float_vertex",
    };
    std::memset(&m_record, 0, sizeof m_record);
    for (int i = 0; i < kARBExtensionCount; ++i)
        m_record.bFlags[i] = s_names[i] && listed.count(s_names[i]) ? 1 : 0;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Version 3.1 needs the extension listed, while 3.2 and 4.5 pass by number alone.
    if (listed.count("GL_ARB_geometry_shader4") || major > 3 || (major == 3 && minor >= 2))
        m_record.bFlags[kEXT_geometry_shader4] = 1;
    // A non-null pointer does not prove that the context supports the function, since
    // eglGetProcAddress may answer for names it cannot serve. Support has to be judged by the
    // extension flags.
    m_record.pglDrawArraysInstancedARB =
        reinterpret_cast<PFN_DrawArraysInstanced>(eglGetProcAddress("glDrawArraysInstancedARB"));
    m_record.pglDrawElementsInstancedARB =
        reinterpret_cast<PFN_DrawElementsInstanced>(eglGetProcAddress("glDrawElementsInstancedARB"));
    m_record.pglGetQueryObjecti64vEXT =
        reinterpret_cast<PFN_GetQueryObjecti64v>(eglGetProcAddress("glGetQueryObjecti64vEXT"));
}

// Knows IUnknown alone. A refused request leaves null in out, and a granted one adds a reference
// that the caller gives back with Release.
HRESULT GLContext::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown))
        return E_NOINTERFACE;
    *out = static_cast<IGLContext*>(this);
    AddRef();
    return S_OK;
}

// GL writes as many values as the name has, whatever n is, so it writes to a scratch array first.
// With n = 2 and GL_VIEWPORT, GL fills four slots and two are copied. If n is larger than the
// name's count, the rest come out as 0. After a GL error the caller's values stay as they were.
void GLContext::GetIntegerv(uint32_t name, int* values, int n) {
    if (!values || n <= 0)
        return;
    std::vector<GLint> slots(kQuerySlots > n ? kQuerySlots : n, 0);
    ClearErrors();
    glGetIntegerv(name, slots.data());
    if (NoError())
        std::memcpy(values, slots.data(), sizeof(GLint) * static_cast<size_t>(n));
}

void GLContext::GetFloatv(uint32_t name, float* values, int n) {
    if (!values || n <= 0)
        return;
    std::vector<GLfloat> slots(kQuerySlots > n ? kQuerySlots : n, 0.0f);
    ClearErrors();
    glGetFloatv(name, slots.data());
    if (NoError())
        std::memcpy(values, slots.data(), sizeof(GLfloat) * static_cast<size_t>(n));
}

bool GLContext::Enable(uint32_t cap) {
    ClearErrors();
    glEnable(cap);
    return NoError();
}

bool GLContext::Disable(uint32_t cap) {
    ClearErrors();
    glDisable(cap);
    return NoError();
}

bool GLContext::BlendColor(float r, float g, float b, float a) {
    ClearErrors();
    glBlendColor(r, g, b, a);
    return NoError();
}

bool GLContext::BlendEquationSeparate(uint32_t rgb, uint32_t alpha) {
    ClearErrors();
    glBlendEquationSeparate(rgb, alpha);
    return NoError();
}

bool GLContext::BlendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha) {
    ClearErrors();
    glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
    return NoError();
}

// The passes are queued; nothing more is needed before the final copy reads them.
void GLContext::EndPasses(int) { glFlush(); }

// A binding made here is not noted in any GLBuffer, so GLBuffer::Unbind does not undo it.
bool GLContext::BindBuffer(uint32_t target, uint32_t buffer) {
    ClearErrors();
    glBindBuffer(target, buffer);
    return NoError();
}

}  // namespace host
