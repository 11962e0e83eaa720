// The COM-like contract between EaselWorks and its hosts.
//
// Everything here is shared with programs built separately (host adapters, the launcher): the order
// of virtual operations, the argument and result types and the record layouts are fixed. Records
// carry static_asserts on size and offsets; interfaces keep their slot order, reserved slots
// included. Add nothing in the middle of an interface.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Identifiers and result codes

#pragma pack(push, 4)
struct _GUID {
    unsigned long Data1;  // only the low 32 bits are ever set, but all 8 bytes are compared
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};
#pragma pack(pop)
static_assert(sizeof(_GUID) == 20);
static_assert(offsetof(_GUID, Data2) == 8 && offsetof(_GUID, Data3) == 10 && offsetof(_GUID, Data4) == 12);

typedef int32_t HRESULT;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Two identifiers are the same interface only when all 20 bytes agree.
bool IsEqualIID(const _GUID& a, const _GUID& b);

extern const _GUID IID_IUnknown;
extern const _GUID IID_EffectLibrary;
extern const _GUID IID_FrameProcessor;
extern const _GUID IID_PresetSaver;
extern const _GUID IID_IMultiLingual;
extern const _GUID IID_MemoryAllocator;
extern const _GUID IID_VideoEffect;
extern const _GUID IID_VideoGPUEffect;
extern const _GUID IID_ParamToolTip;
extern const _GUID IID_VideoHostGL;
extern const _GUID IID_ProductServices;
extern const _GUID IID_ProductServices2;
extern const _GUID IID_ProductServices3;
extern const _GUID IID_ProductServices4;
extern const _GUID IID_ProductServices5;
extern const _GUID IID_ProductServicesGPU;
extern const _GUID IID_ProductStatistics;

// ---------------------------------------------------------------------------------------------
// Records

// Pixel layouts. 1, 4 and 9 are the channel-swapped twins of 0, 3 and 8; 2 and 5 are never handled.
enum PixelFormat : int32_t {
    kPixelFormatBGRA8 = 0,
    kPixelFormatARGB8 = 1,
    kPixelFormatBGRA32F = 3,
    kPixelFormatARGB32F = 4,
    kPixelFormatGray8 = 6,
    kPixelFormatGray32F = 7,
    kPixelFormatRGBA32F_GPU = 8,
    kPixelFormatRGBA32FSwapped_GPU = 9,
};
static_assert(sizeof(PixelFormat) == 4);

struct FrameParams {
    unsigned char* pBuffer;  // first byte of the first row
    int32_t nWidth;
    int32_t nHeight;
    int32_t nByteSpan;  // negative when the rows run downward in memory
    int32_t nDepth;     // bytes per pixel
    int32_t nReserved1;
    int32_t nReserved2;
    PixelFormat pfPixelFormat;
    // Stored bottom row first when not 0. A byte, not a bool: a host may hand over any value.
    uint8_t bFlipped;
};
static_assert(sizeof(FrameParams) == 40);
static_assert(offsetof(FrameParams, nWidth) == 8 && offsetof(FrameParams, nHeight) == 12);
static_assert(offsetof(FrameParams, nByteSpan) == 16 && offsetof(FrameParams, nDepth) == 20);
static_assert(offsetof(FrameParams, nReserved1) == 24 && offsetof(FrameParams, nReserved2) == 28);
static_assert(offsetof(FrameParams, pfPixelFormat) == 32 && offsetof(FrameParams, bFlipped) == 36);

// Kinds of an EffectParam.
enum EffectParamType : int32_t {
    kParamPoint = 0,
    kParamList = 1,
    kParamFloat = 2,
    kParamColor = 3,
    kParamCheckBox = 4,
    kParamGroupRow = 5,
};

#pragma pack(push, 4)
struct EffectParam {
    union {
        uint64_t llValue;  // the raw 8-byte slot, handed over unchanged
        float fValue;      // kind 2, in bytes 0-3
        int32_t nValue;    // kind 1, a list index
        uint32_t dwColor;  // kind 3, 0x00BBGGRR, red in the lowest byte
        uint8_t bValue;    // kind 4, 0 or 1
        float fPoint[2];   // kind 0, x and y
    } Value;
    int32_t nType;
};
#pragma pack(pop)
static_assert(sizeof(EffectParam) == 12);
static_assert(offsetof(EffectParam, nType) == 8);

// One parameter's description, filled by IVideoEffect::EnumParam.
struct EffectParamSetup {
    EffectParam DefaultParam;
    union {
        struct {
            float fMin;
            float fMax;
            int32_t nSliderFlag;
        } slider;
        struct {
            int32_t nItems;  // at most 10
            char szItems[10][20];
        } list;
        struct {
            uint8_t bGroupEnd;  // 0 opens a group box, 1 closes it
        } group;
    } u;
    char szParamName[40];
    int32_t nCtrlX;
    int32_t nCtrlY;
    int32_t nCtrlWidth;
    int32_t nCtrlHeight;
    uint8_t bShown;
};
static_assert(sizeof(EffectParamSetup) == 276);
static_assert(offsetof(EffectParamSetup, u.slider.fMin) == 12 && offsetof(EffectParamSetup, u.slider.fMax) == 16);
static_assert(offsetof(EffectParamSetup, u.slider.nSliderFlag) == 20);
static_assert(offsetof(EffectParamSetup, u.list.nItems) == 12 && offsetof(EffectParamSetup, u.list.szItems) == 16);
static_assert(offsetof(EffectParamSetup, u.group.bGroupEnd) == 12);
static_assert(offsetof(EffectParamSetup, szParamName) == 216);
static_assert(offsetof(EffectParamSetup, nCtrlX) == 256 && offsetof(EffectParamSetup, nCtrlY) == 260);
static_assert(offsetof(EffectParamSetup, nCtrlWidth) == 264 && offsetof(EffectParamSetup, nCtrlHeight) == 268);
static_assert(offsetof(EffectParamSetup, bShown) == 272);

// The host's per-render record. The library reads only the four named fields; the rest belongs to
// the host adapter.
constexpr uint8_t kRenderFlagFields = 0x20;
constexpr uint8_t kRenderFlagPixelAspect = 0x40;
struct RenderInfo {
    int32_t nHostReserved0;
    uint8_t nRenderFlags;
    uint8_t nHostReserved1[35];
    double dPixelAspect;
    int32_t nFrameSeed;
    int16_t nFieldMode;  // 0, 1 or 2 with kRenderFlagFields: fields; 3: no fields
    int16_t nHostReserved2;
};
static_assert(sizeof(RenderInfo) == 56);
static_assert(offsetof(RenderInfo, nRenderFlags) == 4 && offsetof(RenderInfo, dPixelAspect) == 40);
static_assert(offsetof(RenderInfo, nFrameSeed) == 48 && offsetof(RenderInfo, nFieldMode) == 52);

class IGLTexture;

// A texture as the host describes it: the allocated size and the region of interest inside it.
struct TextureParams {
    IGLTexture* pTexture = nullptr;
    PixelFormat pfPixelFormat = kPixelFormatBGRA8;
    int32_t nTexWidth = 0;
    int32_t nTexHeight = 0;
    int32_t nRoiWidth = 0;
    int32_t nRoiHeight = 0;
    int32_t nRoiLeft = 0;
    int32_t nRoiTop = 0;
    uint8_t bFlipped = 0;  // not 0: stored bottom row first (any byte a host hands over)
};
static_assert(sizeof(TextureParams) == 40);
static_assert(offsetof(TextureParams, pfPixelFormat) == 8 && offsetof(TextureParams, nTexWidth) == 12);
static_assert(offsetof(TextureParams, nTexHeight) == 16 && offsetof(TextureParams, nRoiWidth) == 20);
static_assert(offsetof(TextureParams, nRoiHeight) == 24 && offsetof(TextureParams, nRoiLeft) == 28);
static_assert(offsetof(TextureParams, nRoiTop) == 32 && offsetof(TextureParams, bFlipped) == 36);

// An effect's answer to whether it can render on the GPU.
struct GPUCaps {
    int32_t nReserved;   // always written 0
    int32_t bSupported;  // readers test bit 0
    uint8_t bForceCPU;   // the user's preference to render on the processor
};
static_assert(sizeof(GPUCaps) == 12);
static_assert(offsetof(GPUCaps, bSupported) == 4 && offsetof(GPUCaps, bForceCPU) == 8);

// The render kind a host passes to RenderGPU; the library does not use it.
enum RenderType : int32_t {
    kRenderTypeDefault = 0,
};
static_assert(sizeof(RenderType) == 4);

#pragma pack(push, 4)
struct CEffectPreset {
    char szName[260];
    char szLibraryName[260];
    char szEffectName[260];
    EffectParam aParams[100];
    int32_t nParams;
};
#pragma pack(pop)
static_assert(sizeof(CEffectPreset) == 1984);
static_assert(offsetof(CEffectPreset, szLibraryName) == 260 && offsetof(CEffectPreset, szEffectName) == 520);
static_assert(offsetof(CEffectPreset, aParams) == 780 && offsetof(CEffectPreset, nParams) == 1980);

#pragma pack(push, 4)
struct VLProductVersion {
    int32_t nVersion;
    int32_t nRevision;
    int32_t nBuild;
    const char* pCopyRight;
};
#pragma pack(pop)
static_assert(sizeof(VLProductVersion) == 20);
static_assert(offsetof(VLProductVersion, nBuild) == 8 && offsetof(VLProductVersion, pCopyRight) == 12);

// The host description passed by value to SetHostInfo.
struct HostInfo {
    const char* pHostName;
    const char* pHelpFile;  // a web address or a help folder name
    uint32_t dwCaps;
    uint32_t dwInstanceID;
};
static_assert(sizeof(HostInfo) == 24);
static_assert(offsetof(HostInfo, pHelpFile) == 8 && offsetof(HostInfo, dwCaps) == 16 && offsetof(HostInfo, dwInstanceID) == 20);

#pragma pack(push, 4)
struct HostInfoEx {
    uint32_t nSize;  // at least sizeof(HostInfoEx)
    const char* pHostName;
    const char* pHelpFile;
    uint32_t dwCaps;
    uint32_t dwInstanceID;
    VLProductVersion NLEVersion;
    void* pInterface;  // ignored when read, written null
};
#pragma pack(pop)
static_assert(sizeof(HostInfoEx) == 56);
static_assert(offsetof(HostInfoEx, pHostName) == 4 && offsetof(HostInfoEx, pHelpFile) == 12);
static_assert(offsetof(HostInfoEx, dwCaps) == 20 && offsetof(HostInfoEx, dwInstanceID) == 24);
static_assert(offsetof(HostInfoEx, NLEVersion) == 28 && offsetof(HostInfoEx, pInterface) == 48);

// A window handle of the host's toolkit (a GtkWindow* on Linux).
struct OpaqueWindowPtr;
// The platform's bundle object (platform/bundle).
namespace platform { class Bundle; }
typedef platform::Bundle* CFBundleRef;

// Kinds of text a translator is asked for.
enum EffectLangItemType : int32_t {
    kLangItemLabel = 5,
    kLangItemUpdate = 8,
    kLangItemButton = 10,
};
struct _tagUIExtraControlSet;

// ---------------------------------------------------------------------------------------------
// Interfaces

class IUnknown {
public:
    virtual HRESULT QueryInterface(const _GUID& iid, void** out) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
    virtual ~IUnknown() {}
};

class IVideoEffect;
class IFrameProcessor;
class IPresetSaver;
class IProductServices;
class IVideoHost;
class IGLContext;
class IMemoryAllocator;

class IEffectLibrary : public IUnknown {
public:
    virtual const char* GetName() = 0;
    virtual IVideoEffect* CreateEffect(unsigned index) = 0;
    virtual void OpenHelp(OpaqueWindowPtr* window, unsigned topic) = 0;
    virtual IProductServices* GetProductServices() = 0;
    virtual IFrameProcessor* GetFrameProcessor() = 0;
    virtual IPresetSaver* GetPresetSaver() = 0;
};

class IFrameProcessor : public IUnknown {
public:
    virtual bool Copy(FrameParams* src, FrameParams* dst) = 0;
    virtual bool Resize(FrameParams* src, FrameParams* dst, int mode) = 0;
    virtual bool ReverseChannels(FrameParams* src, FrameParams* dst) = 0;
    virtual bool YUY2ToRGBA(FrameParams* src, FrameParams* dst, unsigned char alpha, IMemoryAllocator* allocator) = 0;
    virtual bool RGBAToYUY2(FrameParams* src, FrameParams* dst, IMemoryAllocator* allocator) = 0;
    virtual bool SetChannelValue(FrameParams* frame, unsigned channel, unsigned value) = 0;
    virtual bool AlphaBlend(FrameParams* dst, FrameParams* foreground, FrameParams* background, bool premultiplied) = 0;
    virtual bool SwapChannels(FrameParams* frame, unsigned* order) = 0;
    virtual bool AlphaPremul(FrameParams* frame) = 0;
    virtual bool AppleR4FLToARGB32(FrameParams* src, FrameParams* dst) = 0;
    virtual bool ARGB32ToAppleR4FL(FrameParams* src, FrameParams* dst) = 0;
    virtual bool FlipFrame(FrameParams* src, FrameParams* dst) = 0;
    virtual bool FlipFrame(FrameParams* frame) = 0;
    virtual bool CopyChannel(FrameParams* src, FrameParams* dst, int srcChannel, int dstChannel) = 0;
    virtual bool InvertChannel(FrameParams* frame, int channel) = 0;
    virtual bool SqrInPlace(FrameParams* frame) = 0;
    virtual bool SqrtInPlace(FrameParams* frame) = 0;
    virtual bool ThresholdLTInPlace(FrameParams* frame, const float* levels) = 0;
};

class IPresetSaver : public IUnknown {
public:
    virtual int Load(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effect, CEffectPreset* preset, char* path) = 0;
    virtual int Save(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effect, CEffectPreset* preset, char* path) = 0;
};

// Declares no destructor, so its table has none.
class IMultiLingual {
public:
    virtual HRESULT QueryInterface(const _GUID& iid, void** out) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
    virtual int TranslateEffect(const char* language, EffectLangItemType item, const char* effect, const char* key,
                                const char* defaultText, char* out, int size) = 0;
    virtual int TranslateCommon(const char* language, EffectLangItemType item, const char* key, char* out, int size) = 0;
    virtual int GetLang() = 0;
    virtual bool InitControlSetFromXml(_tagUIExtraControlSet* set) = 0;

protected:
    ~IMultiLingual() = default;
};

class IVideoEffect : public IUnknown {
public:
    virtual const char* GetName() = 0;
    virtual int32_t GetCaps() = 0;
    virtual bool EnumParam(unsigned index, EffectParamSetup* setup) = 0;
    virtual bool Render(IVideoHost* host, FrameParams* source, FrameParams* secondSource, FrameParams* destination,
                        RenderInfo* info) = 0;
    virtual const char* EnumPreset(unsigned preset) = 0;
    virtual bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) = 0;
};

class IVideoGPUEffect : public IVideoEffect {
public:
    virtual bool GetGPUCaps(IVideoHost* host, IGLContext* context, GPUCaps* caps, unsigned n) = 0;
    virtual bool RenderGPU(RenderType type, IVideoHost* host, IGLContext* context, TextureParams* source,
                           TextureParams* secondSource, TextureParams* destination, RenderInfo* info) = 0;
};

class IParamToolTip : public IUnknown {
public:
    virtual const char* EnumToolTip(unsigned index) = 0;
};

// Implemented by the host adapter; the library only calls GetParam and GetHostInfo, and never
// releases the host it is handed.
class IVideoHost : public IUnknown {
public:
    // Writes the current value of parameter `index` in the form of `kind` (EffectParamType 1 to 4).
    virtual int GetParam(unsigned index, void* out, int kind) = 0;
    virtual int HostReserved6() = 0;
    virtual int HostReserved7() = 0;
    virtual int HostReserved8() = 0;
    virtual int HostReserved9() = 0;
    virtual HostInfo GetHostInfo() = 0;
};

// The host's allocator. The library judges success by the stored pointer, not by the result.
class IMemoryAllocator : public IUnknown {
public:
    virtual int Allocate(void** out, size_t size) = 0;
    virtual int Free(void* buffer) = 0;
    virtual int AllocatePicture(unsigned char** out, int width, int height, int depth, int* pitch) = 0;
    virtual int FreePicture(unsigned char* picture) = 0;
};

// The services interfaces. Reserved positions keep their slots so the later operations keep theirs;
// this library never calls them and answers 0.
class IProductServices : public IUnknown {
public:
    virtual int SetHost(IVideoHost* host, char* hostName) = 0;  // 1
    virtual int Reserved2() = 0;
    virtual int Reserved3() = 0;
    virtual int Reserved4() = 0;
    virtual int Reserved5() = 0;
    virtual int Init(CFBundleRef bundle, IEffectLibrary* library, unsigned count) = 0;  // 6
    virtual bool SetProductInfo(const char* title, const VLProductVersion* version) = 0;
    virtual void InfoDialog(OpaqueWindowPtr* window, bool hideKnobs) = 0;
    virtual bool KnobsDragVertical() = 0;
    virtual void OpenHelp(OpaqueWindowPtr* window, unsigned topic, bool unused) = 0;  // 10
    virtual void SetLanguage(const char* language) = 0;
    virtual bool CropOverscan() = 0;
    virtual void SetInfoDialogOptions(unsigned mask, bool remove) = 0;
    virtual int Reserved14() = 0;
    virtual int SetHostInfo(HostInfo info) = 0;  // 15
};

class IProductServicesGPU : public IProductServices {
public:
    virtual bool ForceUseCPU() = 0;  // 16
};

class IProductServices2 : public IProductServices {
public:
    virtual int Reserved16() = 0;
    virtual int Reserved17() = 0;
    virtual int Reserved18() = 0;
    virtual void SetWebHelpName(const char* name) = 0;  // 19
};

class IProductServices3 : public IProductServices2 {
public:
    virtual int Reserved20() = 0;
    virtual int Reserved21() = 0;
    virtual int Reserved22() = 0;
    virtual int Reserved23() = 0;
    virtual int Reserved24() = 0;
};

class IProductServices4 : public IProductServices3 {
public:
    using IProductServices::InfoDialog;
    virtual void InfoDialog(const char* effectName, OpaqueWindowPtr* window, bool hideKnobs) = 0;  // 25
};

class IProductServices5 : public IProductServices4 {
public:
    virtual int Reserved26() = 0;
    virtual void SetHostInfoEx(const HostInfoEx* info) = 0;  // 27
    virtual void GetHostInfoEx(HostInfoEx* info) = 0;        // 28
    virtual int Reserved29() = 0;
    virtual int Reserved30() = 0;
    virtual int Reserved31() = 0;
    virtual int Reserved32() = 0;
};

class IProductStatistics : public IUnknown {
public:
    virtual void UpdateUsageStatistics(const char* effectName, FrameParams* frame) = 0;
    virtual void SetEffectsList(const char** names, int count) = 0;
};

// ---------------------------------------------------------------------------------------------
// Exports of the bundle

extern "C" {
typedef IEffectLibrary* (*GetEffectsLibraryProc)();
typedef bool (*CanUnloadDLLNowProc)();
}
