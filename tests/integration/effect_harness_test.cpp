// The checks every effect must pass, driven through the bundle as a host drives it: one table of
// effects (kEffects, one row per effect) over the four host pixel formats, on the processor and
// on the GPU.
//
// A row states what is the effect's own: how far its float renders may stray from its 8-bit ones,
// how closely its GPU render follows its processor render on the sample picture, and which failures
// it must answer with false.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/VideoHost.h"
#include "tools/RenderSupport.h"

namespace {

struct EffectRow {
    unsigned index;
    const char* name;
    // Largest difference, in 8-bit levels, between a float-format render and the 8-bit one.
    int floatTolerance;
    // The GPU against the processor on the sample picture: the mean difference per sample and the
    // difference that 99 samples in 100 stay within, in 8-bit levels.
    double gpuMeanTolerance;
    int gpuP99Tolerance;
    // Every refused host allocation makes the render fail (no step tolerates a missing picture).
    bool allocationFailuresFail;
    // Refusing one of the first n textures or program builds of a GPU render leaves the
    // destination untouched; later ones fail passes, after which the final copy still runs.
    int texturesBeforeDrawing;
    int programsBeforeDrawing;
};

void PrintTo(const EffectRow& row, std::ostream* out) { *out << row.name; }

const EffectRow kEffects[] = {
    // Charcoal's GPU smoothing is a bilateral filter where the processor's is a table-driven one,
    // so edges move by a level or two and a few strokes by more (measured: mean 0.56, 99% within 9).
    {1, "Charcoal", 1, 1.5, 16, true, 2, 2},
    // Water Color mixes a float source in float, a level from the 8-bit mix; its GPU twist and
    // sharpen work in float where the processor's round each step (measured: mean 0.47, 99% within
    // 1, largest 3). Every refusal, before drawing or after, leaves the destination untouched.
    {11, "Water Color", 1, 0.6, 2, true, 99, 99},
    // Colored Pencil's smoothing alone already differs between the GPU's bilateral filter and the
    // processor's (measured on the sample: mean 1.96, 99% within 4, largest 54); the shading turns
    // differences between neighbours into lines, so a moved level moves a line (measured: mean
    // 3.65, 99% within 56, largest 148). Its float renders are the 8-bit ones exactly.
    {2, "Colored Pencil", 0, 4.0, 60, true, 99, 99},
};

const PixelFormat kFormats[] = {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F, kPixelFormatARGB32F};

// Every GPU render of the process sends its monitor messages to a queue of the process's own.
const bool g_privateQueue = render::UsePrivateMonitorQueue();

// The bundle, its library object and the GL context live for the process, as in a host: the
// services object keeps only the newest library object (GPU renders make one for their monitor
// messages), and a context made and dropped per test would unload the GL driver under the
// sanitizers' feet.
IEffectLibrary* Library() {
    static host::LoadedBundle* s_bundle = new host::LoadedBundle;
    static IEffectLibrary* s_library = s_bundle->Load(EASEL_TEST_BUNDLE) ? s_bundle->GetEffectsLibrary() : nullptr;
    return s_library;
}

render::GPURenderer* SharedGPU() {
    static render::GPURenderer* s_gpu = [] {
        auto* gpu = new render::GPURenderer;
        std::string error;
        if (!gpu->Init(&error)) {
            delete gpu;
            return static_cast<render::GPURenderer*>(nullptr);
        }
        return gpu;
    }();
    return s_gpu;
}

// Gradients, a checker and a disc give edges of every direction; alpha varies too.
render::Picture TestPicture(int width, int height) {
    render::Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = p.At(x, y);
            const int dx = x - width / 2, dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < (height * height) / 9;
            px[0] = static_cast<uint8_t>(disc ? 230 : x * 255 / std::max(1, width - 1));
            px[1] = static_cast<uint8_t>(((x / 6 + y / 6) % 2) ? 200 : 40);
            px[2] = static_cast<uint8_t>(disc ? 30 : y * 255 / std::max(1, height - 1));
            px[3] = static_cast<uint8_t>(96 + (x * 7 + y * 3) % 160);
        }
    return p;
}

struct Difference {
    int max = 0;
    double mean = 0;
    int p99 = 0;
};

// Over the colour channels (alpha has its own checks).
Difference Compare(const render::Picture& a, const render::Picture& b) {
    std::vector<int> histogram(256, 0);
    long long sum = 0, n = 0;
    Difference d;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const int diff = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        ++histogram[diff];
        sum += diff;
        ++n;
        d.max = std::max(d.max, diff);
    }
    d.mean = n ? double(sum) / n : 0;
    long long below = 0;
    for (int v = 0; v < 256; ++v) {
        below += histogram[v];
        if (below * 100 >= n * 99) {
            d.p99 = v;
            break;
        }
    }
    return d;
}

class EffectHarness : public ::testing::TestWithParam<EffectRow> {
protected:
    void SetUp() override {
        m_library = Library();
        ASSERT_NE(m_library, nullptr) << "the bundle does not load";
        m_effect = m_library->CreateEffect(GetParam().index);
        ASSERT_NE(m_effect, nullptr);
        ASSERT_STREQ(m_effect->GetName(), GetParam().name);
        m_host.SetAllocator(&m_allocator);
        m_host.LoadDefaults(m_effect);
        m_info = render::MakeRenderInfo(false, 7);
    }
    void TearDown() override {
        if (m_gpu)
            m_gpu->Detach();
        if (m_effect)
            m_effect->Release();
    }

    // One processor render into a new destination of the source's size and format.
    bool Render(render::HostFrame& source, render::HostFrame& destination) {
        const bool ok = render::RenderProcessor(m_effect, m_host, source, destination, m_info);
        EXPECT_EQ(m_allocator.LivePictures(), 0) << "a render left pictures alive";
        EXPECT_EQ(m_allocator.LiveBuffers(), 0) << "a render left buffers alive";
        EXPECT_EQ(m_allocator.ForeignFrees(), 0);
        return ok;
    }
    render::Picture RenderPicture(const render::Picture& picture, PixelFormat format) {
        render::HostFrame source = render::HostFrame::From(picture, format);
        render::HostFrame destination(picture.width, picture.height, format);
        EXPECT_TRUE(Render(source, destination)) << "format " << format;
        return destination.ToPicture();
    }

    // The GPU half, attached on first use; null (with the test skipped) where no context can be made.
    render::GPURenderer* GPU() {
        if (!m_gpu && (m_gpu = SharedGPU())) {
            m_gpu->Attach(m_host);
            std::string error;
            EXPECT_TRUE(m_gpu->Supported(m_effect, &error)) << error;
            ExpectNothingAlive("the capability check");
        }
        return m_gpu;
    }
    void ExpectNothingAlive(const char* after) {
        EXPECT_EQ(m_gpu->HostGL()->LiveTextures(), 0) << "textures alive after " << after;
        EXPECT_EQ(m_gpu->HostGL()->LivePrograms(), 0) << "programs alive after " << after;
        EXPECT_EQ(m_gpu->HostGL()->LiveBuffers(), 0) << "buffers alive after " << after;
        EXPECT_EQ(m_gpu->HostGL()->ForeignFrees(), 0);
    }
    bool RenderGPU(render::HostFrame& source, render::HostFrame& destination) {
        const bool ok = m_gpu->Render(m_effect, source, destination, m_info);
        ExpectNothingAlive("a GPU render");
        return ok;
    }
    render::Picture RenderPictureGPU(const render::Picture& picture, PixelFormat format) {
        render::HostFrame source = render::HostFrame::From(picture, format);
        render::HostFrame destination(picture.width, picture.height, format);
        EXPECT_TRUE(RenderGPU(source, destination)) << "format " << format;
        return destination.ToPicture();
    }

    IEffectLibrary* m_library = nullptr;
    IVideoEffect* m_effect = nullptr;
    host::CountingAllocator m_allocator;
    host::VideoHost m_host;
    RenderInfo m_info{};
    render::GPURenderer* m_gpu = nullptr;
};

#define SKIP_WITHOUT_GPU()                                   \
    if (!GPU())                                              \
        GTEST_SKIP() << "no OpenGL context on this machine"; \
    else                                                     \
        (void)0

TEST_P(EffectHarness, EveryFormatKeepsTheSourceAlphaAndRendersTheSameTwice) {
    const render::Picture picture = TestPicture(37, 23);
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(render::NameOfFormat(format));
        render::HostFrame source = render::HostFrame::From(picture, format);
        render::HostFrame first(picture.width, picture.height, format), second(picture.width, picture.height, format);
        ASSERT_TRUE(Render(source, first));
        ASSERT_TRUE(Render(source, second));
        EXPECT_EQ(first.Bytes(), second.Bytes()) << "two renders differ";
        const int alpha = format == kPixelFormatARGB8 || format == kPixelFormatARGB32F ? 0 : 3;
        const int sample = source.Depth() / 4;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                ASSERT_EQ(std::memcmp(first.Row(y) + (x * 4 + alpha) * sample, source.Row(y) + (x * 4 + alpha) * sample,
                                      sample),
                          0)
                    << "alpha at " << x << "," << y;
    }
}

TEST_P(EffectHarness, FormatsAgree) {
    const render::Picture picture = TestPicture(41, 29);
    const render::Picture bgra = RenderPicture(picture, kPixelFormatBGRA8);
    // The channel-swapped 8-bit format is the same picture, byte for byte.
    EXPECT_EQ(RenderPicture(picture, kPixelFormatARGB8).rgba, bgra.rgba);
    for (PixelFormat format : {kPixelFormatBGRA32F, kPixelFormatARGB32F})
        EXPECT_LE(Compare(RenderPicture(picture, format), bgra).max, GetParam().floatTolerance)
            << render::NameOfFormat(format);
}

TEST_P(EffectHarness, BottomUpFramesGiveTheSamePicture) {
    const render::Picture picture = TestPicture(31, 19);
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(render::NameOfFormat(format));
        const render::Picture topDown = RenderPicture(picture, format);
        render::HostFrame source = render::HostFrame::From(picture, format, 0, true);
        render::HostFrame destination(picture.width, picture.height, format, 0, true);
        ASSERT_TRUE(Render(source, destination));
        EXPECT_EQ(destination.ToPicture().rgba, topDown.rgba);
    }
}

TEST_P(EffectHarness, OnlyTheOverlapIsWritten) {
    const render::Picture picture = TestPicture(17, 13);
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(render::NameOfFormat(format));
        render::HostFrame source = render::HostFrame::From(picture, format, 8);
        render::HostFrame destination(picture.width + 5, picture.height + 3, format, 8, false, 0x5A);
        ASSERT_TRUE(Render(source, destination));
        const int depth = destination.Depth();
        for (int y = 0; y < destination.Params().nHeight; ++y) {
            const uint8_t* row = destination.Row(y);
            const int from = y < picture.height ? picture.width * depth : 0;
            for (int i = from; i < destination.Pitch(); ++i)
                ASSERT_EQ(row[i], 0x5A) << "byte " << i << " of row " << y;
        }
    }
}

TEST_P(EffectHarness, RefusesOneChannelFormats) {
    for (PixelFormat format : {kPixelFormatGray32F, kPixelFormatGray8}) {
        render::HostFrame source(8, 8, format, 0, false, 0x30);
        render::HostFrame destination(8, 8, format, 0, false, 0x5A);
        EXPECT_FALSE(Render(source, destination)) << format;
        for (uint8_t b : destination.Bytes())
            ASSERT_EQ(b, 0x5A) << "a refused render wrote the destination";
    }
}

TEST_P(EffectHarness, RefusedAllocationsFailCleanly) {
    const render::Picture picture = TestPicture(19, 11);
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(render::NameOfFormat(format));
        render::HostFrame source = render::HostFrame::From(picture, format);
        render::HostFrame destination(picture.width, picture.height, format);
        const int before = m_allocator.Allocations();
        ASSERT_TRUE(Render(source, destination));
        const int needed = m_allocator.Allocations() - before;
        for (int k = 1; k <= needed; ++k) {
            m_allocator.FailAllocation(k);
            const bool ok = Render(source, destination);
            if (GetParam().allocationFailuresFail) {
                EXPECT_FALSE(ok) << "allocation " << k << " of " << needed << " was refused";
            }
        }
        m_allocator.FailAllocation(0);
    }
}

TEST_P(EffectHarness, GPUFormatsAgreeAndKeepTheSourceAlpha) {
    SKIP_WITHOUT_GPU();
    const render::Picture picture = TestPicture(37, 23);
    const render::Picture bgra = RenderPictureGPU(picture, kPixelFormatBGRA8);
    EXPECT_EQ(RenderPictureGPU(picture, kPixelFormatARGB8).rgba, bgra.rgba);
    for (PixelFormat format : {kPixelFormatBGRA32F, kPixelFormatARGB32F})
        EXPECT_LE(Compare(RenderPictureGPU(picture, format), bgra).max, GetParam().floatTolerance)
            << render::NameOfFormat(format);
    for (size_t i = 3; i < bgra.rgba.size(); i += 4)
        ASSERT_EQ(bgra.rgba[i], picture.rgba[i]) << "alpha of pixel " << i / 4;
    render::HostFrame source = render::HostFrame::From(picture, kPixelFormatBGRA8);
    render::HostFrame again(picture.width, picture.height, kPixelFormatBGRA8);
    ASSERT_TRUE(RenderGPU(source, again));
    EXPECT_EQ(again.ToPicture().rgba, bgra.rgba) << "two GPU renders differ";
}

TEST_P(EffectHarness, GPUFollowsTheProcessorOnTheSamplePicture) {
    SKIP_WITHOUT_GPU();
    render::Picture sample;
    std::string error;
    ASSERT_TRUE(render::ReadPng(std::string(EASEL_TEST_SAMPLES) + "/coffee.png", &sample, &error)) << error;
    const render::Picture processor = RenderPicture(sample, kPixelFormatBGRA8);
    const render::Picture gpu = RenderPictureGPU(sample, kPixelFormatBGRA8);
    const Difference d = Compare(gpu, processor);
    RecordProperty("mean", std::to_string(d.mean));
    RecordProperty("p99", d.p99);
    EXPECT_LE(d.mean, GetParam().gpuMeanTolerance) << "largest " << d.max << ", 99% within " << d.p99;
    EXPECT_LE(d.p99, GetParam().gpuP99Tolerance) << "mean " << d.mean << ", largest " << d.max;
}

TEST_P(EffectHarness, GPUFailuresAreReportedAndFreeEverything) {
    SKIP_WITHOUT_GPU();
    const render::Picture picture = TestPicture(23, 17);
    render::HostFrame source = render::HostFrame::From(picture, kPixelFormatBGRA8);
    render::HostFrame reference(picture.width, picture.height, kPixelFormatBGRA8);
    ASSERT_TRUE(RenderGPU(source, reference));
    host::VideoHostGL* gl = m_gpu->HostGL();

    // Each texture and each program of the render refused in turn, until the render no longer
    // reaches the refusal. The harness's own two textures come first.
    for (bool programs : {false, true}) {
        int k = 1;
        for (; k < 100; ++k) {
            SCOPED_TRACE((programs ? "program " : "texture ") + std::to_string(k));
            render::HostFrame destination(picture.width, picture.height, kPixelFormatBGRA8, 0, false, 0x5A);
            if (programs)
                gl->FailProgram(k);
            else
                gl->FailTexture(k + 2);
            const bool ok = RenderGPU(source, destination);
            gl->FailProgram(0);
            gl->FailTexture(0);
            if (ok) {
                EXPECT_EQ(destination.Bytes(), reference.Bytes());
                break;
            }
            const bool beforeDrawing =
                k <= (programs ? GetParam().programsBeforeDrawing : GetParam().texturesBeforeDrawing);
            if (beforeDrawing) {
                EXPECT_TRUE(std::all_of(destination.Bytes().begin(), destination.Bytes().end(),
                                        [](uint8_t b) { return b == 0x5A; }))
                    << "a render that could not start wrote the destination";
            }
        }
        EXPECT_GT(k, 1) << "the render made no " << (programs ? "program" : "texture") << " of its own";
        EXPECT_LT(k, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectHarness, ::testing::ValuesIn(kEffects),
                         [](const ::testing::TestParamInfo<EffectRow>& info) {
                             std::string name = info.param.name;
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
                                        name.end());
                             return name;
                         });

// Every effect the bundle has must have its row.
TEST(EffectHarnessTable, NamesEveryEffectOfTheBundle) {
    IEffectLibrary* library = Library();
    ASSERT_NE(library, nullptr);
    for (unsigned i = 0; i < 12; ++i) {
        IVideoEffect* effect = library->CreateEffect(i);
        if (!effect)
            continue;
        const bool listed = std::any_of(std::begin(kEffects), std::end(kEffects),
                                        [&](const EffectRow& row) { return row.index == i; });
        EXPECT_TRUE(listed) << effect->GetName() << " (index " << i << ") has no row in kEffects";
        effect->Release();
    }
}

}  // namespace
