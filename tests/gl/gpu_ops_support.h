// What the GPU operation tests share: pictures as floats in memory order, textures made from them
// and read back, and a fixture that runs every test on plain textures and on padded ones (regions
// away from the origin inside a marked margin), checking after each operation that it left no
// program, buffer or texture behind and wrote nothing into the destination's margin.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "gpu/GPUProcessors.h"

namespace opstest {

inline int Channels(PixelFormat f) { return f == kPixelFormatGray8 || f == kPixelFormatGray32F ? 1 : 4; }
inline bool Is8Bit(PixelFormat f) { return f == kPixelFormatBGRA8 || f == kPixelFormatARGB8 || f == kPixelFormatGray8; }

// One sample per channel in memory order, 0..1 (8-bit samples / 255).
struct Image {
    int width = 0;
    int height = 0;
    PixelFormat format = kPixelFormatBGRA8;
    std::vector<float> m;

    int channels() const { return Channels(format); }
    float& at(int x, int y, int ch) { return m[(static_cast<size_t>(y) * width + x) * channels() + ch]; }
    float at(int x, int y, int ch) const { return m[(static_cast<size_t>(y) * width + x) * channels() + ch]; }
    // Channel c of the true colour (0 red, 1 green, 2 blue, 3 alpha) in memory order.
    static int Memory(PixelFormat f, int c) {
        static const int unswapped[4] = {2, 1, 0, 3}, swapped[4] = {1, 2, 3, 0};
        return IsSwappedFormat(f) ? swapped[c] : unswapped[c];
    }
    float rgba(int x, int y, int c) const { return at(x, y, Memory(format, c)); }
    void setRgba(int x, int y, int c, float v) { at(x, y, Memory(format, c)) = v; }
};

inline Image Blank(int width, int height, PixelFormat format, float value = 0) {
    Image i;
    i.width = width;
    i.height = height;
    i.format = format;
    i.m.assign(static_cast<size_t>(width) * height * Channels(format), value);
    return i;
}

// A picture whose neighbouring samples all differ; 8-bit pictures hold whole 8-bit values.
inline Image Patterned(int width, int height, PixelFormat format, unsigned seed = 1) {
    Image i = Blank(width, height, format);
    const std::vector<unsigned char> bytes = gltest::Pattern(width, height, i.channels(), seed);
    for (size_t k = 0; k < bytes.size(); ++k)
        i.m[k] = Is8Bit(format) ? bytes[k] / 255.0f : bytes[k] / 250.0f;
    return i;
}

inline std::vector<unsigned char> Bytes(const Image& image) {
    std::vector<unsigned char> out;
    if (Is8Bit(image.format)) {
        for (float v : image.m)
            out.push_back(static_cast<unsigned char>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)));
    } else {
        out.resize(image.m.size() * 4);
        std::memcpy(out.data(), image.m.data(), out.size());
    }
    return out;
}

// The 8-bit value a float sample is stored as.
inline float Quantised(float v) { return std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255) / 255.0f; }

class OpsTest : public gltest::GLDrawTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        GLDrawTest::SetUp();
        if (HasFatalFailure())
            return;
        if (GetParam())
            hostGL->SetTexturePadding(3, 2, 5, 4);
    }

    TextureParams Texture(const Image& image) {
        const std::vector<unsigned char> bytes = Bytes(image);
        return MakeTexture(image.format, image.width, image.height, bytes.data());
    }
    TextureParams Texture(PixelFormat format, int width, int height, float value = 0) {
        return Texture(Blank(width, height, format, value));
    }
    Image Fetch(TextureParams& texture) {
        Image i = Blank(texture.nRoiWidth, texture.nRoiHeight, texture.pfPixelFormat);
        i.m = gltest::ToFloats(Read(texture), texture.pfPixelFormat);
        return i;
    }

    // Runs one operation writing `dst`: what it answers, with nothing left behind and the margin of
    // dst (in padded mode) as it was.
    bool Run(const TextureParams& dst, const std::function<bool()>& operation) {
        std::vector<unsigned char> before, after;
        const bool whole = hostGL->ReadWholeTexture(dst, &before);
        const int textures = hostGL->LiveTextures();
        const bool result = operation();
        EXPECT_EQ(hostGL->LivePrograms(), 0) << "a program was left behind";
        EXPECT_EQ(hostGL->LiveBuffers(), 0) << "a buffer was left behind";
        EXPECT_EQ(hostGL->LiveTextures(), textures) << "a temporary was left behind";
        EXPECT_EQ(hostGL->ForeignFrees(), 0);
        if (whole && hostGL->ReadWholeTexture(dst, &after)) {
            const size_t texel = static_cast<size_t>(host::TexelBytes(dst.pfPixelFormat));
            for (int y = 0; y < dst.nTexHeight; ++y)
                for (int x = 0; x < dst.nTexWidth; ++x) {
                    const bool inside = x >= dst.nRoiLeft && x < dst.nRoiLeft + dst.nRoiWidth && y >= dst.nRoiTop &&
                                        y < dst.nRoiTop + dst.nRoiHeight;
                    const size_t at = (static_cast<size_t>(y) * dst.nTexWidth + x) * texel;
                    if (!inside && std::memcmp(&before[at], &after[at], texel) != 0) {
                        ADD_FAILURE() << "the margin of the destination changed at (" << x << ", " << y << ")";
                        return result;
                    }
                }
        }
        return result;
    }

    GPUHelper* gpu() { return &helper; }
};

// Every sample of `actual` within `tolerance` of `expected` (the first few misses reported).
inline void ExpectNear(const Image& actual, const Image& expected, float tolerance, const std::string& what = "") {
    ASSERT_EQ(actual.m.size(), expected.m.size()) << what;
    int misses = 0;
    for (size_t k = 0; k < actual.m.size() && misses < 5; ++k) {
        const int c = expected.channels();
        const size_t texel = k / c;
        if (!(std::fabs(actual.m[k] - expected.m[k]) <= tolerance)) {
            ++misses;
            ADD_FAILURE() << what << " texel (" << texel % expected.width << ", " << texel / expected.width
                          << ") channel " << k % c << ": " << actual.m[k] << " against " << expected.m[k];
        }
    }
}

inline std::string PaddingName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Padded" : "Plain";
}

}  // namespace opstest

#define EASEL_OPS_SUITE(suite) INSTANTIATE_TEST_SUITE_P(Textures, suite, ::testing::Bool(), opstest::PaddingName)
