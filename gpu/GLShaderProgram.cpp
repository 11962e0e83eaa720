/*
 * Wraps one host shader and feeds its uniforms. Init takes a reference on the host and adopts the
 * shader; Bind puts it in use and records the target size. SetTexInf turns that size and a
 * texture's region into coordinate uniforms, so it has to follow a Bind. The setters share one
 * path, a name check and then the host shader. Free undoes Init and unlinks the program from the
 * helper that holds it as current, so that helper keeps no dangling pointer.
 */
#include "gpu/GLShaderProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

GLShaderProgram::GLShaderProgram(bool automaticUniforms) : m_bAutomatic(automaticUniforms) {}

GLShaderProgram::~GLShaderProgram() {
    Free();
    m_Uniforms.clear();
}

void GLShaderProgram::Detach() {
    if (m_pCurrentOf && m_pCurrentOf->m_pCurrentProgram == this)
        m_pCurrentOf->m_pCurrentProgram = nullptr;
    m_pCurrentOf = nullptr;
}

void GLShaderProgram::Free() {
    Detach();
    if (m_pHost) {
        // The shader goes back before the reference is released, since the host object may not
        // outlive that Release.
        if (m_pShader)
            m_pHost->FreeShader(m_pShader);
        m_pHost->Release();
    }
    m_pHost = nullptr;
    m_pShader = nullptr;
    m_pContext = nullptr;
    m_Uniforms.clear();
    m_nUniforms = 0;
}

bool GLShaderProgram::Init(IVideoHostGL* host, IGLContext* context, IGLShader* shader) {
    // What was held goes first, so a refused shader leaves the program empty. The caller still
    // owns a refused shader and has to free it, as BuildProgram does.
    Free();
    // Without the host the shader could never be given back, so it is not taken.
    if (!host || !shader || !shader->IsValid())
        return false;
    m_pContext = context;
    m_pHost = host;
    m_pHost->AddRef();
    m_pShader = shader;
    if (m_bAutomatic)
        ReadUniforms();
    return true;
}

void GLShaderProgram::ReadUniforms() {
    constexpr size_t kRecord = sizeof(GLUniformRecord);
    m_Uniforms.clear();
    m_nUniforms = 0;
    const int count = m_pShader->ListUniforms(nullptr);
    if (count <= 0)
        return;
    std::vector<char> records(static_cast<size_t>(count) * kRecord, 0);
    // The second answer may differ from the first; only records inside the buffer are read.
    const int listed = std::min(count, m_pShader->ListUniforms(records.data()));
    for (int i = 0; i < listed; ++i) {
        const char* name = records.data() + static_cast<size_t>(i) * kRecord;
        // strnlen stops at the record's end, so a name that fills its record without a terminating
        // zero cannot run into the next one.
        m_Uniforms.emplace_back(name, strnlen(name, kRecord));
    }
    m_nUniforms = static_cast<int64_t>(m_Uniforms.size());
}

bool GLShaderProgram::Bind(int width, int height) {
    if (!m_pHost || !m_pShader)
        return false;
    m_pShader->Use();
    if (m_bAutomatic)
        std::fill(std::begin(m_bUnitSet), std::end(m_bUnitSet), false);
    // A helper without a target passes 0, which is raised to 1 and so takes the one-pixel branches
    // below.
    m_nRTWidth = std::max(1, width);
    m_nRTHeight = std::max(1, height);
    if (m_bAutomatic) {
        const float w = static_cast<float>(m_nRTWidth), h = static_cast<float>(m_nRTHeight);
        SetFloat2("vRTSize", w, h);
        // Maps the target's 0..1 coordinate so that the first pixel's centre gives 0 and the last
        // one's gives 1. With a width of 5 the scale is 1.25 and the shift -0.125: centre 0.1
        // gives 0 and centre 0.9 gives 1. A single pixel has no such span (w - 1 is 0) and gets
        // the constant 0.5.
        SetFloat2("vRT2NORM_Scale", m_nRTWidth == 1 ? 0.0f : w / (w - 1), m_nRTHeight == 1 ? 0.0f : h / (h - 1));
        SetFloat2("vRT2NORM_Shift", m_nRTWidth == 1 ? 0.5f : -0.5f / (w - 1),
                  m_nRTHeight == 1 ? 0.5f : -0.5f / (h - 1));
    }
    return true;
}

bool GLShaderProgram::CheckUniform(const char* name) const {
    // Outside automatic mode no list was read, so every name passes and the host shader decides.
    if (!m_bAutomatic)
        return true;
    if (!name || m_Uniforms.empty())
        return false;
    return std::find(m_Uniforms.begin(), m_Uniforms.end(), name) != m_Uniforms.end();
}

// A false answer here and in the setters below can simply mean that the shader does not declare
// the name.
bool GLShaderProgram::SetInt1(const char* name, int x) {
    return m_pShader && CheckUniform(name) && m_pShader->SetInt(name, x);
}

bool GLShaderProgram::SetInt2(const char* name, int x, int y) {
    return m_pShader && CheckUniform(name) && m_pShader->SetInt2(name, x, y);
}

bool GLShaderProgram::SetFloat1(const char* name, float x) {
    return m_pShader && CheckUniform(name) && m_pShader->SetFloat1(name, x);
}

bool GLShaderProgram::SetFloat2(const char* name, float x, float y) {
    return m_pShader && CheckUniform(name) && m_pShader->SetFloat2(name, x, y);
}

bool GLShaderProgram::SetFloat3(const char* name, float x, float y, float z) {
    return m_pShader && CheckUniform(name) && m_pShader->SetFloat3(name, x, y, z);
}

bool GLShaderProgram::SetFloat4(const char* name, float x, float y, float z, float w) {
    return m_pShader && CheckUniform(name) && m_pShader->SetFloat4(name, x, y, z, w);
}

namespace {
// With transpose, to[1] of a 3x3 matrix is read from from[3]. The two arrays must not overlap, or
// a transpose would read cells already overwritten.
template <int N>
void CopyMatrix(const float* from, bool transpose, float* to) {
    for (int row = 0; row < N; ++row)
        for (int column = 0; column < N; ++column)
            to[row * N + column] = transpose ? from[column * N + row] : from[row * N + column];
}
}  // namespace

bool GLShaderProgram::SetMatf3(const char* name, bool transpose, const float* values) {
    if (!values)
        return false;
    float m[9];
    CopyMatrix<3>(values, transpose, m);
    return m_pShader && CheckUniform(name) && m_pShader->SetMatrix3(name, m);
}

bool GLShaderProgram::SetMatf4(const char* name, bool transpose, const float* values) {
    if (!values)
        return false;
    float m[16];
    CopyMatrix<4>(values, transpose, m);
    return m_pShader && CheckUniform(name) && m_pShader->SetMatrix4(name, m);
}

bool GLShaderProgram::SetTex2D(const char* name, const TextureParams& texture) {
    return m_pShader && CheckUniform(name) && m_pShader->SetSampler(name, texture.pTexture);
}

// Coordinate spaces of one unit, per axis (L = texels spanned by the part less one):
//   RT    0..1 across the render target, edge to edge (the quad's texture coordinate)
//   NORM  0 at the centre of the part's first texel, 1 at the centre of its last
//   TEX   0..1 across the part, edge to edge
//   TEXi  texel index inside the part, 0..L
// vScale/vShift take NORM to the coordinate texture2D samples at; the other pairs convert
// between the spaces their names give.
void GLShaderProgram::SetTexInf(int unit, const TextureParams& texture, GPUStuff::TextureRect part) {
    // The first call for a unit after a Bind wins: later ones return here, so BuildQuad does not
    // overwrite what PrepareShader set.
    if (!m_pShader || !m_bAutomatic || unit < 0 || unit >= kUnits || m_bUnitSet[unit])
        return;
    m_bUnitSet[unit] = true;

    struct Axis {
        float roi, origin, tex, rt, r0, r1;
    };
    const Axis axes[2] = {
        {static_cast<float>(texture.nRoiWidth), static_cast<float>(texture.nRoiLeft),
         static_cast<float>(texture.nTexWidth), static_cast<float>(m_nRTWidth), part.x0, part.x1},
        {static_cast<float>(texture.nRoiHeight), static_cast<float>(texture.nRoiTop),
         static_cast<float>(texture.nTexHeight), static_cast<float>(m_nRTHeight), part.y0, part.y1},
    };

    enum {
        vScale, vShift, vScaleTEXi, vShiftTEXi, vRT2TEX_Scale, vRT2TEX_Shift, vRT2TEXi_Scale, vRT2TEXi_Shift,
        vTEX2NORM_Scale, vTEX2NORM_Shift, vTEX2TEXi_Scale, vTEX2TEXi_Shift, vTEXi2NORM_Scale, vTEXi2NORM_Shift,
        vNORM2TEXi_Scale, texelSize, roiLeftTop, roiWH, kMembers
    };
    // Indexed by the enum above, so both lists must keep the same order.
    static const char* const s_names[kMembers] = {
        "vScale",          "vShift",          "vScaleTEXi",      "vShiftTEXi",       "vRT2TEX_Scale",
        "vRT2TEX_Shift",   "vRT2TEXi_Scale",  "vRT2TEXi_Shift",  "vTEX2NORM_Scale",  "vTEX2NORM_Shift",
        "vTEX2TEXi_Scale", "vTEX2TEXi_Shift", "vTEXi2NORM_Scale", "vTEXi2NORM_Shift", "vNORM2TEXi_Scale",
        "texelSize",       "roiLeftTop",      "roiWH",
    };

    float v[kMembers][2];
    for (int a = 0; a < 2; ++a) {
        const Axis& x = axes[a];
        // For a region of 4 texels at offset 2 in a texture 8 wide, with part 0..1, L is 3 and S
        // is 2.5, the centre of the region's first texel. vScale is then 0.375 and vShift 0.3125,
        // so NORM 0 samples at 2.5/8 and NORM 1 at 5.5/8.
        const float L = x.roi * (x.r1 - x.r0) - 1;
        const float S = x.roi * x.r0 + x.origin + 0.5f;
        const bool wideTex = x.tex > 1.5f;
        // A target one pixel wide would make x.rt - 1 zero, so the RT pairs fall back to
        // constants.
        const bool wideRT = x.rt > 1.5f;
        v[vScale][a] = L / x.tex;
        v[vShift][a] = S / x.tex;
        v[vScaleTEXi][a] = v[vScale][a] * (wideTex ? 1 / L : 0.0f);
        v[vShiftTEXi][a] = v[vShift][a] + v[vScale][a] * (wideTex ? 0.0f : 0.5f);
        // The outermost target pixel centres land on the outermost texel centres. With L = 3 and a
        // target 2 wide, the scale is 1.5 and the shift -0.25: 0.25 goes to 0.125 and 0.75 to
        // 0.875, the centres of the first and last of four texels.
        v[vRT2TEX_Scale][a] = wideRT ? x.rt / (x.rt - 1) * L / (L + 1) : 0.0f;
        v[vRT2TEX_Shift][a] = wideRT ? 0.5f / (L + 1) * (1 - L / (x.rt - 1)) : 0.5f;
        v[vRT2TEXi_Scale][a] = wideRT ? x.rt / (x.rt - 1) * L : 0.0f;
        v[vRT2TEXi_Shift][a] = wideRT ? -0.5f * L / (x.rt - 1) : 0.0f;
        v[vTEX2NORM_Scale][a] = wideTex ? (L + 1) / L : 0.0f;
        v[vTEX2NORM_Shift][a] = wideTex ? -0.5f / L : 0.5f;
        v[vTEX2TEXi_Scale][a] = L + 1;
        v[vTEX2TEXi_Shift][a] = -0.5f;
        v[vTEXi2NORM_Scale][a] = wideTex ? 1 / L : 0.0f;
        v[vTEXi2NORM_Shift][a] = wideTex ? 0.0f : 0.5f;
        v[vNORM2TEXi_Scale][a] = L;
        v[texelSize][a] = 1 / L;
        v[roiLeftTop][a] = S / x.tex;
        v[roiWH][a] = L / x.tex;
    }

    char name[48];
    std::snprintf(name, sizeof name, "Texture%d_texture", unit);
    SetTex2D(name, texture);
    for (int m = 0; m < kMembers; ++m) {
        std::snprintf(name, sizeof name, "Texture%d.%s", unit, s_names[m]);
        SetFloat2(name, v[m][0], v[m][1]);
    }
}
