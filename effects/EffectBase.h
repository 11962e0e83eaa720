// The shape every effect shares, written once.
//
// An effect class derives from CEffect<Itself> and adds only what is its own: a static
// EffectTables (display name, parameters, presets, tooltips), its Render pipeline, its program list
// and its RenderGL passes. Everything a host calls answers here, behind an exception barrier.
//
// Layout, which hosts rely on through the interface pointers they hold:
//   GPUEffectHelper (the IVideoGPUEffect table, then the GPUHelper state), whose table continues
//     with GetGPUCapsGL, RenderGL and then EnumToolTip;
//   IParamToolTip, whose operations forward to the object;
//   the reference count.
//
// The skeletons' named steps are the pieces below: CParamReader (parameter reading), CProcessorRender
// (per-render allocator, frame wrapping, work frames P and Q, conversion back, alpha copy, usage
// report), FieldFlag / FieldFactor, CEffectBase::GPUCapsSkeleton (extension probe, program list),
// CommonGLSetup, EndPasses, FinalCopy and ReportUsage.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/Frame.h"
#include "core/Interfaces.h"
#include "core/ObjectBase.h"
#include "gpu/GLShaderProgram.h"
#include "gpu/GPUEffectHelper.h"

// ---------------------------------------------------------------------------------------------
// The tables

// One parameter as EnumParam describes it. The default is kept as the low 32 bits of its value.
struct EffectParamInfo {
    EffectParamType nType;
    const char* szName;
    uint32_t dwDefault;
    float fMin;
    float fMax;
    int32_t nSliderFlag;
    int32_t nItems;
    const char* const* pItems;
    uint8_t bGroupEnd;
    int32_t nCtrlX;
    int32_t nCtrlY;
    int32_t nCtrlWidth;
    int32_t nCtrlHeight;
};

constexpr EffectParamInfo SliderParam(const char* name, float value, float min, float max, int32_t flag, int32_t x,
                                      int32_t y, int32_t width, int32_t height) {
    return {kParamFloat, name, std::bit_cast<uint32_t>(value), min, max, flag, 0, nullptr, 0, x, y, width, height};
}
constexpr EffectParamInfo ColourParam(const char* name, uint32_t bgr, int32_t x, int32_t y, int32_t width,
                                      int32_t height) {
    return {kParamColor, name, bgr, 0, 0, 0, 0, nullptr, 0, x, y, width, height};
}
constexpr EffectParamInfo ListParam(const char* name, int32_t item, int32_t count, const char* const* items,
                                    int32_t x, int32_t y, int32_t width, int32_t height) {
    return {kParamList, name, static_cast<uint32_t>(item), 0, 0, 0, count, items, 0, x, y, width, height};
}
constexpr EffectParamInfo CheckParam(const char* name, bool on, int32_t x, int32_t y, int32_t width, int32_t height) {
    return {kParamCheckBox, name, on ? 1u : 0u, 0, 0, 0, 0, nullptr, 0, x, y, width, height};
}
constexpr EffectParamInfo GroupRow(const char* name, bool end, int32_t x, int32_t y, int32_t width, int32_t height) {
    return {kParamGroupRow, name, 0, 0, 0, 0, 0, nullptr, static_cast<uint8_t>(end ? 1 : 0), x, y, width, height};
}

// Tooltips several effects give their colour sliders, word for word.
namespace EffectTips {
inline constexpr const char kColorShift[] = "Shifts colors around the color wheel";
inline constexpr const char kColor[] = "Sets the color saturation";
inline constexpr const char kBrightness[] = "Sets over all light level of the picture";
inline constexpr const char kContrast[] = "Sets the contrast between dark and light elements";
}  // namespace EffectTips

// A preset slot holding a float in its low 32 bits, as the presets of the sliders are written.
constexpr uint64_t FloatSlot(float value) { return std::bit_cast<uint32_t>(value); }

struct EffectTables {
    const char* szName;
    const EffectParamInfo* pParams;
    unsigned nParams;
    const char* const* pPresetNames;  // _s_szPresetNames
    unsigned nPresets;
    const uint64_t* pPresetData;      // _s_llPresetData, preset-major: p x nParams + k
    const char* const* pToolTips;     // _s_szToolTips, null on group rows

    bool EnumParam(unsigned index, EffectParamSetup* setup) const;
    const char* EnumPreset(unsigned preset) const;
    bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) const;
    const char* EnumToolTip(unsigned index) const;
};

// ---------------------------------------------------------------------------------------------
// Field rendering

// F: 1 when the frame is rendered as fields (bit 0x20 and a field mode of at most 2), else 0. No
// record means no fields.
int FieldFlag(const RenderInfo* info);
inline int FieldFactor(const RenderInfo* info) { return FieldFlag(info) + 1; }

// The pixel aspect as Impressionist and Mosaic read it. A render keeps its own, as a local: two
// threads may render with one effect object. An aspect that is not finite or not above 0 reads as 1;
// others are held to 1/4 .. 4 before the doubling for fields.
class AspectHelper {
public:
    void Init(const RenderInfo* info, bool doubleForFields, bool secondFlag);

    float fAspect = 1;
    float fDirX = 1;
    float fDirY = 1;
    bool bAspectKnown = false;
    bool bSecondFlag = true;
    int32_t nAspect1024 = 0;
};

// The first base of the one effect that puts usage reporting ahead of its GPU part.
class CBaseEffectHelper {
public:
    virtual bool AllowUsageStatistics();
    virtual void AddUsageStatistics(const char* name, FrameParams* frame);
    virtual ~CBaseEffectHelper() = default;
};

// The usage report: the services object's statistics, when it answers; the outcome is not
// reported to anyone.
void ReportUsage(const char* name, FrameParams* frame);

// ---------------------------------------------------------------------------------------------
// Parameter reading

// Reads parameters from the host by index and kind. Each value starts as its default, so a host
// that writes nothing (or writes less than it should) leaves a defined value.
class CParamReader {
public:
    CParamReader(IVideoHost* host, const EffectTables& tables) : m_pHost(host), m_tables(tables) {}
    float Float(unsigned index) const;
    int32_t List(unsigned index) const;
    uint32_t Colour(unsigned index) const;
    bool Check(unsigned index) const;

private:
    uint32_t Read(unsigned index, int kind) const;
    IVideoHost* m_pHost;
    const EffectTables& m_tables;
};

// A colour parameter split into its samples: red is the lowest byte.
struct RGBColour {
    int r, g, b;
    static RGBColour FromBGR(uint32_t bgr) {
        return {static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF)};
    }
};

// ---------------------------------------------------------------------------------------------
// The processor render

// The host formats the effects render, on the processor and on the GPU: 8-bit and float BGRA and
// ARGB.
bool IsEffectFormat(PixelFormat format);

// The frames of one processor render: the per-render allocator, S and D over the host's pictures,
// and, unless the effect works on the host's own format, the two 8-bit BGRA pictures the pipeline
// works on, P (the source picture) and Q (the picture to be written). P and Q cover only the overlap
// of source and destination, so nothing outside it is read or written. S, D, P and Q are top-down
// (row 0 is the picture's top row) whichever way the host's rows run, and S holds the source as it
// was even when the destination shares its bytes. Destruction frees P, Q, D and S, then the
// allocator.
//
// A render ends in three steps: ConvertBack (Q into D), an optional step of the effect's own on the
// host's frames S and D (the mixes with the source that keep a float source's precision), then
// CopyAlphaAndReport (D gets the source's alpha; the usage report). Finish runs the three in order.
class CProcessorRender {
public:
    explicit CProcessorRender(IVideoHost* host) : m_allocator(host) {}
    CProcessorRender(const CProcessorRender&) = delete;
    CProcessorRender& operator=(const CProcessorRender&) = delete;

    // Frame wrapping and work frames P and Q. False, with nothing written, unless the source is 8-bit
    // or float BGRA or ARGB and the destination is a picture of the same format.
    bool Begin(FrameParams* source, FrameParams* destination);
    // The direct mode of the effects that work on the host's own formats: the same checks as Begin,
    // S and D as W x H views of the overlap in the host's format, no P or Q.
    bool BeginDirect(FrameParams* source, FrameParams* destination);

    // Q into D in the host's format; nothing for 8-bit BGRA and in the direct mode.
    bool ConvertBack();
    // The source's alpha into D, then the usage report; false (and no report) when the copy fails.
    bool CopyAlphaAndReport(const char* effectName);
    // The three end steps in order; `onHostFrames(S, D)` (returning bool) runs between the two.
    bool Finish(const char* effectName) { return ConvertBack() && CopyAlphaAndReport(effectName); }
    template <class Step>
    bool Finish(const char* effectName, Step&& onHostFrames) {
        return ConvertBack() && onHostFrames(m_S, m_D) && CopyAlphaAndReport(effectName);
    }

    // The usage report goes through `reporter` (the effect's own first base) instead of straight
    // to the services object.
    void ReportThrough(CBaseEffectHelper* reporter) { m_pReporter = reporter; }

    MemoryAllocator* Allocator() { return &m_allocator; }
    CFrame& P() { return m_P; }
    CFrame& Q() { return m_Q; }
    CFrame& S() { return m_S; }
    CFrame& D() { return m_D; }
    PixelFormat SourceFormat() const { return m_format; }
    bool IsDirect() const { return m_bDirect; }
    // A new frame of the overlap's size through the per-render allocator (8-bit BGRA, or the
    // depth's own format: 1 gray, 16 float BGRA).
    bool MakeWorkFrame(CFrame& frame, int depth);

private:
    // The usage report of CopyAlphaAndReport.
    void ReportUsage(const char* effectName, FrameParams* frame) const;
    bool Wrap(FrameParams* source, FrameParams* destination);
    bool WrapOverlap(FrameParams* params, CFrame& whole, CFrame& view) const;

    MemoryAllocator m_allocator;
    CFrame m_hostD;  // the host's W x H in memory order, when D is a top-down copy of it
    CFrame m_S, m_D, m_Q, m_P;
    PixelFormat m_format = kPixelFormatBGRA8;
    FrameParams* m_pDestination = nullptr;
    CBaseEffectHelper* m_pReporter = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bDirect = false;
    bool m_bWriteBack = false;  // D is a top-down copy that goes back into m_hostD at the end
};

// ---------------------------------------------------------------------------------------------
// GPU objects of one call

// A texture made through the GPUHelper, freed on every way out.
class CGPUTexture {
public:
    explicit CGPUTexture(GPUHelper& helper) : m_helper(helper) {}
    ~CGPUTexture() { Free(); }
    CGPUTexture(const CGPUTexture&) = delete;
    CGPUTexture& operator=(const CGPUTexture&) = delete;

    bool Create(int width, int height, PixelFormat format);
    // Made again from pixels: `rowBytes` apart, in memory order.
    bool Create(int width, int height, PixelFormat format, const void* pixels, int rowBytes);
    // From a frame's pixels (depth 4: 8-bit, depth 16: float), as the frame holds them.
    bool Create(const CFrame& frame, PixelFormat format);
    void Free();
    TextureParams& operator*() { return m_texture; }
    TextureParams* operator->() { return &m_texture; }

private:
    GPUHelper& m_helper;
    TextureParams m_texture;
    bool m_bMade = false;
};

// A program built through the GPUHelper, freed on every way out.
class CGPUProgram {
public:
    explicit CGPUProgram(GPUHelper& helper, bool automaticUniforms = true)
        : m_helper(helper), m_program(automaticUniforms) {}
    ~CGPUProgram() { Free(); }
    CGPUProgram(const CGPUProgram&) = delete;
    CGPUProgram& operator=(const CGPUProgram&) = delete;

    bool Create(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment);
    // With a geometry stage; false when the context has no geometry programs.
    bool Create(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment,
                const GPUHelper::ShaderStruct& geometry);
    void Free() { m_helper.FreeShader(m_program); }
    GLShaderProgram& operator*() { return m_program; }
    GLShaderProgram* operator->() { return &m_program; }

private:
    GPUHelper& m_helper;
    GLShaderProgram m_program;
};

// One pair of the program list a capability check test-builds.
struct ShaderPair {
    const GPUHelper::ShaderStruct* vertex;
    const GPUHelper::ShaderStruct* fragment;
};

// ---------------------------------------------------------------------------------------------
// The effect classes

class CEffectBase : public GPUEffectHelper, public IParamToolTip {
public:
    // IUnknown, shared by both interface parts.
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    int32_t GetCaps() override { return 961; }

    // Declared first among this class's own operations so it follows RenderGL in the primary
    // table; the IParamToolTip part reaches the same implementation.
    const char* EnumToolTip(unsigned index) override = 0;

    // 1, the count the creator's pointer carries, right after construction.
    int32_t RefCount() const { return m_nRefCount.Peek(); }

    ~CEffectBase() override = default;

protected:
    CEffectBase() = default;

    // Whether the host offers its GL interface (a capability check's first question), with caps to
    // answer in; the interface is released at once.
    static bool HasHostGL(IVideoHost* host, GPUCaps* caps);
    // Extension probe, program list and the answer in caps (steps 1 to 6 of the capability check).
    // False, caps untouched, when the host has no GL interface or caps is null.
    bool GPUCapsSkeleton(IVideoHost* host, GPUCaps* caps, std::initializer_list<ShaderPair> programs);
    // Fixed states, the 10 by 10 projection box and the model-view matrix.
    void CommonGLSetup();
    // The context's end of passes.
    void EndPasses();
    // The last texture into the host's destination; false when the copy could not be drawn.
    bool FinalCopy(TextureParams& last, TextureParams& destination);
    // Whether the final copy's program builds on this host: part of the capability answer of the
    // effects whose every render ends in that copy.
    bool FinalCopySupported();
    // The end of a render's passes: `output` takes the source's flipped flag, the context ends its
    // passes, and only when every pass succeeded is the output copied into the destination (after
    // a failed step the destination keeps what it held). True when the copy was made.
    bool FinishPasses(bool passed, TextureParams& output, const TextureParams& source, TextureParams& destination);

    // Runs `body` behind the barrier every host call has: anything thrown answers `failure`.
    template <class R, class Body>
    static R Guarded(R failure, Body&& body) {
        try {
            return body();
        } catch (...) {
            return failure;
        }
    }

private:
    CRefCount m_nRefCount;
};

// What every effect class declares of its own: its tables (nParams parameters, nPresets presets)
// and its processor render, capability check and GPU render.
#define EASEL_EFFECT_DECLARATIONS(nParams, nPresets)                                                   \
    static const EffectParamInfo s_Params[nParams];                                                    \
    static const char* const _s_szPresetNames[nPresets];                                               \
    static const uint64_t _s_llPresetData[(nParams) * (nPresets)];                                     \
    static const char* const _s_szToolTips[nParams];                                                   \
    static const EffectTables s_Tables;                                                                \
    bool Render(IVideoHost* host, FrameParams* source, FrameParams* secondSource, FrameParams* destination, \
                RenderInfo* info) override;                                                            \
    bool GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned n) override;                           \
    bool RenderGL(IVideoHost* host, TextureParams* source, TextureParams* secondSource,                \
                  TextureParams* destination, RenderInfo* info) override

// The operations every effect answers from its tables; Effect::s_Tables is the effect's own.
template <class Effect>
class CEffect : public CEffectBase {
public:
    const char* GetName() override { return Effect::s_Tables.szName; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override {
        return Guarded(false, [&] { return Effect::s_Tables.EnumParam(index, setup); });
    }
    const char* EnumPreset(unsigned preset) override {
        return Guarded<const char*>(nullptr, [&] { return Effect::s_Tables.EnumPreset(preset); });
    }
    bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) override {
        return Guarded(false, [&] { return Effect::s_Tables.EnumPresetData(preset, param, out); });
    }
    const char* EnumToolTip(unsigned index) override {
        return Guarded<const char*>(nullptr, [&] { return Effect::s_Tables.EnumToolTip(index); });
    }

protected:
    // The start of a processor render, behind the barrier: the per-render allocator, the effect's
    // Effect::ReadSettings(host), the frames; then `chain(render, settings)`, the effect's steps,
    // which ends in render.Finish. False, with nothing written, without a host or frames to work on.
    template <class Chain>
    bool ProcessorRender(IVideoHost* host, FrameParams* source, FrameParams* destination, Chain&& chain) {
        return StartProcessorRender(host, source, destination, false, chain);
    }
    // The same for the effects that work on the host's own formats (CProcessorRender::BeginDirect).
    template <class Chain>
    bool DirectProcessorRender(IVideoHost* host, FrameParams* source, FrameParams* destination, Chain&& chain) {
        return StartProcessorRender(host, source, destination, true, chain);
    }
    // The start of a GPU render, behind the barrier: the effect's Effect::ReadSettings(host), then
    // `passes(settings)`. False without a source or a destination texture.
    template <class Passes>
    bool GPURender(IVideoHost* host, TextureParams* source, TextureParams* destination, Passes&& passes) {
        return Guarded(false, [&] {
            if (!source || !destination)
                return false;
            const auto settings = Effect::ReadSettings(host);
            return passes(settings);
        });
    }

private:
    template <class Chain>
    bool StartProcessorRender(IVideoHost* host, FrameParams* source, FrameParams* destination, bool direct,
                              Chain& chain) {
        return Guarded(false, [&] {
            if (!host)
                return false;
            CProcessorRender render(host);
            const auto settings = Effect::ReadSettings(host);
            const bool begun = direct ? render.BeginDirect(source, destination) : render.Begin(source, destination);
            return begun && chain(render, settings);
        });
    }
};
