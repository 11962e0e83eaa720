// What the GPU operations' sources share: holders that free a call's programs and temporaries on
// every return, and the small tests every operation makes.
#pragma once

#include "core/Interfaces.h"
#include "gpu/CommonShaders.h"
#include "gpu/GLShaderProgram.h"
#include "gpu/GPUHelper.h"

namespace GPUProcessors {
namespace detail {

// A program of one call, freed through the helper (which counts it) when the call returns.
class Program {
public:
    explicit Program(GPUHelper* helper, bool automaticUniforms = true)
        : m_pHelper(helper), m_Program(automaticUniforms) {}
    ~Program() { m_pHelper->FreeShader(m_Program); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Build(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment) {
        return m_pHelper->CreateShader(vertex, fragment, m_Program);
    }
    // BindShader with the helper's render-target size: the program becomes the current one.
    bool Bind() { return m_pHelper->BindShader(m_Program); }
    GLShaderProgram* operator->() { return &m_Program; }
    GLShaderProgram& Get() { return m_Program; }

private:
    GPUHelper* m_pHelper;
    GLShaderProgram m_Program;
};

// A texture made for one call; freed when the call returns, also when it was never made (the host
// is then told the object was not valid).
class Temporary {
public:
    explicit Temporary(GPUHelper* helper) : m_pHelper(helper) {}
    ~Temporary() { m_pHelper->FreeTexture(m_Texture); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool Create(int width, int height, PixelFormat format, const void* pixels = nullptr) {
        return m_pHelper->CreateTexture(m_Texture, width, height, format, pixels);
    }
    TextureParams& Get() { return m_Texture; }

private:
    GPUHelper* m_pHelper;
    TextureParams m_Texture;
};

// Builds and frees a program: the capability tests.
bool Builds(GPUHelper* helper, const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment,
            bool automaticUniforms = true);

inline bool Swapped(const TextureParams& texture) { return IsSwappedFormat(texture.pfPixelFormat); }
inline int Flag(bool value) { return value ? 1 : 0; }
bool IsFloatFormat(PixelFormat format);
// The texture object's filter; false without an object.
bool SetFilter(const TextureParams& texture, uint32_t filter);
// Clears the current target's region only: a cleared margin would be lost to the texture's owner.
void ClearRegion(GPUHelper* helper, const TextureParams& target);

// Running sums along one axis in two passes: the sums inside blocks of texels into `between` (a
// float picture of src's region size), then those of the blocks before added on into dst (which
// may be src). The two programs are built once for all the scans of a call.
constexpr int kScanMaxBlock = 128;   // Scan_Block.glsl's loop
constexpr int kScanMaxBlocks = 256;  // Scan_Carry.glsl's loop
// The block length for a line of `length` texels; 0 when no block length covers it.
int ScanBlock(int length);
class Scan {
public:
    explicit Scan(GPUHelper* helper) : m_pHelper(helper), block(helper), carry(helper) {}
    bool Build();
    // False when a target was refused or the line is too long; the passes before it were drawn.
    bool Run(const TextureParams& src, const TextureParams& between, const TextureParams& dst, bool vertical);

private:
    GPUHelper* m_pHelper;
    Program block, carry;
};

}  // namespace detail
}  // namespace GPUProcessors
