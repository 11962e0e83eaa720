/*
 * Plays the host's side for a video effect library: it supplies memory, answers parameter queries
 * and loads the library itself. LoadedBundle opens the library and finds its entry points,
 * LoadDefaults fills the parameter table from an effect, presets and setters change it, and the
 * effect reads it back through GetParam. QueryInterface passes requests for memory or OpenGL on to
 * the objects set beforehand. The allocator tracks each live block, so leaks and foreign frees
 * show up as counts.
 */
#include "host/VideoHost.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace host {

// ---------------------------------------------------------------------------------------------
// CountingAllocator

CountingAllocator::~CountingAllocator() {
    // Frees what was never returned, so a leaking effect does not leak past the allocator's life.
    for (void* p : m_pictures)
        std::free(p);
    for (void* p : m_buffers)
        std::free(p);
}

HRESULT CountingAllocator::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_MemoryAllocator)) {
        *out = static_cast<IMemoryAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Owned by the test or tool that made it: the count is tracked, never acted on.
unsigned long CountingAllocator::AddRef() { return static_cast<unsigned long>(++m_refs); }
unsigned long CountingAllocator::Release() { return static_cast<unsigned long>(--m_refs); }

// The step is odd: 255 allocations in a row fill with 255 different bytes.
unsigned char CountingAllocator::FillByte() const {
    // A fixed fill value of 0 or more wins. Otherwise the byte follows the allocation count: the
    // first gives 0x3B + 0x4D = 0x88, and the third wraps past 255 to 0x22.
    if (m_fill >= 0)
        return static_cast<unsigned char>(m_fill);
    return static_cast<unsigned char>(0x3B + 0x4D * (m_allocations.load() % 255));
}

bool CountingAllocator::ShouldFail() {
    // Keeps its own copy of the incremented count, so with several threads just one request can
    // match m_failAt. Zero never matches, as counting starts at 1.
    int n = ++m_allocations;
    return m_failAt != 0 && n == m_failAt;
}

int CountingAllocator::Allocate(void** out, size_t size) {
    if (!out)
        return -1;
    *out = nullptr;
    // ShouldFail stands first so that empty requests are counted too.
    if (ShouldFail() || size == 0)
        return -1;
    void* p = std::malloc(size);
    if (!p)
        return -1;
    // Filling with a non-random pattern makes reads of unset memory repeatable.
    std::memset(p, FillByte(), size);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buffers.insert(p);
    *out = p;
    return 0;
}

int CountingAllocator::Free(void* buffer) {
    if (!buffer)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown or already freed pointer is counted and refused; passing it to free would be
    // undefined.
    if (!m_buffers.erase(buffer)) {
        ++m_foreignFrees;
        return -1;
    }
    std::free(buffer);
    return 0;
}

int CountingAllocator::AllocatePicture(unsigned char** out, int width, int height, int depth, int* pitch) {
    if (!out || !pitch)
        return -1;
    *out = nullptr;
    if (ShouldFail() || width <= 0 || height <= 0 || depth <= 0)
        return -1;
    size_t row = static_cast<size_t>(width) * depth + m_padding;
    // Rows are rounded up to 16 bytes and the total to 64, since aligned_alloc expects a multiple
    // of its alignment. A 10 by 3 picture of depth 4 without padding has 40-byte rows, a pitch of
    // 48 and 144 bytes, rounded to 192.
    row = (row + 15) / 16 * 16;
    const size_t bytes = ((row * height) + 63) / 64 * 64;
    void* p = std::aligned_alloc(64, bytes);
    if (!p)
        return -1;
    std::memset(p, FillByte(), bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictures.insert(p);
    *out = static_cast<unsigned char*>(p);
    *pitch = static_cast<int>(row);
    return 0;
}

// Pictures have their own set, so one handed to Free, or a plain buffer handed here, counts as
// foreign.
int CountingAllocator::FreePicture(unsigned char* picture) {
    if (!picture)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pictures.erase(picture)) {
        ++m_foreignFrees;
        return -1;
    }
    std::free(picture);
    return 0;
}

int CountingAllocator::LivePictures() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_pictures.size());
}

int CountingAllocator::LiveBuffers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_buffers.size());
}

// ---------------------------------------------------------------------------------------------
// VideoHost

VideoHost::VideoHost() = default;

VideoHost::~VideoHost() {
    if (m_gl)
        m_gl->Release();
}

// Takes no reference, so the allocator must outlive its use by this host.
void VideoHost::SetAllocator(CountingAllocator* allocator) { m_allocator = allocator; }

void VideoHost::SetVideoHostGL(IUnknown* gl) {
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot destroy it in between.
    if (gl)
        gl->AddRef();
    if (m_gl)
        m_gl->Release();
    m_gl = gl;
}

bool VideoHost::LoadDefaults(IVideoEffect* effect) {
    if (!effect)
        return false;
    m_params.clear();
    // Indices run from 0 until the effect reports no more, and each becomes the key GetParam uses.
    for (unsigned i = 0;; ++i) {
        EffectParamSetup setup;
        // Zeroed each round so that fields the effect leaves unset do not carry over from the
        // previous parameter.
        std::memset(&setup, 0, sizeof setup);
        if (!effect->EnumParam(i, &setup))
            break;
        ParamValue& v = m_params[i];
        v.kind = setup.DefaultParam.nType;
        v.value = setup.DefaultParam;
    }
    return true;
}

// Walks the table that LoadDefaults filled, so that has to run first. A parameter the preset does
// not cover keeps its current value.
bool VideoHost::LoadPreset(IVideoEffect* effect, unsigned preset) {
    if (!effect || !effect->EnumPreset(preset))
        return false;
    for (auto& [index, v] : m_params) {
        EffectParam p{};
        // The kind goes in with the request so the effect can tell which type is wanted.
        p.nType = v.kind;
        if (effect->EnumPresetData(preset, index, &p))
            v.value.Value = p.Value;
    }
    return true;
}

// An unknown index gets a new entry, and the stored kind is not changed. Clearing llValue first
// removes leftovers of a wider value, which an 8-byte point read would otherwise return.
void VideoHost::SetFloat(unsigned index, float value) {
    ParamValue& v = m_params[index];
    v.value.Value.llValue = 0;
    v.value.Value.fValue = value;
}

void VideoHost::SetInt(unsigned index, int32_t value) {
    ParamValue& v = m_params[index];
    v.value.Value.llValue = 0;
    v.value.Value.nValue = value;
}

void VideoHost::SetColor(unsigned index, uint32_t bgr) {
    ParamValue& v = m_params[index];
    v.value.Value.llValue = 0;
    v.value.Value.dwColor = bgr;
}

void VideoHost::SetCheck(unsigned index, bool value) {
    ParamValue& v = m_params[index];
    v.value.Value.llValue = 0;
    // Stored as exactly 1 or 0.
    v.value.Value.bValue = value ? 1 : 0;
}

// Unlike the other setters, this replaces the kind as well, which LoadPreset later passes to the
// effect.
void VideoHost::SetRaw(unsigned index, int kind, const EffectParam& value) {
    ParamValue& v = m_params[index];
    v.kind = kind;
    v.value = value;
}

HRESULT VideoHost::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<IVideoHost*>(this);
        AddRef();
        return S_OK;
    }
    // The reference is taken on the allocator, not on this host. Without one set, the request ends
    // as unsupported.
    if (IsEqualIID(iid, IID_MemoryAllocator) && m_allocator)
        return m_allocator->QueryInterface(iid, out);
    if (IsEqualIID(iid, IID_VideoHostGL) && m_gl)
        return m_gl->QueryInterface(iid, out);
    return E_NOINTERFACE;
}

unsigned long VideoHost::AddRef() { return static_cast<unsigned long>(++m_refs); }
// Reaching zero destroys nothing; whoever made the host ends its life.
unsigned long VideoHost::Release() { return static_cast<unsigned long>(--m_refs); }

// Writes the stored value in the form asked for: the library reads 4 bytes for kinds 1 to 3 and one
// byte for kind 4. An index the host does not know reads as zero.
int VideoHost::GetParam(unsigned index, void* out, int kind) {
    ++m_getParamCalls;
    if (!out)
        return -1;
    EffectParam value{};
    auto it = m_params.find(index);
    if (it != m_params.end())
        value = it->second.value;
    // The requested kind decides only how many bytes are written, with no conversion: a stored
    // float 1.0 read as a list gives the integer 0x3F800000.
    switch (kind) {
    case kParamCheckBox: *static_cast<uint8_t*>(out) = value.Value.bValue ? 1 : 0; break;
    case kParamList:
    case kParamFloat:
    case kParamColor: std::memcpy(out, &value.Value, 4); break;
    case kParamPoint: std::memcpy(out, &value.Value, 8); break;
    default: return -1;
    }
    return 0;
}

// The name points into m_hostName and is valid only until that string changes or the host goes.
HostInfo VideoHost::GetHostInfo() { return HostInfo{m_hostName.c_str(), "", 0, 0}; }

// ---------------------------------------------------------------------------------------------
// LoadedBundle

std::string BundleExecutable(const std::string& bundleFolder) {
    return bundleFolder + "/Contents/x86_64-linux/EaselWorks.so";
}

LoadedBundle::~LoadedBundle() {
    // Leave the library mapped when it says it is in use; the process keeps it until exit.
    Unload();
}

bool LoadedBundle::Load(const std::string& bundleFolder) {
    m_path = BundleExecutable(bundleFolder);
    // RTLD_NOW makes unresolved symbols fail here instead of in a later call, and RTLD_LOCAL keeps
    // the library's symbols from serving other libraries.
    m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = ::dlerror();
        // dlerror may return null, which a std::string cannot be assigned from.
        m_error = e ? e : "dlopen failed";
        return false;
    }
    GetEffectsLibrary = reinterpret_cast<GetEffectsLibraryProc>(::dlsym(m_handle, "GetEffectsLibrary"));
    CanUnloadDLLNow = reinterpret_cast<CanUnloadDLLNowProc>(::dlsym(m_handle, "CanUnloadDLLNow"));
    // Both entry points are required, since Unload cannot decide anything without the second. On
    // failure every pointer is reset, so the object looks unloaded.
    if (!GetEffectsLibrary || !CanUnloadDLLNow) {
        m_error = "the bundle does not export GetEffectsLibrary and CanUnloadDLLNow";
        ::dlclose(m_handle);
        m_handle = nullptr;
        GetEffectsLibrary = nullptr;
        CanUnloadDLLNow = nullptr;
        return false;
    }
    return true;
}

bool LoadedBundle::Unload() {
    // A refusal leaves the handle and entry points usable, so the call can be repeated once the
    // library is idle.
    if (!m_handle || !CanUnloadDLLNow || !CanUnloadDLLNow())
        return false;
    ::dlclose(m_handle);
    m_handle = nullptr;
    GetEffectsLibrary = nullptr;
    CanUnloadDLLNow = nullptr;
    return true;
}

namespace {
bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

// Looks for the bundle relative to the running program, so the working directory does not matter.
// The result is empty only if the program's own path cannot be read.
std::string DefaultBundleFolder() {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    // readlink adds no terminator, which is why one byte of the array was held back.
    exe[n] = 0;
    std::string dir(exe);
    // For /opt/x/bin/tool this leaves /opt/x/bin, and the next step /opt/x.
    dir = dir.substr(0, dir.find_last_of('/'));          // <x>/bin
    std::string parent = dir.substr(0, dir.find_last_of('/'));  // <x>
    const std::string candidates[] = {
        parent + "/EaselWorks.bundle",
        parent + "/share/Vorlaid/Easel Works for Mac/EaselWorks.bundle",
    };
    for (const std::string& c : candidates)
        if (IsFile(BundleExecutable(c)))
            return c;
    // With no bundle found, the first choice is still returned, so a later Load fails with an
    // error instead of receiving an empty folder.
    return candidates[0];
}

}  // namespace host
