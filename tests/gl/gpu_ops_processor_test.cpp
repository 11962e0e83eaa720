// The GPU operations against the processor operations that the effects pair them with: the tent
// blur, the edge-preserving smoothing and the kernel filters (whose orientations differ, see
// GPUProcessors.h) give the same pictures within a stated tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Frame.h"
#include "core/ProcessorsFilter.h"
#include "gpu_ops_support.h"

namespace {

using opstest::Image;

class AgainstProcessor : public opstest::OpsTest {
protected:
    // A processor frame over a copy of `image`'s samples; Result() reads it back.
    struct Frame {
        explicit Frame(const Image& image) : picture(image), bytes(opstest::Bytes(image)) {
            const int depth = opstest::Is8Bit(image.format) ? image.channels() : 4 * image.channels();
            EXPECT_TRUE(frame.Init(bytes.data(), image.width, image.height, image.width * depth, depth, image.format,
                                   false));
        }
        Image Result() const {
            Image out = picture;
            out.m = gltest::ToFloats(bytes, picture.format);
            return out;
        }
        Image picture;
        std::vector<unsigned char> bytes;
        CFrame frame;
    };

    // Every sample at least `margin` texels inside the picture within `tolerance`.
    static void ExpectInsideNear(const Image& gpu, const Image& cpu, int mx, int my, float tolerance, int channels = 4) {
        int misses = 0;
        for (int y = my; y < gpu.height - my; ++y)
            for (int x = mx; x < gpu.width - mx; ++x)
                for (int c = 0; c < channels; ++c)
                    if (!(std::fabs(gpu.rgba(x, y, c) - cpu.rgba(x, y, c)) <= tolerance) && misses++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": GPU " << gpu.rgba(x, y, c)
                                      << ", processor " << cpu.rgba(x, y, c);
    }
};
EASEL_OPS_SUITE(AgainstProcessor);

struct Lengths {
    int horizontal;
    int vertical;
};

TEST_P(AgainstProcessor, TheBlurMatchesTheProcessorsTentAtTheSameLengths) {
    const Lengths cases[] = {{5, 5}, {4, 7}, {9, 2}, {1, 1}};
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatBGRA32F}) {
        const Image in = opstest::Patterned(24, 18, format, 8);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(format, 24, 18);
        for (const Lengths& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << c.horizontal << " x " << c.vertical);
            ASSERT_TRUE(Run(dst, [&] {
                return GPUProcessors::CBlur(gpu()).Process(src, dst, c.horizontal, c.vertical, nullptr, true);
            }));
            Frame a(in), b(opstest::Blank(24, 18, format));
            MemoryAllocator allocator(nullptr);
            ASSERT_TRUE(Processors::CBlur().Process(&a.frame, &b.frame, static_cast<float>(c.horizontal),
                                                    static_cast<float>(c.vertical), &allocator, true));
            // The processor first replaces the two outermost rows and columns by the third: only
            // the texels whose window stays clear of them are alike.
            ExpectInsideNear(Fetch(dst), b.Result(), c.horizontal / 2 + 2, c.vertical / 2 + 2,
                             opstest::Is8Bit(format) ? 1.01f / 255 : 1e-5f);
        }
    }
}

TEST(SmoothingKernel, IsTheProcessorsForEveryHeightAndSize) {
    for (int height : {1, 120, 239, 240, 241, 479, 480, 576, 719, 1080, 2160})
        for (float c : {0.0f, 0.01f, 0.11f, 0.25f, 0.3f, 0.5f, 1.0f, 3.7f, 50.0f})
            for (bool field : {false, true})
                EXPECT_EQ(GPUProcessors::CSmooth::KernelSize(height, c, field),
                          Processors::CSmooth::KernelSize(height, c, field))
                    << height << " rows, size " << c << (field ? ", fields" : "");
}

struct SmoothCase {
    float a;
    float b;
    float c;
    bool field;
};

TEST_P(AgainstProcessor, TheSmoothingMatchesTheProcessorsWithTheSameArguments) {
    // The effects' arguments: spatial shape 1 or 1.5, a range, a size, no curve.
    const SmoothCase cases[] = {{1.0f, 0.6f, 0.11f, false}, {1.5f, 0.45f, 0.25f, true}, {1.0f, 0.9f, 0.5f, false}};
    const int w = 48, h = 40;
    Image in = opstest::Patterned(w, h, kPixelFormatBGRA8, 13);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in.setRgba(x, y, 3, 1.0f);  // the processor leaves alpha, the GPU smooths it: keep it flat
    TextureParams src = Texture(in);
    TextureParams dst = Texture(kPixelFormatBGRA8, w, h);
    for (const SmoothCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.a << ", range " << c.b << ", size " << c.c);
        ASSERT_TRUE(Run(dst, [&] {
            return GPUProcessors::CSmooth(gpu()).Process(src, dst, c.a, c.b, c.c, 0.0f, c.field);
        }));
        Frame a(in), b(in);
        MemoryAllocator allocator(nullptr);
        Processors::CSmooth().Process(&a.frame, &b.frame, nullptr, &allocator, c.a, c.b, c.c, 0.0f, c.field, nullptr,
                                      nullptr);
        // The processor weighs in integers: its weights are truncated, its weight sum starts at 1 and
        // its quotients truncate, which darkens it by a few levels (about 1.5 % of the value); the
        // GPU takes the exact weighted mean. So the processor is never brighter, and never darker by
        // more than that.
        const Image g = Fetch(dst), q = b.Result();
        int misses = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const float darker = (g.rgba(x, y, ch) - q.rgba(x, y, ch)) * 255;
                    if (!(darker >= -1.01f && darker <= 8.01f) && misses++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") channel " << ch << ": GPU " << g.rgba(x, y, ch)
                                      << ", processor " << q.rgba(x, y, ch);
                }
    }
}

// An asymmetric kernel with a negative weight: a filter used the wrong way round shows.
std::vector<float> Asymmetric(int n) {
    std::vector<float> k(static_cast<size_t>(n) * n);
    float total = 0;
    for (int i = 0; i < n * n; ++i)
        total += k[i] = static_cast<float>((i * 5) % 7 + 1);
    for (float& v : k)
        v /= total;
    k[0] -= 0.15f;
    k[n + 2] += 0.15f;
    return k;
}

TEST_P(AgainstProcessor, TheFiltersMatchTheProcessorsConvolutionWithTheKernelTurnedRound) {
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatBGRA32F}) {
        const Image in = opstest::Patterned(17, 13, format, 21);
        TextureParams src = Texture(in);
        for (int n : {3, 5}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << n << " x " << n);
            const std::vector<float> kernel = Asymmetric(n);
            const std::vector<float> turned = GPUProcessors::CFilter::ReverseKernel(kernel.data(), n, n);
            Frame a(in), b(opstest::Blank(17, 13, format));
            ASSERT_TRUE(Processors::CFilter().Process(&a.frame, &b.frame, turned.data(), n, false));
            const Image cpu = b.Result();
            const float tolerance = opstest::Is8Bit(format) ? 1.01f / 255 : 1e-5f;

            TextureParams dst = Texture(format, 17, 13);
            ASSERT_TRUE(Run(dst, [&] {
                return GPUProcessors::CFilter(gpu()).Process(src, dst, n, n, kernel.data(), n / 2, n / 2);
            }));
            ExpectInsideNear(Fetch(dst), cpu, n / 2, n / 2, tolerance);
            if (n == 3) {
                ASSERT_TRUE(Run(dst, [&] { return GPUProcessors::CFilter3x3(gpu()).Process(src, dst, kernel.data(), false); }));
                ExpectInsideNear(Fetch(dst), cpu, 1, 1, tolerance);
            }
        }
    }
}

}  // namespace
