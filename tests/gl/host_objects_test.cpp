// The reference host's own controls and objects that later operations rely on: refusals on
// request, padded textures, buffers with mapping, attribute lookup.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "GLTestSupport.h"
#include "gpu/GLShaderProgram.h"

namespace {

using HostObjects = gltest::GLTest;

TEST_F(HostObjects, RefusesTheKthTextureAndProgramAndMarkedPrograms) {
    GPUHelper helper;
    helper.SetParams(hostGL.get(), context);
    TextureParams a, b, c;
    hostGL->FailTexture(2);
    EXPECT_TRUE(helper.CreateTexture(a, 2, 2, kPixelFormatBGRA8));
    EXPECT_FALSE(helper.CreateTexture(b, 2, 2, kPixelFormatBGRA8));
    EXPECT_EQ(b.pTexture, nullptr);
    EXPECT_TRUE(helper.CreateTexture(c, 2, 2, kPixelFormatBGRA8));
    EXPECT_EQ(helper.LiveTextures(), 2);

    const GPUHelper::ShaderStruct vertex = GPUHelper::PlainText("void main() { gl_Position = gl_Vertex; }");
    const GPUHelper::ShaderStruct fragment = GPUHelper::PlainText("void main() { gl_FragColor = vec4(1.0); }");
    GLShaderProgram program;
    hostGL->FailProgram(1);
    EXPECT_FALSE(helper.CreateShader(vertex, fragment, program));
    EXPECT_TRUE(helper.CreateShader(vertex, fragment, program)) << hostGL->LastProgramLog();
    hostGL->RefuseProgramsWith("vec4(1.0)");
    EXPECT_FALSE(helper.CreateShader(vertex, fragment, program));
    EXPECT_EQ(hostGL->LivePrograms(), 0) << "the refused rebuild freed the program held before";
    hostGL->RefuseProgramsWith("");
    hostGL->RefuseProgramsUsing(vertex.pData);
    EXPECT_FALSE(helper.CreateShader(vertex, fragment, program));
    hostGL->RefuseProgramsUsing(nullptr);
    EXPECT_TRUE(helper.CreateShader(vertex, fragment, program));
    helper.FreeShader(program);

    helper.FreeTexture(a);
    helper.FreeTexture(c);
    EXPECT_EQ(hostGL->LiveTextures(), 0);
    helper.ClearParams();
}

TEST_F(HostObjects, APaddedTextureHasItsRegionAwayFromTheOriginInAMarkedMargin) {
    hostGL->SetTexturePadding(3, 2, 5, 4);
    const std::vector<unsigned char> pixels = gltest::Pattern(4, 3, 4);
    TextureParams t = MakeTexture(kPixelFormatBGRA8, 4, 3, pixels.data());
    EXPECT_EQ(t.nTexWidth, 12);
    EXPECT_EQ(t.nTexHeight, 9);
    EXPECT_EQ(t.nRoiLeft, 3);
    EXPECT_EQ(t.nRoiTop, 2);
    EXPECT_EQ(t.nRoiWidth, 4);
    EXPECT_EQ(Read(t), pixels);
    std::vector<unsigned char> whole;
    ASSERT_TRUE(hostGL->ReadWholeTexture(t, &whole));
    EXPECT_NE(std::memcmp(&whole[0], &pixels[0], 4), 0) << "the margin holds the marker, not picture";
    EXPECT_EQ(std::memcmp(&whole[(2 * 12 + 3) * 4], &pixels[0], 4), 0);
}

TEST_F(HostObjects, BuffersMapForWritingAndBindThroughTheHelper) {
    GPUHelper helper;
    helper.SetParams(hostGL.get(), context);
    const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    IGLBuffer* buffer = nullptr;
    ASSERT_TRUE(helper.CreateBuffer(&buffer, data, sizeof data, GL_DYNAMIC_DRAW));
    EXPECT_EQ(hostGL->LiveBuffers(), 1);
    IGLBuffer* refused = reinterpret_cast<IGLBuffer*>(1);
    EXPECT_FALSE(helper.CreateBuffer(&refused, nullptr, 8, GL_STATIC_READ)) << "only the three draw usages";
    EXPECT_EQ(refused, nullptr);

    unsigned char* mapped = static_cast<unsigned char*>(buffer->Map(0, 1));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, data, sizeof data), 0);
    mapped[0] = 42;
    EXPECT_TRUE(buffer->Unmap());
    EXPECT_TRUE(helper.BindBuffer(GL_ARRAY_BUFFER, buffer));
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_NE(bound, 0);
    unsigned char first = 0;
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 1, &first);
    EXPECT_EQ(first, 42);
    EXPECT_TRUE(helper.BindBuffer(GL_ARRAY_BUFFER, nullptr));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    EXPECT_TRUE(helper.FreeBuffer(buffer));
    EXPECT_EQ(hostGL->LiveBuffers(), 0);
    EXPECT_EQ(helper.LiveBuffers(), 0);
    helper.ClearParams();
}

TEST_F(HostObjects, ProgramsAnswerTheirAttributes) {
    GPUHelper helper;
    helper.SetParams(hostGL.get(), context);
    GLShaderProgram program(false);
    ASSERT_TRUE(helper.CreateShader(GPUHelper::PlainText("attribute float Color;\n"
                                                         "void main() { gl_Position = vec4(Color); }"),
                                    GPUHelper::PlainText("void main() { gl_FragColor = vec4(1.0); }"), program))
        << hostGL->LastProgramLog();
    int location = -1;
    EXPECT_TRUE(program.Shader()->GetAttribLocation("Color", &location));
    EXPECT_GE(location, 0);
    EXPECT_FALSE(program.Shader()->GetAttribLocation("Missing", &location));
    helper.FreeShader(program);
    helper.ClearParams();
}

}  // namespace
