// Serves video effects with OpenGL textures, buffers, programs and render targets, and lets a test
// watch, limit or refuse what they ask for. Each object handed out is wrapped and kept in a set,
// and later calls look the caller's pointer up there before using it, so a pointer from elsewhere
// is refused or counted. A texture normally goes through CreateTexture, SetRenderTarget,
// ResolveRenderTarget if multisampled, ReadPixels and FreeTexture, and its region of interest
// (ROI) carries the padding offset through all of them. The GL calls need a current context on the
// calling thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/GLHost.h"

namespace host {

namespace {

// Reads one error flag, so it is meaningful only after ClearErrors has run ahead of the calls
// being judged.
bool NoError() { return glGetError() == GL_NO_ERROR; }

// GL keeps an error until it is read, and one glGetError call may clear just one of several flags.
// Draining them first keeps an older error from being blamed on the next operation.
void ClearErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// What the margin of a padded texture holds: far from anything a render writes.
void MarginMarker(PixelFormat format, unsigned char out[16]) {
    // Sixteen bytes hold the largest case here, four floats; smaller formats leave the rest zero.
    std::memset(out, 0, 16);
    const float marker = -3.0f;
    switch (format) {
    case kPixelFormatBGRA8:
    case kPixelFormatARGB8: {
        const unsigned char bytes[4] = {0xFF, 0x00, 0xFF, 0x80};
        std::memcpy(out, bytes, 4);
        break;
    }
    case kPixelFormatGray8: out[0] = 0xA5; break;
    case kPixelFormatGray32F: std::memcpy(out, &marker, 4); break;
    default:
        for (int i = 0; i < 4; ++i)
            std::memcpy(out + 4 * i, &marker, 4);
        break;
    }
}

}  // namespace

// Gives the texel that CreateTexture writes into a texture made without pixels, so reading it
// before drawing yields a recognisable colour instead of undefined memory.
void PoisonColour(PixelFormat format, unsigned char out[16]) {
    // 8-bit samples 0x33, 0xCC, 0x66, 0x99 in memory order; float ones the same levels / 255.
    static const unsigned char bytes[4] = {0x33, 0xCC, 0x66, 0x99};
    std::memset(out, 0, 16);
    switch (format) {
    case kPixelFormatBGRA8:
    case kPixelFormatARGB8: std::memcpy(out, bytes, 4); break;
    // Single-channel formats take the third sample: 0x66 is 102, so the float form holds 102 / 255
    // = 0.4.
    case kPixelFormatGray8: out[0] = bytes[2]; break;
    case kPixelFormatGray32F: {
        const float v = bytes[2] / 255.0f;
        std::memcpy(out, &v, 4);
        break;
    }
    default:
        for (int i = 0; i < 4; ++i) {
            const float v = bytes[i] / 255.0f;
            std::memcpy(out + 4 * i, &v, 4);
        }
        break;
    }
}

VideoHostGL::VideoHostGL(GLContext* context) : m_context(context) {}

// Deletes whatever callers have not freed, along with the named textures, which FreeTexture never
// removes.
VideoHostGL::~VideoHostGL() {
    for (GLShader* s : m_shaders)
        delete s;
    for (GLBuffer* b : m_buffers)
        delete b;
    for (GLTexture* t : m_textures)
        delete t;
}

HRESULT VideoHostGL::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // On any other id the caller gets null and the reference count stays as it was.
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_VideoHostGL))
        return E_NOINTERFACE;
    *out = static_cast<IVideoHostGL*>(this);
    AddRef();
    return S_OK;
}

// Affects only textures created afterwards, since each one copies the padding into its size and
// ROI. Negative values become 0, so the texture is never smaller than the picture.
void VideoHostGL::SetTexturePadding(int left, int top, int right, int bottom) {
    m_padding[0] = std::max(0, left);
    m_padding[1] = std::max(0, top);
    m_padding[2] = std::max(0, right);
    m_padding[3] = std::max(0, bottom);
}

// Leaves out named textures because they outlive FreeTexture by design; what remains is what
// callers still have to free.
int VideoHostGL::LiveTextures() const {
    return static_cast<int>(std::count_if(m_textures.begin(), m_textures.end(),
                                          [](const GLTexture* t) { return !t->IsNamed(); }));
}

// Compares addresses as interface pointers and never dereferences the argument, so a foreign or
// already freed pointer can be passed in. The result is null for those and for null.
GLShader* VideoHostGL::FindShader(IGLShader* shader) const {
    for (GLShader* s : m_shaders)
        if (static_cast<IGLShader*>(s) == shader)
            return s;
    return nullptr;
}

GLTexture* VideoHostGL::FindTexture(IGLTexture* texture) const {
    for (GLTexture* t : m_textures)
        if (static_cast<IGLTexture*>(t) == texture)
            return t;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Textures

bool VideoHostGL::CreateTexture(IGLContext*, TextureParams* out, const char* name, int width, int height,
                                PixelFormat format, const void* pixels, int rowBytes, bool* created) {
    if (created)
        *created = false;
    TexelLayout layout;
    // These checks come before the name lookup, so even a request for an existing named texture
    // needs a valid size and format.
    if (!out || width <= 0 || height <= 0 || !TexelLayoutOf(format, &layout))
        return false;
    const bool named = name && *name;
    if (named) {
        // A hit returns the stored description without comparing size or format, leaves created
        // false and does not count as a request.
        auto it = m_named.find(name);
        if (it != m_named.end()) {
            *out = it->second;
            return true;
        }
    }
    ++m_textureRequests;
    // Requests count from 1 and 0 switches the failure off: with m_failTextureAt at 3, the third
    // request that gets this far fails and the fourth works again.
    if (m_failTextureAt && m_textureRequests == m_failTextureAt)
        return false;
    // With a width of 100, left padding 8 and right padding 4, the texture is 112 wide and the
    // picture starts at column 8.
    const int texWidth = width + m_padding[0] + m_padding[2];
    const int texHeight = height + m_padding[1] + m_padding[3];
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The limit applies to the padded size, so a picture that fits by itself can still be refused.
    if (texWidth > maxSize || texHeight > maxSize)
        return false;
    const int tight = width * layout.bytes;
    // A stride of 0 means tightly packed rows. Any other stride must cover a full row, which also
    // turns negative ones away.
    if (pixels && rowBytes != 0 && rowBytes < tight)
        return false;

    ClearErrors();
    GLuint id = 0;
    // The direct-state calls below work on the id itself, so the caller's texture binding is left
    // alone.
    glCreateTextures(GL_TEXTURE_2D, 1, &id);
    glTextureStorage2D(id, 1, layout.internalFormat, texWidth, texHeight);
    // Nearest filtering returns stored texels unblended, so neighbouring margin texels do not
    // bleed into a sample.
    glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A texture with only a red channel would give 0 for green and blue. Repeating red there makes
    // shaders see grey, with alpha reading as 1.
    if (layout.format == GL_RED) {
        glTextureParameteri(id, GL_TEXTURE_SWIZZLE_G, GL_RED);
        glTextureParameteri(id, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }
    unsigned char fill[16];
    MarginMarker(format, fill);
    // The clear covers the whole texture, picture area included, so it has to come before the
    // upload or poison fill below.
    if (m_padding[0] || m_padding[1] || m_padding[2] || m_padding[3])
        glClearTexImage(id, 0, layout.format, layout.type, fill);
    if (!pixels) {
        unsigned char poison[16];
        PoisonColour(format, poison);
        glClearTexSubImage(id, 0, m_padding[0], m_padding[1], 0, width, height, 1, layout.format, layout.type, poison);
    } else {
        // Rows whose stride is not a whole number of texels are packed first.
        std::vector<unsigned char> packed;
        const void* rows = pixels;
        int rowLength = 0;
        // GL counts the row length in texels, not bytes. For 10 texels of 4 bytes, a stride of 48
        // becomes a row length of 12, while a stride of 42 cannot be expressed and each 40-byte
        // row is copied out.
        if (rowBytes != 0 && rowBytes % layout.bytes == 0) {
            rowLength = rowBytes / layout.bytes;
        } else if (rowBytes != 0) {
            packed.resize(static_cast<size_t>(tight) * height);
            for (int y = 0; y < height; ++y)
                std::memcpy(packed.data() + static_cast<size_t>(y) * tight,
                            static_cast<const unsigned char*>(pixels) + static_cast<size_t>(y) * rowBytes, tight);
            rows = packed.data();
        }
        // The default alignment of 4 would make GL expect a 5-byte grey row to take up 8 bytes and
        // skew the picture.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glTextureSubImage2D(id, 0, m_padding[0], m_padding[1], width, height, layout.format, layout.type, rows);
        // Row length is context state, so a leftover value would distort the next upload made by
        // anyone sharing this context.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // One check covers creation, storage, clears and upload; on failure the id is deleted and
    // nothing has been registered or written to out.
    if (!NoError()) {
        glDeleteTextures(1, &id);
        return false;
    }

    GLTexture* texture = new GLTexture(id, format, texWidth, texHeight, named);
    m_textures.insert(texture);
    *out = TextureParams();
    out->pTexture = texture;
    out->pfPixelFormat = format;
    out->nTexWidth = texWidth;
    out->nTexHeight = texHeight;
    out->nRoiWidth = width;
    out->nRoiHeight = height;
    out->nRoiLeft = m_padding[0];
    out->nRoiTop = m_padding[1];
    // The stored copy includes the texture pointer, which stays valid because FreeTexture leaves
    // named textures alone.
    if (named)
        m_named[name] = *out;
    if (created)
        *created = true;
    return true;
}

// Null and named textures are ignored, and an unknown pointer only raises the foreign count. The
// caller's struct is not changed, so its pointer must not be used after a real free.
void VideoHostGL::FreeTexture(TextureParams* texture, bool) {
    if (!texture || !texture->pTexture)
        return;
    GLTexture* ours = FindTexture(texture->pTexture);
    if (!ours) {
        ++m_foreignFrees;
        return;
    }
    // Named textures live on across calls; the host lets them go when it goes.
    if (ours->IsNamed())
        return;
    // Leaves the set before it is deleted, so no lookup can find a dead texture.
    m_textures.erase(ours);
    delete ours;
}

// ---------------------------------------------------------------------------------------------
// Buffers

bool VideoHostGL::CreateBuffer(IGLContext*, IGLBuffer** out, const void* data, size_t bytes, uint32_t usage, int,
                               int) {
    if (!out)
        return false;
    *out = nullptr;
    // Empty buffers and usages other than the three draw hints are refused before GL is touched.
    if (bytes == 0 || (usage != GL_STREAM_DRAW && usage != GL_STATIC_DRAW && usage != GL_DYNAMIC_DRAW))
        return false;
    ClearErrors();
    GLuint id = 0;
    glCreateBuffers(1, &id);
    // Null data is allowed: GL then reserves the space and leaves its contents undefined.
    glNamedBufferData(id, static_cast<GLsizeiptr>(bytes), data, usage);
    if (!NoError()) {
        glDeleteBuffers(1, &id);
        return false;
    }
    GLBuffer* buffer = new GLBuffer(id, bytes);
    m_buffers.insert(buffer);
    *out = buffer;
    return true;
}

void VideoHostGL::FreeBuffer(IGLBuffer* buffer, bool) {
    if (!buffer)
        return;
    // Matches by address, like FindShader, so an unknown pointer is counted as foreign and never
    // followed.
    for (GLBuffer* b : m_buffers) {
        if (static_cast<IGLBuffer*>(b) == buffer) {
            // Freeing a mapped buffer is recorded but still goes ahead.
            if (b->IsMapped())
                ++m_mappedFrees;
            m_buffers.erase(b);
            delete b;
            // The loop has to end here because the erase has invalidated its iterator.
            return;
        }
    }
    ++m_foreignFrees;
}

// ---------------------------------------------------------------------------------------------
// Programs

unsigned VideoHostGL::Compile(uint32_t kind, const void* data, uint32_t size, uint32_t textLength, uint64_t key) {
    // Only the plain-text form of a record is known here.
    if (!data || size == 0 || textLength != 0 || key != 0) {
        m_lastLog = "a shader-stage record that is not plain GLSL text";
        return 0;
    }
    const GLchar* text = static_cast<const GLchar*>(data);
    // The length is passed explicitly, so the text needs no terminating zero.
    const GLint length = static_cast<GLint>(size);
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The last byte is kept out of GL's reach and stays zero, so a long log is cut but still
        // terminated.
        char log[4096] = {0};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        m_lastLog = std::string(kind == GL_VERTEX_SHADER     ? "vertex stage: "
                                : kind == GL_FRAGMENT_SHADER ? "fragment stage: "
                                                             : "geometry stage: ") +
                    log;
        glDeleteShader(shader);
        return 0;
    }
    // The caller now owns this shader object and must delete it; 0 stands for failure.
    return shader;
}

bool VideoHostGL::CreateShader(IGLContext*, IGLShader** out, const void* vertexData, const void* fragmentData,
                               const void* geometryData, uint32_t vertexSize, uint32_t fragmentSize,
                               uint32_t geometrySize, uint32_t vertexTextLength, uint32_t fragmentTextLength,
                               uint32_t geometryTextLength, uint64_t vertexKey, uint64_t fragmentKey,
                               uint64_t geometryKey) {
    if (!out)
        return false;
    *out = nullptr;
    // Counted before any refusal, so refused and failed requests move the count as well. Clearing
    // the log ties its text to this attempt.
    ++m_programRequests;
    m_lastLog.clear();
    // A request is refused by its number, by the address of one of its stages, or by a marker
    // found in a stage's text. The conditions are combined, so one match is enough.
    bool refuse = m_failProgramAt && m_programRequests == m_failProgramAt;
    if (m_refuseStage)
        refuse = refuse || vertexData == m_refuseStage || fragmentData == m_refuseStage || geometryData == m_refuseStage;
    if (!m_refuseMarker.empty()) {
        auto holds = [this](const void* data, uint32_t size) {
            // The size bounds the search because the data may have no terminating zero.
            return data && std::string(static_cast<const char*>(data), size).find(m_refuseMarker) != std::string::npos;
        };
        refuse = refuse || holds(vertexData, vertexSize) || holds(fragmentData, fragmentSize) ||
                 holds(geometryData, geometrySize);
    }
    if (refuse) {
        m_lastLog = "refused on request";
        return false;
    }

    // Any non-zero geometry argument counts as asking for the stage. A size without data therefore
    // fails in Compile instead of being silently dropped.
    const bool hasGeometry = geometryData || geometrySize || geometryTextLength || geometryKey;
    GLuint stages[3] = {0, 0, 0};
    stages[0] = Compile(GL_VERTEX_SHADER, vertexData, vertexSize, vertexTextLength, vertexKey);
    // Each stage is compiled only if the one before succeeded, which keeps the first failure in
    // m_lastLog.
    if (stages[0])
        stages[1] = Compile(GL_FRAGMENT_SHADER, fragmentData, fragmentSize, fragmentTextLength, fragmentKey);
    if (stages[1] && hasGeometry)
        stages[2] = Compile(GL_GEOMETRY_SHADER, geometryData, geometrySize, geometryTextLength, geometryKey);
    const bool compiled = stages[0] && stages[1] && (!hasGeometry || stages[2]);
    GLuint program = 0;
    if (compiled) {
        program = glCreateProgram();
        for (GLuint s : stages)
            if (s)
                glAttachShader(program, s);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[4096] = {0};
            glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
            m_lastLog = std::string("link: ") + log;
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Runs on success and failure alike. A shader attached to a live program is only marked for
    // deletion and goes when the program does, so the linked program is unaffected.
    for (GLuint s : stages)
        if (s)
            glDeleteShader(s);
    if (!program)
        return false;
    GLShader* shader = new GLShader(this, program);
    m_shaders.insert(shader);
    *out = shader;
    return true;
}

// Null is ignored and a shader not in the set only raises the foreign count.
void VideoHostGL::FreeShader(IGLShader* shader) {
    if (!shader)
        return;
    GLShader* ours = FindShader(shader);
    if (!ours) {
        ++m_foreignFrees;
        return;
    }
    m_shaders.erase(ours);
    delete ours;
}

// ---------------------------------------------------------------------------------------------
// Render targets and read-back

bool VideoHostGL::SetRenderTarget(IGLContext*, const TextureParams* target, int samples, bool, bool readBack) {
    // A null target goes back to the context's default framebuffer and is neither recorded nor
    // counted.
    if (!target) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_context->DefaultFramebuffer());
        glViewport(0, 0, GLContext::kDefaultSize, GLContext::kDefaultSize);
        return true;
    }
    // Recorded before the checks, so the lists also show requests that were then refused.
    m_sampleRequests.push_back(samples);
    m_targetTextures.push_back(target->pTexture);
    ++m_targetRequests;
    if (m_failTargetAt && m_targetRequests == m_failTargetAt)
        return false;
    GLTexture* texture = FindTexture(target->pTexture);
    // The lower of the configured limit and the context's own maximum applies. Zero samples means
    // drawing straight into the texture.
    if (!texture || samples < 0 || samples > std::min(m_sampleLimit, m_context->MaxSamples()))
        return false;
    const unsigned framebuffer = samples ? texture->MultisampleFramebuffer(samples) : texture->Framebuffer();
    if (!framebuffer)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (readBack)
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    // The viewport covers only the ROI, so geometry filling clip space lands on the picture and
    // not on the margin.
    glViewport(target->nRoiLeft, target->nRoiTop, target->nRoiWidth, target->nRoiHeight);
    return true;
}

bool VideoHostGL::ResolveRenderTarget(IGLContext*, TextureParams* target) {
    GLTexture* texture = target ? FindTexture(target->pTexture) : nullptr;
    // Only works after SetRenderTarget has made a multisample framebuffer for this texture; none
    // is created here.
    if (!texture || !texture->ExistingMultisampleFramebuffer() || !texture->Framebuffer())
        return false;
    const int x0 = target->nRoiLeft, y0 = target->nRoiTop;
    const int x1 = x0 + target->nRoiWidth, y1 = y0 + target->nRoiHeight;
    ClearErrors();
    // Source and destination use the same rectangle, as a multisample resolve needs. An ROI at 8
    // with width 100 copies columns 8 to 107, so the margin keeps its marker.
    glBlitNamedFramebuffer(texture->ExistingMultisampleFramebuffer(), texture->Framebuffer(), x0, y0, x1, y1, x0, y0,
                           x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return NoError();
}

// Copies a rectangle in texture coordinates, margin included, with the row at top coming first. On
// failure the destination is left untouched.
bool VideoHostGL::ReadRegion(GLTexture* texture, int left, int top, int width, int height, int rowBytes,
                             void* destination) {
    TexelLayout layout;
    if (!texture || !destination || width <= 0 || height <= 0 ||
        !TexelLayoutOf(texture->GetPixelFormat(), &layout))
        return false;
    if (left < 0 || top < 0 || left + width > texture->Width() || top + height > texture->Height())
        return false;
    const int tight = width * layout.bytes;
    if (rowBytes == 0)
        rowBytes = tight;
    if (rowBytes < tight)
        return false;
    // Reading into a tight buffer first allows any stride and leaves the bytes between the
    // caller's rows unwritten.
    std::vector<unsigned char> rows(static_cast<size_t>(tight) * height);
    ClearErrors();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTextureSubImage(texture->Name(), 0, left, top, 0, width, height, 1, layout.format, layout.type,
                         static_cast<GLsizei>(rows.size()), rows.data());
    // Puts back GL's default pack alignment for other code that reads from this context.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (!NoError())
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<unsigned char*>(destination) + static_cast<size_t>(y) * rowBytes,
                    rows.data() + static_cast<size_t>(y) * tight, tight);
    return true;
}

bool VideoHostGL::ReadPixels(IGLContext*, TextureParams* texture, int width, int height, int rowBytes,
                             void* destination) {
    ++m_readBackRequests;
    if (m_failReadBackAt && m_readBackRequests == m_failReadBackAt)
        return false;
    // Asking for less than the ROI is fine and reads from its top left corner. Zero or negative
    // sizes and unknown textures are turned away by ReadRegion.
    if (!texture || width > texture->nRoiWidth || height > texture->nRoiHeight)
        return false;
    return ReadRegion(FindTexture(texture->pTexture), texture->nRoiLeft, texture->nRoiTop, width, height, rowBytes,
                      destination);
}

bool VideoHostGL::ReadWholeTexture(const TextureParams& texture, std::vector<unsigned char>* out) {
    GLTexture* ours = FindTexture(texture.pTexture);
    if (!ours || !out)
        return false;
    // ReadRegion writes tight rows, so TexelBytes must agree with the byte count in the texel
    // layout or the buffer would have the wrong size. The margin is included, which allows its
    // marker to be checked.
    out->assign(static_cast<size_t>(ours->Width()) * ours->Height() * TexelBytes(ours->GetPixelFormat()), 0);
    return ReadRegion(ours, 0, 0, ours->Width(), ours->Height(), 0, out->data());
}

// ---------------------------------------------------------------------------------------------
// Effects and the description

bool VideoHostGL::TestEffect(IVideoEffect* effect, GPUCaps* caps) {
    // The effect is asked through m_videoHost, so that must have been set beforehand.
    if (!effect || !caps || !m_videoHost)
        return false;
    void* out = nullptr;
    if (effect->QueryInterface(IID_VideoGPUEffect, &out) != S_OK || !out)
        return false;
    IVideoGPUEffect* gpu = static_cast<IVideoGPUEffect*>(out);
    bool ok = gpu->GetGPUCaps(m_videoHost, m_context, caps, 0);
    // Balances the reference taken by QueryInterface, whatever the effect answered.
    gpu->Release();
    return ok;
}

int VideoHostGL::GetInfoText(int kind, char* buffer, int size) {
    if (kind != 7)
        return 0;
    auto text = [](GLenum name) {
        // glGetString returns null on failure, which must not reach the std::string constructor.
        const char* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "");
    };
    const std::string info = "OpenGL vendor: " + text(GL_VENDOR) + "\nOpenGL renderer: " + text(GL_RENDERER) +
                             "\nOpenGL version: " + text(GL_VERSION) +
                             "\nShading language: " + text(GL_SHADING_LANGUAGE_VERSION) + "\n";
    if (buffer && size > 0) {
        // Leaves room for the terminator: a size of 10 takes 9 characters.
        const size_t n = std::min(info.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, info.data(), n);
        buffer[n] = 0;
    }
    // Returns the full length without the terminator even when the text was cut, so a call with a
    // null buffer measures the space needed.
    return static_cast<int>(info.size());
}

}  // namespace host
