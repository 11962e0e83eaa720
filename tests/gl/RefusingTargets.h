// The reference host's GL interface with one change: it refuses the k-th render-target selection of
// a texture, so a test can watch an effect meet a target it cannot draw into.
#pragma once

#include "host/GLHost.h"

namespace gltest {

// Stands between an effect and a real host: the working calls are forwarded unchanged, while
// render-target selections that name a texture are counted on the way through. FailTarget turns a
// relative position into an absolute count, and SetRenderTarget compares the running count with
// it, so one armed refusal fires at most once. The wrapped host is held by reference and must
// outlive this object.
class RefusingTargets : public IVideoHostGL {
public:
    explicit RefusingTargets(host::VideoHostGL& host) : m_host(host) {}

    // Refuse the k-th selection of a texture from now on (1 = the next); 0 refuses none.
    void FailTarget(int k) { m_failAt = k > 0 ? m_selections + k : 0; }
    // Refused selections are included, calls with a null target are not.
    int Selections() const { return m_selections; }

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Both ids are answered with the same pointer; for any other id *out stays null, as
        // cleared above.
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_VideoHostGL))
            return E_NOINTERFACE;
        *out = static_cast<IVideoHostGL*>(this);
        AddRef();
        return S_OK;
    }
    unsigned long AddRef() override { return ++m_refs; }
    // Reaching zero deletes nothing, so the object's lifetime stays with whoever constructed it
    // and it may live on the stack.
    unsigned long Release() override { return --m_refs; }
    // The unused slots answer 0 here and do not reach the wrapped host.
    int Unused5() override { return 0; }
    int Unused6() override { return 0; }
    int Unused7() override { return 0; }
    int Unused8() override { return 0; }
    int Unused9() override { return 0; }
    int Unused10() override { return 0; }
    bool CreateTexture(IGLContext* c, TextureParams* out, const char* name, int w, int h, PixelFormat f,
                       const void* pixels, int rowBytes, bool* created) override {
        return m_host.CreateTexture(c, out, name, w, h, f, pixels, rowBytes, created);
    }
    bool CreateBuffer(IGLContext* c, IGLBuffer** out, const void* data, size_t bytes, uint32_t usage, int r1,
                      int r2) override {
        return m_host.CreateBuffer(c, out, data, bytes, usage, r1, r2);
    }
    int Unused13() override { return 0; }
    bool CreateShader(IGLContext* c, IGLShader** out, const void* v, const void* f, const void* g, uint32_t vs,
                      uint32_t fs, uint32_t gs, uint32_t vt, uint32_t ft, uint32_t gt, uint64_t vk, uint64_t fk,
                      uint64_t gk) override {
        return m_host.CreateShader(c, out, v, f, g, vs, fs, gs, vt, ft, gt, vk, fk, gk);
    }
    void FreeBuffer(IGLBuffer* buffer, bool wasValid) override { m_host.FreeBuffer(buffer, wasValid); }
    void FreeTexture(TextureParams* texture, bool wasValid) override { m_host.FreeTexture(texture, wasValid); }
    int Unused17() override { return 0; }
    void FreeShader(IGLShader* shader) override { m_host.FreeShader(shader); }
    bool SetRenderTarget(IGLContext* c, const TextureParams* target, int samples, bool reserved,
                         bool readBack) override {
        // The null test comes first, so a null target is neither counted nor refused. After 3
        // selections FailTarget(2) stores 5: the next call counts 4 and is forwarded, the one
        // after counts 5 and returns false without reaching the host, and the sixth goes through
        // again.
        if (target && ++m_selections == m_failAt)
            return false;
        return m_host.SetRenderTarget(c, target, samples, reserved, readBack);
    }
    bool ResolveRenderTarget(IGLContext* c, TextureParams* target) override {
        return m_host.ResolveRenderTarget(c, target);
    }
    bool ReadPixels(IGLContext* c, TextureParams* texture, int w, int h, int rowBytes, void* to) override {
        return m_host.ReadPixels(c, texture, w, h, rowBytes, to);
    }
    bool TestEffect(IVideoEffect* effect, GPUCaps* caps) override { return m_host.TestEffect(effect, caps); }
    int Unused23() override { return 0; }
    int Unused24() override { return 0; }
    int Unused25() override { return 0; }
    int GetInfoText(int kind, char* buffer, int size) override { return m_host.GetInfoText(kind, buffer, size); }

private:
    host::VideoHostGL& m_host;
    int m_selections = 0;
    // Zero matches no selection, because the count is raised before it is compared.
    int m_failAt = 0;
    long m_refs = 1;
};

}  // namespace gltest
