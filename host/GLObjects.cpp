// Wraps the GL names of textures, buffers and programs, and changes them mostly by name, without
// disturbing what is bound. A texture makes its framebuffers when they are first asked for and
// keeps them for its lifetime. A program's uniforms are listed once, at construction, when each
// sampler is given a texture unit; SetSampler later binds a texture to that unit. The destructors
// delete the GL names, so the context has to be current when they run.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "host/GLHost.h"

namespace host {

namespace {

bool NoError() { return glGetError() == GL_NO_ERROR; }

void ClearErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// T is the interface and not the concrete class, so the address stored in out is that of the
// interface, which is what the caller casts the void pointer back to.
template <class T>
HRESULT AnswerUnknown(T* self, const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown))
        return E_NOINTERFACE;
    *out = self;
    self->AddRef();
    return S_OK;
}

// A sampler type absent from this list is given no unit in the GLShader constructor, and
// SetSampler then answers false for it.
bool IsSampler(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D: return true;
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GLTexture

GLTexture::GLTexture(unsigned name, PixelFormat format, int width, int height, bool named)
    : m_name(name), m_format(format), m_width(width), m_height(height), m_named(named), m_filter(GL_NEAREST) {}

// The framebuffers go with the texture, so a name got from Framebuffer or MultisampleFramebuffer
// must not be used after this.
GLTexture::~GLTexture() {
    if (m_framebuffer)
        glDeleteFramebuffers(1, &m_framebuffer);
    if (m_msFramebuffer)
        glDeleteFramebuffers(1, &m_msFramebuffer);
    if (m_msRenderbuffer)
        glDeleteRenderbuffers(1, &m_msRenderbuffer);
    if (m_name)
        glDeleteTextures(1, &m_name);
}

HRESULT GLTexture::QueryInterface(const _GUID& iid, void** out) { return AnswerUnknown<IGLTexture>(this, iid, out); }

// Replaces the whole of level 0. The format describes the caller's pixels and may differ from
// m_format, in which case GL converts to the stored form.
bool GLTexture::Upload(PixelFormat format, const void* pixels, int) {
    TexelLayout layout;
    if (!m_name || !pixels || !TexelLayoutOf(format, &layout))
        return false;
    ClearErrors();
    // Rows are read as tight. A one-byte format 3 texels wide has 3 bytes a row, where GL's
    // default alignment of 4 would step 4 bytes and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(m_name, 0, 0, 0, m_width, m_height, layout.format, layout.type, pixels);
    return NoError();
}

// Mipmap filters are refused, and m_filter keeps the last accepted value.
bool GLTexture::SetFilter(uint32_t filter) {
    if (!m_name || (filter != GL_NEAREST && filter != GL_LINEAR))
        return false;
    glTextureParameteri(m_name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTextureParameteri(m_name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    m_filter = filter;
    return true;
}

unsigned GLTexture::Framebuffer() {
    if (!m_framebuffer && m_name) {
        glCreateFramebuffers(1, &m_framebuffer);
        glNamedFramebufferTexture(m_framebuffer, GL_COLOR_ATTACHMENT0, m_name, 0);
        // An incomplete framebuffer is dropped and the name set back to 0, so the caller gets 0
        // and the next call tries again.
        if (glCheckNamedFramebufferStatus(m_framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &m_framebuffer);
            m_framebuffer = 0;
        }
    }
    return m_framebuffer;
}

// Keeps one multisampled buffer per texture. Asking for 4 samples twice returns the same
// framebuffer at once; asking for 8 after 4 gives the same names new storage, and what was drawn
// there is lost.
unsigned GLTexture::MultisampleFramebuffer(int samples) {
    TexelLayout layout;
    if (!m_name || samples <= 0 || !TexelLayoutOf(m_format, &layout))
        return 0;
    if (m_msFramebuffer && m_msSamples == samples)
        return m_msFramebuffer;
    if (!m_msRenderbuffer)
        glCreateRenderbuffers(1, &m_msRenderbuffer);
    if (!m_msFramebuffer)
        glCreateFramebuffers(1, &m_msFramebuffer);
    ClearErrors();
    glNamedRenderbufferStorageMultisample(m_msRenderbuffer, samples, layout.internalFormat, m_width, m_height);
    glNamedFramebufferRenderbuffer(m_msFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msRenderbuffer);
    if (!NoError() || glCheckNamedFramebufferStatus(m_msFramebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Zero never equals a valid request, so the next call allocates again instead of returning
        // this framebuffer as ready.
        m_msSamples = 0;
        return 0;
    }
    m_msSamples = samples;
    return m_msFramebuffer;
}

// ---------------------------------------------------------------------------------------------
// GLBuffer

GLBuffer::~GLBuffer() {
    if (m_name)
        glDeleteBuffers(1, &m_name);
}

HRESULT GLBuffer::QueryInterface(const _GUID& iid, void** out) { return AnswerUnknown<IGLBuffer>(this, iid, out); }

// The target is noted only when GL accepted the binding, because Unbind relies on it.
bool GLBuffer::Bind(uint32_t target) {
    ClearErrors();
    glBindBuffer(target, m_name);
    if (!NoError())
        return false;
    m_target = target;
    return true;
}

// Clears only the target of the last successful Bind. A buffer bound to two targets in turn stays
// bound to the first.
void GLBuffer::Unbind() {
    if (m_target)
        glBindBuffer(m_target, 0);
    m_target = 0;
}

// Maps from the offset to the end: offset 16 in a buffer of 64 bytes gives 48. Offset 64 is
// refused, since GL does not map an empty range, and so a buffer of 0 bytes cannot be mapped at
// all.
void* GLBuffer::Map(int offset, int writable) {
    if (!m_name || offset < 0 || static_cast<size_t>(offset) >= m_bytes)
        return nullptr;
    const GLbitfield access = GL_MAP_READ_BIT | (writable ? GL_MAP_WRITE_BIT : 0);
    void* bytes = glMapNamedBufferRange(m_name, offset, static_cast<GLsizeiptr>(m_bytes - offset), access);
    // GL answers null for a buffer that is already mapped, so a failed second Map must not clear
    // the flag of the first.
    m_mapped = m_mapped || bytes;
    return bytes;
}

// The flag is cleared whatever GL answers, so a second call returns false without reaching GL. GL
// itself can answer false when the contents were lost while mapped.
bool GLBuffer::Unmap() {
    const bool wasMapped = m_mapped;
    m_mapped = false;
    return m_name && wasMapped && glUnmapNamedBuffer(m_name) == GL_TRUE;
}

// ---------------------------------------------------------------------------------------------
// GLShader

GLShader::GLShader(VideoHostGL* host, unsigned program) : m_host(host), m_program(program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // Units are handed out in listing order: for a sampler, a float and another sampler, the
    // samplers get 0 and 1. A sampler array takes one unit, set on its first element.
    int unit = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {0};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        // Arrays are listed by their first element; the program's own name for them has no index.
        if (length > 3 && std::strcmp(name + length - 3, "[0]") == 0)
            name[length - 3] = 0;
        GLUniformRecord record{};
        // Names longer than the record holds are cut; no name the library sets is that long.
        std::memcpy(record.szName, name, std::min(std::strlen(name), sizeof record.szName - 1));
        // The location is -1 for a uniform that lives in a block.
        record.nLocation = glGetUniformLocation(program, name);
        m_uniforms.push_back(record);
        if (IsSampler(type)) {
            // Keyed by the name as read from GL and not by the record's copy, which may be cut.
            m_samplerUnits[name] = unit;
            glProgramUniform1i(program, record.nLocation, unit);
            ++unit;
        }
    }
}

GLShader::~GLShader() {
    if (m_program)
        glDeleteProgram(m_program);
}

HRESULT GLShader::QueryInterface(const _GUID& iid, void** out) { return AnswerUnknown<IGLShader>(this, iid, out); }

// GL also answers -1 for a uniform that is declared but has no effect on the program, so setting
// one of those is reported as false.
int GLShader::Location(const char* name) const { return name ? glGetUniformLocation(m_program, name) : -1; }

// Needed for drawing but not for the setters, which write to the program by name.
bool GLShader::Use() {
    ClearErrors();
    glUseProgram(m_program);
    return NoError();
}

// Each setter answers false for a name the program does not have or a value of the wrong type.
#define EASEL_UNIFORM_SETTER(call)     \
    const int location = Location(name); \
    if (location < 0)                  \
        return false;                  \
    ClearErrors();                     \
    call;                              \
    return NoError()

// The macro declares a local and returns, so it has to be the last thing in a setter's body.
bool GLShader::SetInt(const char* name, int value) { EASEL_UNIFORM_SETTER(glProgramUniform1i(m_program, location, value)); }
bool GLShader::SetInt2(const char* name, int x, int y) { EASEL_UNIFORM_SETTER(glProgramUniform2i(m_program, location, x, y)); }
bool GLShader::SetFloat1(const char* name, float x) { EASEL_UNIFORM_SETTER(glProgramUniform1f(m_program, location, x)); }
bool GLShader::SetFloat2(const char* name, float x, float y) {
    EASEL_UNIFORM_SETTER(glProgramUniform2f(m_program, location, x, y));
}
bool GLShader::SetFloat3(const char* name, float x, float y, float z) {
    EASEL_UNIFORM_SETTER(glProgramUniform3f(m_program, location, x, y, z));
}
bool GLShader::SetFloat4(const char* name, float x, float y, float z, float w) {
    EASEL_UNIFORM_SETTER(glProgramUniform4f(m_program, location, x, y, z, w));
}
// Reads nine floats, column by column: the first three are the first column.
bool GLShader::SetMatrix3(const char* name, const float* values) {
    if (!values)
        return false;
    EASEL_UNIFORM_SETTER(glProgramUniformMatrix3fv(m_program, location, 1, GL_FALSE, values));
}
// Reads sixteen floats in column order, so a translation sits in elements 12 to 14.
bool GLShader::SetMatrix4(const char* name, const float* values) {
    if (!values)
        return false;
    EASEL_UNIFORM_SETTER(glProgramUniformMatrix4fv(m_program, location, 1, GL_FALSE, values));
}
#undef EASEL_UNIFORM_SETTER

// The null check comes first because the map lookup builds a std::string from the name. Units
// belong to the context and not to the program: two programs that both use unit 0 replace each
// other's texture, so samplers must be set again after switching.
bool GLShader::SetSampler(const char* name, IGLTexture* texture) {
    if (!name)
        return false;
    auto unit = m_samplerUnits.find(name);
    GLTexture* ours = m_host->FindTexture(texture);
    if (unit == m_samplerUnits.end() || !ours)
        return false;
    glBindTextureUnit(static_cast<GLuint>(unit->second), ours->Name());
    return true;
}

// Call with null to learn the count, then with room for that many GLUniformRecord entries; no size
// is passed or checked.
int GLShader::ListUniforms(void* buffer) {
    if (buffer && !m_uniforms.empty())
        std::memcpy(buffer, m_uniforms.data(), m_uniforms.size() * sizeof(GLUniformRecord));
    return static_cast<int>(m_uniforms.size());
}

// The caller's location is written only on success. An attribute the program does not use counts
// as missing.
bool GLShader::GetAttribLocation(const char* name, int* location) {
    if (!name || !location)
        return false;
    const GLint found = glGetAttribLocation(m_program, name);
    if (found < 0)
        return false;
    *location = found;
    return true;
}

}  // namespace host
