/*
 * Carries what the effects share: answering questions about parameters and presets from static
 * tables, reading parameters from the host, and framing each render. For a processor render, Wrap
 * turns the host's pictures into top-down frames S and D, Begin derives the 8-bit BGRA pair P and
 * Q, ConvertBack returns Q to D, and CopyAlphaAndReport restores alpha and writes a turned copy
 * back. These calls have to come in that order. The GPU part owns textures and shaders for one
 * call, probes whether shaders build, and closes a chain of passes with a copy to the destination.
 */
#include "effects/EffectBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Processors.h"
#include "services/ProductServices.h"

// ---------------------------------------------------------------------------------------------
// The tables

namespace {

// The text and its NUL, cut to fit `size` bytes; the bytes after it keep what the caller had.
void PutText(char* to, size_t size, const char* text) {
    // A missing text becomes an empty one, so the caller still gets a terminated string.
    if (!text)
        text = "";
    // One byte is kept for the NUL: ten characters into 8 bytes copy 7 and end at index 7. A size
    // of 0 would wrap around, so there must be room for at least one byte.
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(to, text, n);
    to[n] = 0;
}

}  // namespace

// Fills the host's record for one parameter. On false nothing has been written.
bool EffectTables::EnumParam(unsigned index, EffectParamSetup* setup) const {
    if (!setup || index >= nParams)
        return false;
    const EffectParamInfo& p = pParams[index];
    setup->DefaultParam.nType = p.nType;
    switch (p.nType) {
    case kParamFloat:
        // dwDefault holds the float's bit pattern, so the bytes are copied; an assignment would
        // convert the number instead.
        std::memcpy(&setup->DefaultParam.Value, &p.dwDefault, 4);
        setup->u.slider.fMin = p.fMin;
        setup->u.slider.fMax = p.fMax;
        setup->u.slider.nSliderFlag = p.nSliderFlag;
        break;
    case kParamList: {
        std::memcpy(&setup->DefaultParam.Value, &p.dwDefault, 4);
        // At most ten items are handed out, and the count reported is the clamped one, so it
        // matches the texts written. A missing item list gives empty texts.
        const int items = std::clamp(p.nItems, 0, 10);
        setup->u.list.nItems = items;
        for (int i = 0; i < items; ++i)
            PutText(setup->u.list.szItems[i], sizeof setup->u.list.szItems[i], p.pItems ? p.pItems[i] : nullptr);
        break;
    }
    case kParamColor: std::memcpy(&setup->DefaultParam.Value, &p.dwDefault, 4); break;
    // A check box sets one byte of the value; the rest of it keeps what the caller had.
    case kParamCheckBox: setup->DefaultParam.Value.bValue = static_cast<uint8_t>(p.dwDefault & 0xFF); break;
    // A group row has no default, so the value is left as it came.
    case kParamGroupRow: setup->u.group.bGroupEnd = p.bGroupEnd; break;
    default: break;
    }
    PutText(setup->szParamName, sizeof setup->szParamName, p.szName);
    setup->nCtrlX = p.nCtrlX;
    setup->nCtrlY = p.nCtrlY;
    setup->nCtrlWidth = p.nCtrlWidth;
    setup->nCtrlHeight = p.nCtrlHeight;
    setup->bShown = 1;
    return true;
}

// Past the last preset the answer is null, which lets a caller count up until the names end.
const char* EffectTables::EnumPreset(unsigned preset) const { return preset < nPresets ? pPresetNames[preset] : nullptr; }

// The data lies preset after preset, nParams slots each: with six parameters, preset 2 and
// parameter 3 read slot 15.
bool EffectTables::EnumPresetData(unsigned preset, unsigned param, EffectParam* out) const {
    if (!out || preset >= nPresets || param >= nParams)
        return false;
    // The slot goes over whole, upper bytes included; the kind stays the caller's.
    std::memcpy(&out->Value, &pPresetData[preset * nParams + param], 8);
    return true;
}

// The tooltip table may be missing altogether, and then each index gives null.
const char* EffectTables::EnumToolTip(unsigned index) const {
    return index < nParams && pToolTips ? pToolTips[index] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Field rendering

int FieldFlag(const RenderInfo* info) {
    // 1 needs all three: a record, the fields flag and a field mode of at most 2. A null info
    // counts as whole frames.
    return info && (info->nRenderFlags & kRenderFlagFields) && info->nFieldMode <= 2 ? 1 : 0;
}

// Works out the pixel aspect and a unit direction stretched by it. The result depends only on the
// arguments, as each field is set anew.
void AspectHelper::Init(const RenderInfo* info, bool doubleForFields, bool secondFlag) {
    const bool aspectGiven = info && (info->nRenderFlags & kRenderFlagPixelAspect);
    bAspectKnown = aspectGiven;
    fAspect = 1.0f;
    if (aspectGiven) {
        // A host's 0, negative, NaN or huge aspect would divide by zero or overflow further on.
        const double aspect = info->dPixelAspect;
        fAspect = std::isfinite(aspect) && aspect > 0 ? static_cast<float>(std::clamp(aspect, 0.25, 4.0)) : 1.0f;
    }
    fDirX = fDirY = 1;
    bSecondFlag = true;
    // This looks at the field mode alone, not at the fields flag. Doubling comes after the clamp,
    // so the aspect can reach 8.
    if (doubleForFields && info && info->nFieldMode != 3) {
        fAspect *= 2;
        bAspectKnown = true;
    }
    // The longer axis gets the factor and the other stays 1. Aspect 2 gives (2, 1), scaled to
    // about (0.894, 0.447); aspect 0.5 gives (1, 2), scaled to about (0.447, 0.894).
    if (fAspect > 1) {
        fDirX = fAspect;
        bSecondFlag = !secondFlag;
    } else if (aspectGiven) {
        // Without a given aspect this branch is not needed: fAspect is then 1, or 2 after
        // doubling, which the branch above takes.
        fDirY = 1 / fAspect;
    }
    const float d = std::sqrt(fDirX * fDirX + fDirY * fDirY);
    if (d > 0) {
        fDirX /= d;
        fDirY /= d;
    }
    // The aspect in steps of 1/1024, for integer arithmetic: 1.5 becomes 1536. With the limits
    // above it stays within 256 to 8192.
    nAspect1024 = static_cast<int32_t>(fAspect * 1024);
}

bool CBaseEffectHelper::AllowUsageStatistics() { return true; }

void CBaseEffectHelper::AddUsageStatistics(const char* name, FrameParams* frame) {
    if (AllowUsageStatistics())
        ReportUsage(name, frame);
}

// Reporting is optional: without the services or their statistics interface the call quietly does
// nothing, and a render's result does not depend on it.
void ReportUsage(const char* name, FrameParams* frame) {
    IProductServices* services = GetLibProductServices();
    if (!services)
        return;
    void* out = nullptr;
    if (services->QueryInterface(IID_ProductStatistics, &out) == S_OK && out) {
        IProductStatistics* statistics = static_cast<IProductStatistics*>(out);
        statistics->UpdateUsageStatistics(name, frame);
        statistics->Release();
    }
    // Runs whether or not the statistics were found, since the services reference taken above has
    // to be given back either way.
    services->Release();
}

// ---------------------------------------------------------------------------------------------
// Parameter reading

uint32_t CParamReader::Read(unsigned index, int kind) const {
    // The default stands unless the host overwrites it, so a null host or one that writes nothing
    // gives the table's value. An index past the table starts from 0.
    uint32_t value = index < m_tables.nParams ? m_tables.pParams[index].dwDefault : 0;
    // Room for the widest form a host might write, starting from the default.
    unsigned char out[8] = {};
    std::memcpy(out, &value, 4);
    if (m_pHost)
        m_pHost->GetParam(index, out, kind);
    // A check box is one byte. Whatever a host leaves in the other bytes must not turn an
    // unchecked box into a checked one.
    if (kind == kParamCheckBox)
        return out[0];
    std::memcpy(&value, out, 4);
    return value;
}

float CParamReader::Float(unsigned index) const {
    // The bits are taken over as a float, not converted. NaN is tested separately because
    // std::clamp would let it through; infinities and values such as 1.7 end at the nearest limit.
    const float value = std::bit_cast<float>(Read(index, kParamFloat));
    // A slider moves from 0 to 1; anything else (NaN included) would turn into nonsense sizes and
    // undefined conversions further on.
    if (std::isnan(value))
        return index < m_tables.nParams ? std::bit_cast<float>(m_tables.pParams[index].dwDefault) : 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

int32_t CParamReader::List(unsigned index) const {
    const int32_t item = static_cast<int32_t>(Read(index, kParamList));
    // A host may hand over any integer; every effect indexes its tables with the item.
    const int32_t items = index < m_tables.nParams ? m_tables.pParams[index].nItems : 0;
    // With five items, 7 becomes 4 and -1 becomes 0. A parameter without items gives 0, which also
    // keeps clamp from being called with an upper limit below its lower one.
    return items > 0 ? std::clamp(item, 0, items - 1) : 0;
}

// Passed on as read, with no clamp: the top byte is whatever the host or the table put there.
uint32_t CParamReader::Colour(unsigned index) const { return Read(index, kParamColor); }

bool CParamReader::Check(unsigned index) const { return Read(index, kParamCheckBox) != 0; }

// ---------------------------------------------------------------------------------------------
// The processor render

bool IsEffectFormat(PixelFormat format) {
    return format == kPixelFormatBGRA8 || format == kPixelFormatARGB8 || format == kPixelFormatBGRA32F ||
           format == kPixelFormatARGB32F;
}

namespace {

// The bytes a host record's rows cover, whichever way they run.
struct ByteRange {
    uintptr_t first, last;  // last is one past the end
};
ByteRange RangeOf(const FrameParams& f) {
    // For a bottom-up picture the span is negative and the last row lies lowest. With the buffer
    // at 1000, span -400, 3 rows and 400 bytes a row, the last row starts at 200 and the range is
    // 200 to 1400.
    const uintptr_t start = reinterpret_cast<uintptr_t>(f.pBuffer);
    const intptr_t rows = static_cast<intptr_t>(f.nByteSpan) * (f.nHeight - 1);
    const uintptr_t end = start + static_cast<uintptr_t>(rows);
    return {std::min(start, end), std::max(start, end) + static_cast<uintptr_t>(f.nWidth) * f.nDepth};
}
bool Overlaps(const FrameParams& a, const FrameParams& b) {
    // The ends are exclusive, so pictures that merely touch do not overlap. Padding between rows
    // counts as covered, so two pictures side by side in one buffer also count as overlapping,
    // which costs a copy but loses nothing.
    const ByteRange x = RangeOf(a), y = RangeOf(b);
    return x.first < y.last && y.first < x.last;
}

// Row y of `to` from row H - 1 - y of `from` (or row y): the pictures of one size and depth.
void CopyRows(const CFrame& from, CFrame& to, bool turnOver) {
    // Size and depth come from `to`, so `from` must have at least as many rows and bytes per row.
    // The two must not share memory, as the rows go over with memcpy.
    const size_t bytes = static_cast<size_t>(to.m_nWidth) * to.m_nDepth;
    for (int y = 0; y < to.m_nHeight; ++y)
        std::memcpy(to.Row(y), from.Row(turnOver ? to.m_nHeight - 1 - y : y), bytes);
}

}  // namespace

// The top-left W x H of a host picture in memory order: for a bottom-up picture those are its last
// rows in memory.
bool CProcessorRender::WrapOverlap(FrameParams* params, CFrame& whole, CFrame& view) const {
    // With a bottom-up picture of 100 rows and an overlap of 80, the view starts at memory row 20,
    // which leaves out the picture's lowest 20 rows.
    return whole.Init(params) &&
           view.Init(&whole, 0, whole.m_bFlipped ? whole.m_nHeight - m_nHeight : 0, m_nWidth, m_nHeight, whole.m_bFlipped);
}

// S and D top-down, whatever the host's rows do: a bottom-up picture is worked on as a top-down copy
// (the destination's goes back at the end), and a source that shares bytes with the destination is
// copied first, so the render reads it as it was. Everything else is a view of the host's picture.
bool CProcessorRender::Wrap(FrameParams* source, FrameParams* destination) {
    if (!source || !destination || !IsEffectFormat(source->pfPixelFormat) ||
        destination->pfPixelFormat != source->pfPixelFormat)
        return false;
    CFrame wholeS, hostS;
    // m_hostD covers the whole destination for now, to learn its size; it is set again as a view
    // of the overlap below.
    if (!wholeS.Init(source) || !m_hostD.Init(destination))
        return false;
    if (!Processors::Describe(&wholeS).IsColor() || !Processors::Describe(&m_hostD).IsColor())
        return false;
    m_format = source->pfPixelFormat;
    m_pDestination = destination;
    // Sources and destinations may differ in size: 640 x 480 onto 600 x 500 works on 600 x 480,
    // and the rest of the destination is not touched.
    m_nWidth = std::min(wholeS.m_nWidth, m_hostD.m_nWidth);
    m_nHeight = std::min(wholeS.m_nHeight, m_hostD.m_nHeight);
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    CFrame wholeD;
    if (!WrapOverlap(source, wholeS, hostS) || !WrapOverlap(destination, wholeD, m_hostD))
        return false;

    const int depth = hostS.m_nDepth;
    // Either reason leads to a copy, but the rows are turned over only for a bottom-up source.
    // Without the copy, writing to D would change pixels that S has yet to deliver.
    if (hostS.m_bFlipped || Overlaps(*source, *destination)) {
        if (!m_S.Init(m_nWidth, m_nHeight, depth, &m_allocator, m_format, false))
            return false;
        CopyRows(hostS, m_S, hostS.m_bFlipped);
    } else if (!m_S.Init(&hostS, 0, 0, m_nWidth, m_nHeight, false)) {
        return false;
    }
    m_bWriteBack = m_hostD.m_bFlipped;
    if (m_bWriteBack) {
        if (!m_D.Init(m_nWidth, m_nHeight, depth, &m_allocator, m_format, false))
            return false;
        // The destination's present pixels are fetched too, because the whole overlap is written
        // back later and pixels the render skipped must return unchanged.
        CopyRows(m_hostD, m_D, true);
        return true;
    }
    // Here D lies on the host's own memory, so what is written to it needs no copy back.
    return m_D.Init(&m_hostD, 0, 0, m_nWidth, m_nHeight, false);
}

// After success P and Q are top-down 8-bit BGRA of the overlap's size, whatever the host's format,
// so an effect needs just one pixel layout.
bool CProcessorRender::Begin(FrameParams* source, FrameParams* destination) {
    m_bDirect = false;
    if (!Wrap(source, destination))
        return false;
    const int width = m_nWidth, height = m_nHeight;
    switch (m_format) {
    case kPixelFormatBGRA8:
        // Both are views, so painting Q paints D directly and ConvertBack has nothing to do.
        return m_P.Init(&m_S, 0, 0, width, height, false) && m_Q.Init(&m_D, 0, 0, width, height, false);
    case kPixelFormatARGB8:
        // Reversing the four bytes turns ARGB into BGRA and back again, so ConvertBack can use the
        // same processor. Q is filled from D so that pixels the effect leaves alone survive the
        // way back.
        return m_P.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               m_Q.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               Processors::CChannelReverse().Process(&m_S, &m_P) && Processors::CChannelReverse().Process(&m_D, &m_Q);
    default:
        // The float formats are worked on in 8 bits too, so the result has no finer steps than
        // 8-bit colour. An effect that wants the full depth starts with BeginDirect.
        return m_P.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               m_Q.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               Processors::CColorSpaceConverter().Process(&m_S, &m_P) &&
               Processors::CColorSpaceConverter().Process(&m_D, &m_Q);
    }
}

bool CProcessorRender::BeginDirect(FrameParams* source, FrameParams* destination) {
    // Marks that the effect works on S and D themselves. P and Q are not set up, and ConvertBack
    // leaves D alone.
    m_bDirect = true;
    return Wrap(source, destination);
}

bool CProcessorRender::ConvertBack() {
    if (m_bDirect || m_format == kPixelFormatBGRA8)
        return true;
    if (m_format == kPixelFormatARGB8)
        return Processors::CChannelReverse().Process(&m_Q, &m_D);
    return Processors::CColorSpaceConverter().Process(&m_Q, &m_D);
}

// Has to follow ConvertBack, which writes whole pixels into D and would overwrite the alpha copied
// here.
bool CProcessorRender::CopyAlphaAndReport(const char* effectName) {
    const int alpha = Processors::AlphaChannel(m_format);
    if (!Processors::CCopyPlane().Process(&m_S, &m_D, alpha, alpha))
        return false;
    // Comes last, so the host gets the finished colours together with the source's alpha. For a
    // top-down destination D is already the host's memory.
    if (m_bWriteBack)
        CopyRows(m_D, m_hostD, true);
    ReportUsage(effectName, m_pDestination);
    return true;
}

// An effect's own reporter goes first, if there is one. The :: is needed, as the plain name would
// find this method and call it without end.
void CProcessorRender::ReportUsage(const char* effectName, FrameParams* frame) const {
    if (m_pReporter)
        m_pReporter->AddUsageStatistics(effectName, frame);
    else
        ::ReportUsage(effectName, frame);
}

bool CProcessorRender::MakeWorkFrame(CFrame& frame, int depth) {
    // The depth is in bytes per pixel: 16 means four floats, and anything else is labelled 8-bit
    // BGRA, which takes 4.
    const PixelFormat format = depth == 16 ? kPixelFormatBGRA32F : kPixelFormatBGRA8;
    return frame.Init(m_nWidth, m_nHeight, depth, &m_allocator, format, false);
}

// ---------------------------------------------------------------------------------------------
// GPU objects of one call

bool CGPUTexture::Create(int width, int height, PixelFormat format) { return Create(width, height, format, nullptr, 0); }

bool CGPUTexture::Create(int width, int height, PixelFormat format, const void* pixels, int rowBytes) {
    // Lets one object be created again without leaking the texture it held.
    Free();
    m_bMade = m_helper.CreateTexture(m_texture, width, height, format, pixels, rowBytes);
    return m_bMade;
}

bool CGPUTexture::Create(const CFrame& frame, PixelFormat format) {
    // An empty frame is refused before Create is reached, so a texture made earlier stays in
    // place.
    if (!frame.m_pBuffer)
        return false;
    return Create(frame.m_nWidth, frame.m_nHeight, format, frame.m_pBuffer, frame.m_nByteSpan);
}

void CGPUTexture::Free() {
    // The flag keeps the helper from being asked to free a texture it never made, and makes a
    // second Free harmless.
    if (m_bMade)
        m_helper.FreeTexture(m_texture);
    m_bMade = false;
    m_texture = TextureParams();
}

bool CGPUProgram::Create(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment) {
    return m_helper.CreateShader(vertex, fragment, m_program);
}

bool CGPUProgram::Create(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment,
                         const GPUHelper::ShaderStruct& geometry) {
    return m_helper.CreateShaderG(vertex, fragment, geometry, m_program);
}

// ---------------------------------------------------------------------------------------------
// CEffectBase

HRESULT CEffectBase::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_FAIL;
    // The three ids get the same pointer, as COM requires one identity for IUnknown. The tooltip
    // interface is another base, so its cast below may shift the address.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_VideoEffect) || IsEqualIID(iid, IID_VideoGPUEffect))
        return AnswerInterface(this, static_cast<IVideoGPUEffect*>(this), out);
    if (IsEqualIID(iid, IID_ParamToolTip))
        return AnswerInterface(this, static_cast<IParamToolTip*>(this), out);
    *out = nullptr;
    // COM wants the result pointer nulled when an interface is not offered.
    return E_NOINTERFACE;
}

unsigned long CEffectBase::AddRef() { return m_nRefCount.Increment(); }

unsigned long CEffectBase::Release() { return ReleaseObject(m_nRefCount, this); }

bool CEffectBase::HasHostGL(IVideoHost* host, GPUCaps* caps) {
    if (!host || !caps)
        return false;
    void* out = nullptr;
    if (host->QueryInterface(IID_VideoHostGL, &out) != S_OK || !out)
        return false;
    // Only the answer matters, so the reference is given back at once. caps is checked for null
    // but not filled.
    static_cast<IVideoHostGL*>(out)->Release();
    return true;
}

// Returns true once caps has been filled, even if it then says unsupported. A null argument or a
// host without the GL interface returns false and leaves caps as it was.
bool CEffectBase::GPUCapsSkeleton(IVideoHost* host, GPUCaps* caps, std::initializer_list<ShaderPair> programs) {
    if (!host || !caps)
        return false;
    void* out = nullptr;
    if (host->QueryInterface(IID_VideoHostGL, &out) != S_OK || !out)
        return false;
    IVideoHostGL* hostGL = static_cast<IVideoHostGL*>(out);

    // Stays 0 when the product services or their GPU part are missing, so the CPU is forced only
    // on an explicit answer.
    uint8_t forceCPU = 0;
    if (IProductServices* services = GetLibProductServices()) {
        void* gpu = nullptr;
        if (services->QueryInterface(IID_ProductServicesGPU, &gpu) == S_OK && gpu) {
            forceCPU = static_cast<IProductServicesGPU*>(gpu)->ForceUseCPU() ? 1 : 0;
            static_cast<IProductServicesGPU*>(gpu)->Release();
        }
        services->Release();
    }

    // Extensions come first because building the shaders depends on them. If they fail, no program
    // is tried.
    bool supported = InitExtensions();
    if (supported) {
        for (const ShaderPair& pair : programs) {
            // Each pair is built as a trial in an object that lives for one turn of the loop. The
            // first failure settles the answer.
            CGPUProgram program(*this);
            if (!pair.vertex || !pair.fragment || !program.Create(*pair.vertex, *pair.fragment)) {
                supported = false;
                break;
            }
        }
    }
    caps->nReserved = 0;
    // The two answers are independent: a working GPU can be reported as supported while the CPU is
    // still forced.
    caps->bSupported = supported ? 1 : 0;
    caps->bForceCPU = forceCPU;
    hostGL->Release();
    return true;
}

void CEffectBase::CommonGLSetup() {
    SetGLStates();
    ConfigProjectionMatrix(10, 10);
    ConfigModelViewMatrix();
}

void CEffectBase::EndPasses() {
    if (Context())
        Context()->EndPasses(0);
}

bool CEffectBase::FinalCopy(TextureParams& last, TextureParams& destination) {
    return CopyWithConvert(&last, &destination);
}

// Answers by building the copy's two shaders; nothing is drawn.
bool CEffectBase::FinalCopySupported() {
    CGPUProgram program(*this, false);
    return program.Create(PlainText(_s_czSimpleVertexShaderData), PlainText(_s_czFragmentCopyWithConvert));
}

bool CEffectBase::FinishPasses(bool passed, TextureParams& output, const TextureParams& source,
                               TextureParams& destination) {
    // The passes keep the source's row order, so the copy has to know the source's orientation to
    // place the picture the right way up.
    output.bFlipped = source.bFlipped;
    // Done before the copy and also after a failed pass, so passes that were begun do not stay
    // open.
    EndPasses();
    // After a failure the copy is skipped and the destination keeps its contents.
    return passed && FinalCopy(output, destination);
}
