// The reference host adapter: what a video editing application provides to EaselWorks, written
// from the library's side of the contract. Tests and easel-render drive effects through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/Interfaces.h"

namespace host {

// A host allocator that counts what is live, pads every picture's pitch, and can refuse the k-th
// allocation so failure paths can be driven.
class CountingAllocator : public IMemoryAllocator {
public:
    CountingAllocator() = default;
    virtual ~CountingAllocator();

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;
    int Allocate(void** out, size_t size) override;
    int Free(void* buffer) override;
    int AllocatePicture(unsigned char** out, int width, int height, int depth, int* pitch) override;
    int FreePicture(unsigned char* picture) override;

    // Refuse the k-th allocation from now on (1 = the next one); 0 refuses none.
    void FailAllocation(int k) { m_failAt = k > 0 ? m_allocations.load() + k : 0; }
    // Bytes added to each picture row beyond width x depth.
    void SetPitchPadding(int bytes) { m_padding = bytes; }
    // Every new picture and buffer is filled with this one byte instead of the changing one.
    void SetFillByte(unsigned char byte) { m_fill = byte; }

    int LivePictures() const;
    int LiveBuffers() const;
    int Allocations() const { return m_allocations.load(); }
    int ForeignFrees() const { return m_foreignFrees.load(); }
    int References() const { return m_refs.load(); }

    // What a new picture or buffer holds in every byte: a value that changes with each allocation,
    // so a render that reads what it never wrote gives two different pictures.
    unsigned char FillByte() const;

private:
    bool ShouldFail();

    std::atomic<int> m_refs{1};
    std::atomic<int> m_allocations{0};
    std::atomic<int> m_foreignFrees{0};
    int m_failAt = 0;
    int m_padding = 32;
    int m_fill = -1;
    mutable std::mutex m_mutex;
    std::set<void*> m_pictures;
    std::set<void*> m_buffers;
};

// One effect's parameter values as the host keeps them, by index.
struct ParamValue {
    int kind = kParamFloat;
    EffectParam value{};
};

class VideoHost : public IVideoHost {
public:
    VideoHost();
    virtual ~VideoHost();

    // The allocator handed out for IID_MemoryAllocator; null (the default) means the host offers
    // none and the library allocates for itself.
    void SetAllocator(CountingAllocator* allocator);
    CountingAllocator* Allocator() const { return m_allocator; }
    // The GL host interface handed out for IID_VideoHostGL, if any.
    void SetVideoHostGL(IUnknown* gl);

    // Takes every parameter's kind and default from the effect's EnumParam.
    bool LoadDefaults(IVideoEffect* effect);
    // Sets parameter `index`; the kind stays what LoadDefaults found (or kind 2 for a new index).
    void SetFloat(unsigned index, float value);
    void SetInt(unsigned index, int32_t value);
    void SetColor(unsigned index, uint32_t bgr);
    void SetCheck(unsigned index, bool value);
    void SetRaw(unsigned index, int kind, const EffectParam& value);
    const std::map<unsigned, ParamValue>& Params() const { return m_params; }
    // Values of an effect's preset, by the preset's slots.
    bool LoadPreset(IVideoEffect* effect, unsigned preset);

    void SetHostName(const char* name) { m_hostName = name ? name : ""; }
    int GetParamCalls() const { return m_getParamCalls.load(); }

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;
    int GetParam(unsigned index, void* out, int kind) override;
    int HostReserved6() override { return 0; }
    int HostReserved7() override { return 0; }
    int HostReserved8() override { return 0; }
    int HostReserved9() override { return 0; }
    HostInfo GetHostInfo() override;

private:
    std::atomic<int> m_refs{1};
    std::atomic<int> m_getParamCalls{0};
    CountingAllocator* m_allocator = nullptr;
    IUnknown* m_gl = nullptr;
    std::map<unsigned, ParamValue> m_params;
    std::string m_hostName = "EaselWorks Reference Host";
};

// The bundle loaded the way a host loads it: by path, binding the two exports by name.
class LoadedBundle {
public:
    LoadedBundle() = default;
    ~LoadedBundle();
    LoadedBundle(const LoadedBundle&) = delete;
    LoadedBundle& operator=(const LoadedBundle&) = delete;

    // `bundleFolder` is the EaselWorks.bundle folder. False with a reason in Error().
    bool Load(const std::string& bundleFolder);
    // Unloads only when the library allows it; true when it did.
    bool Unload();

    GetEffectsLibraryProc GetEffectsLibrary = nullptr;
    CanUnloadDLLNowProc CanUnloadDLLNow = nullptr;
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    void* m_handle = nullptr;
    std::string m_error;
    std::string m_path;
};

// The executable of a bundle folder.
std::string BundleExecutable(const std::string& bundleFolder);

// Where to find the bundle when none is named: beside the running program's folder (the build tree,
// <build>/bin/.. ) or in the install prefix (<prefix>/bin/../share/Vorlaid/...).
std::string DefaultBundleFolder();

}  // namespace host
