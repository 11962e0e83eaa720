/*
 * Wraps each GPU entry call of an effect in the same frame: check the arguments, obtain the host's
 * GL interface, attach it to the helper, run the effect's own function, and undo the set-up in
 * reverse. The undoing sits in two scope objects, so it also happens when the effect throws. An
 * exception does not leave an entry point; it becomes a false result.
 */
#include "gpu/GPUEffectHelper.h"

#include <uuid/uuid.h>

#include <mutex>
#include <string>

#include "gpu/GPUMonitor.h"

extern "C" IEffectLibrary* GetEffectsLibrary();

namespace {

// The host's GL interface for one entry call, given back on every way out.
struct HostGLReference {
    IVideoHostGL* p = nullptr;
    // The host must not be null. p stays null when the host offers no GL interface, which callers
    // test before going on.
    explicit HostGLReference(IVideoHost* host) {
        void* out = nullptr;
        if (host->QueryInterface(IID_VideoHostGL, &out) == S_OK)
            p = static_cast<IVideoHostGL*>(out);
    }
    ~HostGLReference() {
        if (p)
            p->Release();
    }
    HostGLReference(const HostGLReference&) = delete;
    HostGLReference& operator=(const HostGLReference&) = delete;
};

// The set-up of one entry call and, on every way out, its teardown.
class CallScope {
public:
    CallScope(GPUHelper& helper, IVideoHostGL* host, IGLContext* context) : m_helper(helper) {
        m_helper.SetParams(host, context);
    }
    ~CallScope() { m_helper.ClearParams(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    GPUHelper& m_helper;
};

const char* NameOrUnknown(const char* name) { return name && *name ? name : "Unknown"; }

// The host's and the library's names for the monitor messages, found on the first render and kept
// for the process. Several render threads may get here first at once, hence the lock.
void MonitorNames(IVideoHost* host, std::string* hostName, std::string* libraryName) {
    static std::mutex s_lock;
    static std::string strHostName;
    static std::string strEffectsLibraryName;
    std::lock_guard<std::mutex> lock(s_lock);
    // NameOrUnknown never gives an empty string, so an empty one here means not yet looked up, and
    // a missing name is not asked for again.
    if (strHostName.empty())
        strHostName = NameOrUnknown(host->GetHostInfo().pHostName);
    if (strEffectsLibraryName.empty()) {
        IEffectLibrary* library = GetEffectsLibrary();
        strEffectsLibraryName = NameOrUnknown(library ? library->GetName() : nullptr);
        // Released only after the name has been copied, since the text may belong to the library.
        if (library)
            library->Release();
    }
    *hostName = strHostName;
    *libraryName = strEffectsLibraryName;
}

bool IsRenderableSource(PixelFormat format) {
    return format == kPixelFormatBGRA8 || format == kPixelFormatARGB8 || format == kPixelFormatBGRA32F ||
           format == kPixelFormatARGB32F;
}

}  // namespace

bool GPUEffectHelper::GetGPUCaps(IVideoHost* host, IGLContext* context, GPUCaps* caps, unsigned n) {
    try {
        if (!host || !caps)
            return false;
        HostGLReference gl(host);
        if (!gl.p)
            return false;
        // Declared after gl and so destroyed before it: the helper is cleared while the host
        // reference is still held. A null context is let through here, unlike in RenderGPU.
        CallScope scope(*this, gl.p, context);
        return GetGPUCapsGL(host, caps, n);
    } catch (...) {
        return false;
    }
}

bool GPUEffectHelper::RenderGPU(RenderType, IVideoHost* host, IGLContext* context, TextureParams* source,
                                TextureParams* secondSource, TextureParams* destination, RenderInfo* info) {
    try {
        if (!host || !context || !source || !destination || !info || !IsRenderableSource(source->pfPixelFormat))
            return false;
        HostGLReference gl(host);
        if (!gl.p)
            return false;

        std::string hostName, libraryName;
        MonitorNames(host, &hostName, &libraryName);
        uuid_t uuid;
        uuid_generate(uuid);
        char renderId[128] = {0};
        // The text form takes 36 characters and a zero. Start and end messages carry the same id,
        // which pairs them.
        uuid_unparse_lower(uuid, renderId);
        const char* effectName = GetName();

        using GPUMonitoring::GPUMonitorHelper;
        const bool started = GPUMonitorHelper::SendMessageToGPUMonitor(
            hostName.c_str(), libraryName.c_str(), effectName, renderId, GPUMonitoring::kGPURenderStart);
        bool result;
        {
            // The inner block ends the scope, so the blend state is back before the end message is
            // sent.
            CallScope scope(*this, gl.p, context);
            result = RenderGL(host, source, secondSource, destination, info);
        }
        if (started)
            GPUMonitorHelper::SendMessageToGPUMonitor(hostName.c_str(), libraryName.c_str(), effectName, renderId,
                                                      GPUMonitoring::kGPURenderEnd);
        return result;
    } catch (...) {
        return false;
    }
}
