// The histogram by point scatter against a count made here, and the noise of the process-wide
// generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gpu_ops_support.h"

namespace {

using namespace GPUProcessors;
using opstest::Image;

class ScatterOps : public opstest::OpsTest {};
EASEL_OPS_SUITE(ScatterOps);

struct HistogramCase {
    CHistogram::ColorPlane plane;
    int buckets;
    bool counted[4];  // red, green, blue, alpha
};

TEST_P(ScatterOps, TheHistogramCountsEveryPixelOfTheChosenChannels) {
    // Odd sizes, so the one- and three-byte read-backs have rows that are not a multiple of four.
    const int w = 401, h = 261;
    const Image in = opstest::Patterned(w, h, kPixelFormatBGRA8, 12);
    TextureParams src = Texture(in);
    const HistogramCase cases[] = {
        {CHistogram::kRGB, 256, {true, true, true, false}},
        {CHistogram::kAlpha, 256, {false, false, false, true}},
        {CHistogram::kGreen, 256, {false, true, false, false}},
        {static_cast<CHistogram::ColorPlane>(0), 256, {true, true, true, true}},  // any other value: all four
        {CHistogram::kRed, 64, {true, false, false, false}},
    };
    for (const HistogramCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "plane " << c.plane << ", " << c.buckets << " buckets");
        TextureParams dst = Texture(opstest::Blank(c.buckets, 1, kPixelFormatBGRA32F, 7.0f));
        ASSERT_TRUE(Run(dst, [&] { return CHistogram(gpu()).ProcessGPU(src, dst, c.plane, c.buckets); }));
        Image expected = opstest::Blank(c.buckets, 1, kPixelFormatBGRA32F);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    if (!c.counted[ch])
                        continue;
                    const long value = std::lround(in.rgba(x, y, ch) * 255);
                    const int bucket = static_cast<int>(value * c.buckets / 256);
                    expected.setRgba(bucket, 0, ch, expected.rgba(bucket, 0, ch) + 1);
                }
        opstest::ExpectNear(Fetch(dst), expected, 0);
    }
}

TEST_P(ScatterOps, AHistogramWhoseSetUpFailedDrawsNoPoint) {
    // Textures of another host are not targets this host can select: the read-back or the target
    // switch fails, and no count may land in whatever target is current.
    host::VideoHostGL other(context);
    const Image in = opstest::Patterned(32, 16, kPixelFormatBGRA8, 3);
    TextureParams src = Texture(in);
    TextureParams dst = Texture(kPixelFormatBGRA32F, 256, 1);
    TextureParams foreignSrc, foreignDst;
    ASSERT_TRUE(other.CreateTexture(context, &foreignSrc, nullptr, 32, 16, kPixelFormatBGRA8, opstest::Bytes(in).data(),
                                    0, nullptr));
    ASSERT_TRUE(other.CreateTexture(context, &foreignDst, nullptr, 256, 1, kPixelFormatBGRA32F, nullptr, 0, nullptr));
    const Image before = Fetch(dst);

    EXPECT_FALSE(Run(src, [&] { return CHistogram(gpu()).ProcessGPU(src, foreignDst, CHistogram::kAll, 256); }));
    opstest::ExpectNear(Fetch(src), in, 0, "the source after a refused target");
    EXPECT_FALSE(Run(dst, [&] { return CHistogram(gpu()).ProcessGPU(foreignSrc, dst, CHistogram::kAll, 256); }));
    opstest::ExpectNear(Fetch(dst), before, 0, "the target after a refused read-back");
}

TEST_P(ScatterOps, NoiseFillsTheWholeTextureFromTheRendersGenerator) {
    const PixelFormat formats[] = {kPixelFormatBGRA8,  kPixelFormatARGB8, kPixelFormatGray8,
                                   kPixelFormatBGRA32F, kPixelFormatARGB32F, kPixelFormatGray32F};
    for (PixelFormat format : formats) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        TextureParams t = Texture(format, 7, 5);
        CRandom random(11);
        ASSERT_TRUE(CNoiseGen(gpu()).Process(t, random));

        // The draws of the C library's generator after the same seed, texel by texel and channel by
        // channel, over the allocated texture.
        std::srand(11);
        const size_t samples = static_cast<size_t>(t.nTexWidth) * t.nTexHeight * opstest::Channels(format);
        std::vector<unsigned char> expected;
        for (size_t i = 0; i < samples; ++i) {
            if (opstest::Is8Bit(format)) {
                expected.push_back(static_cast<unsigned char>(std::rand() % 256));
            } else {
                const float v = static_cast<float>(std::rand() % 10000) / 9999.0f;
                const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
                expected.insert(expected.end(), b, b + 4);
            }
        }
        std::vector<unsigned char> whole;
        ASSERT_TRUE(hostGL->ReadWholeTexture(t, &whole));
        EXPECT_TRUE(whole == expected) << "the stored noise differs from the generator's draws";
    }
    TextureParams none;
    CRandom random(1);
    EXPECT_FALSE(CNoiseGen(gpu()).Process(none, random));
}

}  // namespace
