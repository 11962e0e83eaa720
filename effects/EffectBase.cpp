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
    if (!text)
        text = "";
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(to, text, n);
    to[n] = 0;
}

}  // namespace

bool EffectTables::EnumParam(unsigned index, EffectParamSetup* setup) const {
    if (!setup || index >= nParams)
        return false;
    const EffectParamInfo& p = pParams[index];
    setup->DefaultParam.nType = p.nType;
    switch (p.nType) {
    case kParamFloat:
        std::memcpy(&setup->DefaultParam.Value, &p.dwDefault, 4);
        setup->u.slider.fMin = p.fMin;
        setup->u.slider.fMax = p.fMax;
        setup->u.slider.nSliderFlag = p.nSliderFlag;
        break;
    case kParamList: {
        std::memcpy(&setup->DefaultParam.Value, &p.dwDefault, 4);
        const int items = std::clamp(p.nItems, 0, 10);
        setup->u.list.nItems = items;
        for (int i = 0; i < items; ++i)
            PutText(setup->u.list.szItems[i], sizeof setup->u.list.szItems[i], p.pItems ? p.pItems[i] : nullptr);
        break;
    }
    case kParamColor: std::memcpy(&setup->DefaultParam.Value, &p.dwDefault, 4); break;
    case kParamCheckBox: setup->DefaultParam.Value.bValue = static_cast<uint8_t>(p.dwDefault & 0xFF); break;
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

const char* EffectTables::EnumPreset(unsigned preset) const { return preset < nPresets ? pPresetNames[preset] : nullptr; }

bool EffectTables::EnumPresetData(unsigned preset, unsigned param, EffectParam* out) const {
    if (!out || preset >= nPresets || param >= nParams)
        return false;
    // The slot goes over whole, upper bytes included; the kind stays the caller's.
    std::memcpy(&out->Value, &pPresetData[preset * nParams + param], 8);
    return true;
}

const char* EffectTables::EnumToolTip(unsigned index) const {
    return index < nParams && pToolTips ? pToolTips[index] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Field rendering

int FieldFlag(const RenderInfo* info) {
    return info && (info->nRenderFlags & kRenderFlagFields) && info->nFieldMode <= 2 ? 1 : 0;
}

void AspectHelper::Init(const RenderInfo* info, bool doubleForFields, bool secondFlag) {
    const bool aspectGiven = info && (info->nRenderFlags & kRenderFlagPixelAspect);
    bAspectKnown = aspectGiven;
    fAspect = aspectGiven ? static_cast<float>(info->dPixelAspect) : 1.0f;
    fDirX = fDirY = 1;
    bSecondFlag = true;
    if (doubleForFields && info && info->nFieldMode != 3) {
        fAspect *= 2;
        bAspectKnown = true;
    }
    if (fAspect > 1) {
        fDirX = fAspect;
        bSecondFlag = !secondFlag;
    } else if (aspectGiven) {
        fDirY = 1 / fAspect;
    }
    const float d = std::sqrt(fDirX * fDirX + fDirY * fDirY);
    if (d > 0) {
        fDirX /= d;
        fDirY /= d;
    }
    // An aspect no int holds (a host's nonsense) keeps the last whole value rather than overflowing.
    const float scaled = fAspect * 1024;
    nAspect1024 = scaled > -2147483520.0f && scaled < 2147483520.0f ? static_cast<int32_t>(scaled) : 0;
}

bool CBaseEffectHelper::AllowUsageStatistics() { return true; }

void CBaseEffectHelper::AddUsageStatistics(const char* name, FrameParams* frame) {
    if (AllowUsageStatistics())
        ReportUsage(name, frame);
}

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
    services->Release();
}

// ---------------------------------------------------------------------------------------------
// Parameter reading

uint32_t CParamReader::Read(unsigned index, int kind) const {
    uint32_t value = index < m_tables.nParams ? m_tables.pParams[index].dwDefault : 0;
    // Room for the widest form a host might write, starting from the default.
    unsigned char out[8] = {};
    std::memcpy(out, &value, 4);
    if (m_pHost)
        m_pHost->GetParam(index, out, kind);
    if (kind == kParamCheckBox)
        return out[0];
    std::memcpy(&value, out, 4);
    return value;
}

float CParamReader::Float(unsigned index) const {
    const float value = std::bit_cast<float>(Read(index, kParamFloat));
    // A slider moves from 0 to 1; anything else (NaN included) would turn into nonsense sizes and
    // undefined conversions further on.
    if (std::isnan(value))
        return index < m_tables.nParams ? std::bit_cast<float>(m_tables.pParams[index].dwDefault) : 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

int32_t CParamReader::List(unsigned index) const { return static_cast<int32_t>(Read(index, kParamList)); }

uint32_t CParamReader::Colour(unsigned index) const { return Read(index, kParamColor); }

bool CParamReader::Check(unsigned index) const { return Read(index, kParamCheckBox) != 0; }

// ---------------------------------------------------------------------------------------------
// The processor render

namespace {

bool IsEffectFormat(PixelFormat format) {
    return format == kPixelFormatBGRA8 || format == kPixelFormatARGB8 || format == kPixelFormatBGRA32F ||
           format == kPixelFormatARGB32F;
}

}  // namespace

bool CProcessorRender::Begin(FrameParams* source, FrameParams* destination) {
    if (!source || !destination || !IsEffectFormat(source->pfPixelFormat) ||
        destination->pfPixelFormat != source->pfPixelFormat)
        return false;
    if (!m_S.Init(source) || !m_D.Init(destination))
        return false;
    if (!Processors::Describe(&m_S).IsColor() || !Processors::Describe(&m_D).IsColor())
        return false;
    m_format = source->pfPixelFormat;
    m_pDestination = destination;
    const int width = std::min(m_S.m_nWidth, m_D.m_nWidth);
    const int height = std::min(m_S.m_nHeight, m_D.m_nHeight);
    if (width <= 0 || height <= 0)
        return false;

    switch (m_format) {
    case kPixelFormatBGRA8:
        return m_P.Init(&m_S, 0, 0, width, height, m_S.m_bFlipped) && m_Q.Init(&m_D, 0, 0, width, height, m_D.m_bFlipped);
    case kPixelFormatARGB8:
        return m_P.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               m_Q.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               Processors::CChannelReverse().Process(&m_S, &m_P) && Processors::CChannelReverse().Process(&m_D, &m_Q);
    default:
        return m_P.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               m_Q.Init(width, height, 4, &m_allocator, kPixelFormatBGRA8, false) &&
               Processors::CColorSpaceConverter().Process(&m_S, &m_P) &&
               Processors::CColorSpaceConverter().Process(&m_D, &m_Q);
    }
}

bool CProcessorRender::Finish(const char* effectName) {
    bool ok = true;
    if (m_format == kPixelFormatARGB8)
        ok = Processors::CChannelReverse().Process(&m_Q, &m_D);
    else if (m_format != kPixelFormatBGRA8)
        ok = Processors::CColorSpaceConverter().Process(&m_Q, &m_D);
    const int alpha = Processors::AlphaChannel(m_format);
    ok = Processors::CCopyPlane().Process(&m_S, &m_D, alpha, alpha) && ok;
    ReportUsage(effectName, m_pDestination);
    return ok;
}

bool CProcessorRender::MakeWorkFrame(CFrame& frame, int depth) {
    return frame.Init(m_Q.m_nWidth, m_Q.m_nHeight, depth, &m_allocator, kPixelFormatBGRA8, false);
}

// ---------------------------------------------------------------------------------------------
// GPU objects of one call

bool CGPUTexture::Create(int width, int height, PixelFormat format) {
    Free();
    m_bMade = m_helper.CreateTexture(m_texture, width, height, format);
    return m_bMade;
}

void CGPUTexture::Free() {
    if (m_bMade)
        m_helper.FreeTexture(m_texture);
    m_bMade = false;
    m_texture = TextureParams();
}

bool CGPUProgram::Create(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment) {
    return m_helper.CreateShader(vertex, fragment, m_program);
}

// ---------------------------------------------------------------------------------------------
// CEffectBase

HRESULT CEffectBase::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_FAIL;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_VideoEffect) || IsEqualIID(iid, IID_VideoGPUEffect))
        return AnswerInterface(this, static_cast<IVideoGPUEffect*>(this), out);
    if (IsEqualIID(iid, IID_ParamToolTip))
        return AnswerInterface(this, static_cast<IParamToolTip*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

unsigned long CEffectBase::AddRef() { return m_nRefCount.Increment(); }

unsigned long CEffectBase::Release() { return ReleaseObject(m_nRefCount, this); }

bool CEffectBase::GPUCapsSkeleton(IVideoHost* host, GPUCaps* caps, std::initializer_list<ShaderPair> programs) {
    if (!host || !caps)
        return false;
    void* out = nullptr;
    if (host->QueryInterface(IID_VideoHostGL, &out) != S_OK || !out)
        return false;
    IVideoHostGL* hostGL = static_cast<IVideoHostGL*>(out);

    uint8_t forceCPU = 0;
    if (IProductServices* services = GetLibProductServices()) {
        void* gpu = nullptr;
        if (services->QueryInterface(IID_ProductServicesGPU, &gpu) == S_OK && gpu) {
            forceCPU = static_cast<IProductServicesGPU*>(gpu)->ForceUseCPU() ? 1 : 0;
            static_cast<IProductServicesGPU*>(gpu)->Release();
        }
        services->Release();
    }

    bool supported = InitExtensions();
    if (supported) {
        for (const ShaderPair& pair : programs) {
            CGPUProgram program(*this);
            if (!pair.vertex || !pair.fragment || !program.Create(*pair.vertex, *pair.fragment)) {
                supported = false;
                break;
            }
        }
    }
    caps->nReserved = 0;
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
