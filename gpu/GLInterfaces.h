// The host's OpenGL interfaces, as EaselWorks calls them.
//
// A host adapter implements these; the library only calls them. Like core/Interfaces.h this is a
// fixed contract with hosts built separately: every interface keeps its slot order, and the slots
// the library never calls are kept as placeholders so the later operations keep their places.
// After the three IUnknown operations each table holds the two destructor entries (slots 3 and 4);
// the slot number (from 0) of each operation is given beside it. Enumerants are OpenGL's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Interfaces.h"

class IGLShader;
class IGLBuffer;

// ---------------------------------------------------------------------------------------------
// The extension record a context keeps for the library (IGLContext slot 7). The library copies it
// whole and overwrites it with its own probe; the last 43 bytes belong to the host.

typedef void (*PFN_DrawArraysInstanced)(uint32_t mode, int32_t first, int32_t count, int32_t instances);
typedef void (*PFN_DrawElementsInstanced)(uint32_t mode, int32_t count, uint32_t type, const void* indices,
                                          int32_t instances);
typedef void (*PFN_GetQueryObjecti64v)(uint32_t id, uint32_t name, int64_t* value);

// The twenty flags, in the order the probe stores them.
enum ARBExtension : int {
    kARB_shader_objects = 0,
    kEXT_framebuffer_object,
    kARB_multitexture,
    kEXT_blend_color,
    kEXT_blend_minmax,
    kEXT_blend_func_separate,
    kEXT_blend_equation_separate,
    kEXT_framebuffer_blit,
    kEXT_framebuffer_multisample,
    kARB_occlusion_query,
    kEXT_timer_query,
    kARB_pixel_buffer_object,
    kARB_vertex_buffer_object,
    kARB_vertex_program,
    kATI_meminfo,
    kNVX_gpu_memory_info,
    kARB_draw_instanced,
    kEXT_geometry_shader4,
    kARB_unused_flag,  // always written false
    kARB_half_float_vertex,
    kARBExtensionCount,
};

#pragma pack(push, 1)
struct ARBHelperRecord {
    PFN_DrawArraysInstanced pglDrawArraysInstancedARB;
    PFN_DrawElementsInstanced pglDrawElementsInstancedARB;
    PFN_GetQueryObjecti64v pglGetQueryObjecti64vEXT;
    uint8_t bFlags[kARBExtensionCount];
    uint8_t bHostBytes[43];
};
#pragma pack(pop)
static_assert(sizeof(ARBHelperRecord) == 87);
static_assert(offsetof(ARBHelperRecord, pglDrawElementsInstancedARB) == 8);
static_assert(offsetof(ARBHelperRecord, pglGetQueryObjecti64vEXT) == 16);
static_assert(offsetof(ARBHelperRecord, bFlags) == 24 && offsetof(ARBHelperRecord, bHostBytes) == 44);

// ---------------------------------------------------------------------------------------------
// Interfaces

// A texture object; TextureParams::pTexture points to one.
class IGLTexture : public IUnknown {
public:
    // 5: `pixels` covers the whole allocated texture, laid out in `format`.
    virtual bool Upload(PixelFormat format, const void* pixels, int reserved) = 0;
    virtual bool SetFilter(uint32_t filter) = 0;  // 6: GL_NEAREST or GL_LINEAR
    virtual int Unused7() = 0;
    virtual PixelFormat GetPixelFormat() = 0;  // 8
    virtual int Unused9() = 0;
    virtual int Unused10() = 0;
    virtual bool IsValid() = 0;  // 11
};

class IGLBuffer : public IUnknown {
public:
    virtual bool Bind(uint32_t target) = 0;  // 5
    virtual void Unbind() = 0;               // 6
    virtual int Unused7() = 0;
    virtual int Unused8() = 0;
    virtual void* Map(int offset, int writable) = 0;  // 9: the library passes (0, 1)
    virtual bool Unmap() = 0;                         // 10
    virtual int Unused11() = 0;
    virtual int Unused12() = 0;
    virtual bool IsValid() = 0;  // 13
};

// One uniform as ListUniforms reports it: the name leads, NUL-terminated.
struct GLUniformRecord {
    char szName[64];
    int32_t nLocation;
};
static_assert(sizeof(GLUniformRecord) == 68);

class IGLShader : public IUnknown {
public:
    virtual bool Use() = 0;                                    // 5
    virtual bool SetInt(const char* name, int value) = 0;      // 6
    virtual bool SetInt2(const char* name, int x, int y) = 0;  // 7
    virtual int Unused8() = 0;
    virtual int Unused9() = 0;
    virtual bool SetFloat1(const char* name, float x) = 0;                             // 10
    virtual bool SetFloat2(const char* name, float x, float y) = 0;                    // 11
    virtual bool SetFloat3(const char* name, float x, float y, float z) = 0;           // 12
    virtual bool SetFloat4(const char* name, float x, float y, float z, float w) = 0;  // 13
    virtual int Unused14() = 0;
    // 15, 16: column-major, as glUniformMatrix takes them untransposed.
    virtual bool SetMatrix3(const char* name, const float* values) = 0;
    virtual bool SetMatrix4(const char* name, const float* values) = 0;
    virtual bool SetSampler(const char* name, IGLTexture* texture) = 0;  // 17
    // 18: the number of active uniforms; with a buffer, also one GLUniformRecord per uniform.
    virtual int ListUniforms(void* buffer) = 0;
    virtual bool GetAttribLocation(const char* name, int* location) = 0;  // 19
    virtual int Unused20() = 0;
    virtual bool IsValid() = 0;  // 21
};

class IGLContext : public IUnknown {
public:
    virtual int Unused5() = 0;
    virtual int Unused6() = 0;
    virtual const ARBHelperRecord* GetARBHelper() = 0;                     // 7
    virtual void GetIntegerv(uint32_t name, int* values, int n) = 0;       // 8
    virtual void GetFloatv(uint32_t name, float* values, int n) = 0;       // 9
    virtual bool Enable(uint32_t cap) = 0;                                 // 10
    virtual bool Disable(uint32_t cap) = 0;                                // 11
    virtual bool BlendColor(float r, float g, float b, float a) = 0;       // 12
    virtual bool BlendEquationSeparate(uint32_t rgb, uint32_t alpha) = 0;  // 13
    virtual bool BlendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha) = 0;  // 14
    virtual void EndPasses(int reserved) = 0;                       // 15: after an effect's last pass
    virtual bool BindBuffer(uint32_t target, uint32_t buffer) = 0;  // 16: the library passes 0
};

class IVideoHostGL : public IUnknown {
public:
    virtual int Unused5() = 0;
    virtual int Unused6() = 0;
    virtual int Unused7() = 0;
    virtual int Unused8() = 0;
    virtual int Unused9() = 0;
    virtual int Unused10() = 0;
    // 11: `out` gets a region of interest of width x height. A named texture is kept by the host
    // and handed out again; `created` tells whether it was made by this call.
    virtual bool CreateTexture(IGLContext* context, TextureParams* out, const char* name, int width, int height,
                               PixelFormat format, const void* pixels, int rowBytes, bool* created) = 0;
    // 12: usage GL_STREAM_DRAW, GL_STATIC_DRAW or GL_DYNAMIC_DRAW.
    virtual bool CreateBuffer(IGLContext* context, IGLBuffer** out, const void* data, size_t bytes, uint32_t usage,
                              int reserved1, int reserved2) = 0;
    virtual int Unused13() = 0;
    // 14: one shader-stage record's fields per stage; no geometry stage: null and zeros.
    virtual bool CreateShader(IGLContext* context, IGLShader** out, const void* vertexData, const void* fragmentData,
                              const void* geometryData, uint32_t vertexSize, uint32_t fragmentSize,
                              uint32_t geometrySize, uint32_t vertexTextLength, uint32_t fragmentTextLength,
                              uint32_t geometryTextLength, uint64_t vertexKey, uint64_t fragmentKey,
                              uint64_t geometryKey) = 0;
    virtual void FreeBuffer(IGLBuffer* buffer, bool wasValid) = 0;        // 15
    virtual void FreeTexture(TextureParams* texture, bool wasValid) = 0;  // 16
    virtual int Unused17() = 0;
    virtual void FreeShader(IGLShader* shader) = 0;  // 18
    // 19: null selects the default target. `readBack` is set only before a glReadPixels read-back.
    virtual bool SetRenderTarget(IGLContext* context, const TextureParams* target, int samples, bool reserved,
                                 bool readBack) = 0;
    virtual bool ResolveRenderTarget(IGLContext* context, TextureParams* target) = 0;  // 20
    // 21: the region's first width x height texels, rows `rowBytes` apart.
    virtual bool ReadPixels(IGLContext* context, TextureParams* texture, int width, int height, int rowBytes,
                            void* destination) = 0;
    virtual bool TestEffect(IVideoEffect* effect, GPUCaps* caps) = 0;  // 22
    virtual int Unused23() = 0;
    virtual int Unused24() = 0;
    virtual int Unused25() = 0;
    // 26: kind 7 is the OpenGL description. Answers the text's length; copies it when given room.
    virtual int GetInfoText(int kind, char* buffer, int size) = 0;
};
