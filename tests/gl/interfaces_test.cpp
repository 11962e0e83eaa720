// The slot of every operation the library calls on the host's GL interfaces, and of the GPU entry
// points hosts call: hosts built apart from this code find them by position only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gpu/GLInterfaces.h"
#include "gpu/GPUEffectHelper.h"

namespace {

// A pointer to a virtual member holds 1 + the byte offset of its slot (Itanium C++ ABI).
template <class M>
int Slot(M member) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } raw;
    static_assert(sizeof member == sizeof raw);
    std::memcpy(&raw, &member, sizeof raw);
    return static_cast<int>((raw.ptr - 1) / sizeof(void*));
}

struct SlotCase {
    const char* operation;
    int slot;
    int expected;
};

TEST(HostGLInterfaces, EveryOperationSitsInItsSlot) {
    const SlotCase cases[] = {
        {"IVideoHostGL::CreateTexture", Slot(&IVideoHostGL::CreateTexture), 11},
        {"IVideoHostGL::CreateBuffer", Slot(&IVideoHostGL::CreateBuffer), 12},
        {"IVideoHostGL::CreateShader", Slot(&IVideoHostGL::CreateShader), 14},
        {"IVideoHostGL::FreeBuffer", Slot(&IVideoHostGL::FreeBuffer), 15},
        {"IVideoHostGL::FreeTexture", Slot(&IVideoHostGL::FreeTexture), 16},
        {"IVideoHostGL::FreeShader", Slot(&IVideoHostGL::FreeShader), 18},
        {"IVideoHostGL::SetRenderTarget", Slot(&IVideoHostGL::SetRenderTarget), 19},
        {"IVideoHostGL::ResolveRenderTarget", Slot(&IVideoHostGL::ResolveRenderTarget), 20},
        {"IVideoHostGL::ReadPixels", Slot(&IVideoHostGL::ReadPixels), 21},
        {"IVideoHostGL::TestEffect", Slot(&IVideoHostGL::TestEffect), 22},
        {"IVideoHostGL::GetInfoText", Slot(&IVideoHostGL::GetInfoText), 26},
        {"IGLContext::GetARBHelper", Slot(&IGLContext::GetARBHelper), 7},
        {"IGLContext::GetIntegerv", Slot(&IGLContext::GetIntegerv), 8},
        {"IGLContext::GetFloatv", Slot(&IGLContext::GetFloatv), 9},
        {"IGLContext::Enable", Slot(&IGLContext::Enable), 10},
        {"IGLContext::Disable", Slot(&IGLContext::Disable), 11},
        {"IGLContext::BlendColor", Slot(&IGLContext::BlendColor), 12},
        {"IGLContext::BlendEquationSeparate", Slot(&IGLContext::BlendEquationSeparate), 13},
        {"IGLContext::BlendFuncSeparate", Slot(&IGLContext::BlendFuncSeparate), 14},
        {"IGLContext::EndPasses", Slot(&IGLContext::EndPasses), 15},
        {"IGLContext::BindBuffer", Slot(&IGLContext::BindBuffer), 16},
        {"IGLShader::Use", Slot(&IGLShader::Use), 5},
        {"IGLShader::SetInt", Slot(&IGLShader::SetInt), 6},
        {"IGLShader::SetInt2", Slot(&IGLShader::SetInt2), 7},
        {"IGLShader::SetFloat1", Slot(&IGLShader::SetFloat1), 10},
        {"IGLShader::SetFloat4", Slot(&IGLShader::SetFloat4), 13},
        {"IGLShader::SetMatrix3", Slot(&IGLShader::SetMatrix3), 15},
        {"IGLShader::SetMatrix4", Slot(&IGLShader::SetMatrix4), 16},
        {"IGLShader::SetSampler", Slot(&IGLShader::SetSampler), 17},
        {"IGLShader::ListUniforms", Slot(&IGLShader::ListUniforms), 18},
        {"IGLShader::GetAttribLocation", Slot(&IGLShader::GetAttribLocation), 19},
        {"IGLShader::IsValid", Slot(&IGLShader::IsValid), 21},
        {"IGLBuffer::Bind", Slot(&IGLBuffer::Bind), 5},
        {"IGLBuffer::Unbind", Slot(&IGLBuffer::Unbind), 6},
        {"IGLBuffer::Map", Slot(&IGLBuffer::Map), 9},
        {"IGLBuffer::Unmap", Slot(&IGLBuffer::Unmap), 10},
        {"IGLBuffer::IsValid", Slot(&IGLBuffer::IsValid), 13},
        {"IGLTexture::Upload", Slot(&IGLTexture::Upload), 5},
        {"IGLTexture::SetFilter", Slot(&IGLTexture::SetFilter), 6},
        {"IGLTexture::GetPixelFormat", Slot(&IGLTexture::GetPixelFormat), 8},
        {"IGLTexture::IsValid", Slot(&IGLTexture::IsValid), 11},
        {"GPUEffectHelper::GetGPUCaps", Slot(&GPUEffectHelper::GetGPUCaps), 11},
        {"GPUEffectHelper::RenderGPU", Slot(&GPUEffectHelper::RenderGPU), 12},
        {"GPUEffectHelper::GetGPUCapsGL", Slot(&GPUEffectHelper::GetGPUCapsGL), 13},
        {"GPUEffectHelper::RenderGL", Slot(&GPUEffectHelper::RenderGL), 14},
    };
    for (const SlotCase& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.operation;
}

}  // namespace
