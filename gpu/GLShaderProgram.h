// One shader program of the host with its uniforms.
//
// In automatic mode the program knows which uniforms it declares (listed once, when the shader is
// adopted), skips setters for any other name, and fills the coordinate uniforms by itself: the
// render-target family at every Bind and, per texture unit, the "TextureN." family through
// SetTexInf. Programs are local objects of one pass: built, bound, fed, drawn with and freed inside
// one host call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/GPUHelper.h"

class GLShaderProgram {
public:
    static constexpr int kUnits = 8;  // units 0 to 7 get coordinate uniforms

    explicit GLShaderProgram(bool automaticUniforms = true);
    ~GLShaderProgram();
    GLShaderProgram(const GLShaderProgram&) = delete;
    GLShaderProgram& operator=(const GLShaderProgram&) = delete;

    // Frees the host shader and gives back the host reference. Safe to call repeatedly.
    void Free();
    // Adopts `shader` when it is non-null and reports valid; frees what was held before either way.
    // Answers whether it adopted the shader.
    bool Init(IVideoHostGL* host, IGLContext* context, IGLShader* shader);

    bool Bind(int width, int height);
    bool CheckUniform(const char* name) const;

    bool SetInt1(const char* name, int x);
    bool SetInt2(const char* name, int x, int y);
    bool SetFloat1(const char* name, float x);
    bool SetFloat2(const char* name, float x, float y);
    bool SetFloat3(const char* name, float x, float y, float z);
    bool SetFloat4(const char* name, float x, float y, float z, float w);
    bool SetMatf3(const char* name, bool transpose, const float* values);
    bool SetMatf4(const char* name, bool transpose, const float* values);
    bool SetTex2D(const char* name, const TextureParams& texture);

    // The coordinate uniforms of one texture unit, at most once per unit between two binds.
    void SetTexInf(int unit, const TextureParams& texture, GPUStuff::TextureRect part);

    bool IsAutomatic() const { return m_bAutomatic; }
    bool HasShader() const { return m_pShader != nullptr; }
    IGLShader* Shader() const { return m_pShader; }
    int RTWidth() const { return m_nRTWidth; }
    int RTHeight() const { return m_nRTHeight; }
    const std::vector<std::string>& Uniforms() const { return m_Uniforms; }

private:
    friend class GPUHelper;
    void ReadUniforms();
    void Detach();

    IGLContext* m_pContext = nullptr;
    IVideoHostGL* m_pHost = nullptr;
    IGLShader* m_pShader = nullptr;
    bool m_bAutomatic;
    int32_t m_nRTWidth = 1;
    int32_t m_nRTHeight = 1;
    int64_t m_nUniforms = 0;
    std::vector<std::string> m_Uniforms;
    bool m_bUnitSet[kUnits] = {};
    GPUHelper* m_pCurrentOf = nullptr;  // the helper whose current program this is, if any
};
