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
#include <utility>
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
    // No longer read: every refused texture, program, render target or read-back of a GPU render
    // leaves the destination untouched. Kept so that rows written with them still compile.
    int texturesBeforeDrawing;
    int programsBeforeDrawing;
    // Effects that end in a few levels: a float render may put a sample on the neighbouring level,
    // floatStep levels away (within floatTolerance), for at most this share of the samples.
    int floatStep = 0;
    double floatStepShare = 0;
    // The GPU against the processor compared in means of blocks this many pixels across, for
    // effects whose GPU shapes lie elsewhere by design.
    int gpuCompareBlock = 1;
};

void PrintTo(const EffectRow& row, std::ostream* out) { *out << row.name; }

const EffectRow kEffects[] = {
    // Inktoon Plus draws its GPU lines with a tent blur and a bilateral smoothing where the processor
    // uses a radial kernel and a table-driven smoothing, so the lines shift and some change their
    // darkness (measured on the sample: mean 1.56, 99% within 30; float sources 1 level from 8-bit).
    {0, "Inktoon Plus", 1, 2.0, 38, true, 0, 0},
    // Charcoal's GPU smoothing is a bilateral filter where the processor's is a table-driven one,
    // so edges move by a level or two and a few strokes by more (measured: mean 0.56, 99% within 9).
    {1, "Charcoal", 1, 1.5, 16, true, 2, 2},
    // Lumivane Plus spreads its halo on the GPU with the fast dilation, which samples the ellipse
    // sparsely and takes the maximum with a blurred copy, where the processor's is exact; the
    // sharpening edge kernel then makes the lattice show (measured: mean 8.2, 99% within 60). Float
    // textures against 8-bit ones on the GPU: 2 levels at most.
    {3, "Lumivane Plus", 2, 9.0, 64, true, 3, 2},
    // Mosaic's GPU tiles are wider (cols / 2 per row against tiles of two columns), their corners
    // jittered by the noise texture, and their colour the mean over the tile rather than along a
    // line, so 2 x 2 block means are compared (measured on the sample: mean 15.6, 99% within 83).
    {5, "Mosaic", 1, 17.5, 90, true, 3, 2, 0, 0, 2},
    // Posterize's float path scales colours on 16 bits, its 8-bit one on 8: before the two levels
    // of the defaults they differ by at most one level, so a sample near the middle may take the
    // other level (measured: 1 of 3,567 samples on the processor, none on the GPU). On the sample
    // picture the GPU puts 0.05 % of the samples on the other level (mean 0.12), the rest exactly.
    {10, "Posterize", 1, 0.25, 0, true, 2, 3, 255, 0.01},
    // Pencil Rubbing's GPU filters its outer ring over replicated edge texels where the processor
    // copies the ring inside it; elsewhere the two agree (measured on the sample picture: mean 0.36,
    // 99 % equal; float renders equal to the 8-bit ones on both).
    {9, "Pencil Rubbing", 1, 0.5, 1, true, 2, 6},
    // Oil's GPU scales hue, saturation and value by the exact factors where the processor takes
    // multiples of 1/128, and its mix rounds differently (measured: mean 0.55, 99% within 1).
    {7, "Oil", 1, 0.8, 2, true, 4, 2},
    // Paper Collage's GPU blur and shadow offsets round apart from the processor's, moving a few
    // sheet and shadow edges by a pixel; float renders slice 8-bit work pictures on the processor
    // and the GPU's own grey picture (measured: mean 0.28, 99% within 1, floats exact).
    {8, "Paper Collage", 0, 0.5, 2, true, 6, 4},
    // Mural's GPU smoothing is the bilateral filter and its blur runs on 8-bit textures, so area
    // edges move by a few levels (measured: mean 2.4, 99% within 9); a float source is twisted,
    // sharpened and mixed in float, the smoothing in 8-bit (2 levels from the 8-bit render).
    {6, "Mural", 2, 3.0, 12, true, 0, 0},
    // Impressionist's GPU draws each stroke as one quad, whose edges can land a pixel off the
    // processor's walk, and sums stroke colours from a float table (measured: mean 0.66, 99% within
    // 5; the float formats within 1 level of the 8-bit one).
    {4, "Impressionist", 1, 1.0, 8, true, 0, 0},
    // Water Color mixes a float source in float, a level from the 8-bit mix; its GPU twist and
    // sharpen work in float where the processor's round each step (measured: mean 0.47, 99% within
    // 1, largest 3).
    {11, "Water Color", 1, 0.6, 2, true, 0, 0},
    // Colored Pencil's smoothing alone already differs between the GPU's bilateral filter and the
    // processor's (measured on the sample: mean 1.96, 99% within 4, largest 54); the shading turns
    // differences between neighbours into lines, so a moved level moves a line (measured: mean
    // 3.65, 99% within 56, largest 148). Its float renders are the 8-bit ones exactly.
    {2, "Colored Pencil", 0, 4.0, 60, true, 0, 0},
};

// What the destination holds where a render must not write, channel by channel.
const uint8_t kSentinel[4] = {0x5A, 0xA5, 0x3C, 0xC3};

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

// Each block x block square of the picture (whole squares only) as one pixel of its mean.
render::Picture BlockMeans(const render::Picture& p, int block) {
    render::Picture out(p.width / block, p.height / block);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < block; ++j)
                    for (int i = 0; i < block; ++i)
                        sum += p.At(x * block + i, y * block + j)[c];
                out.At(x, y)[c] = static_cast<uint8_t>((sum + block * block / 2) / (block * block));
            }
    return out;
}

// A float render against the 8-bit one: within the row's tolerance, but for its share of samples a
// level step apart.
void ExpectFloatAgrees(const render::Picture& floatRender, const render::Picture& bgra, const EffectRow& row) {
    long long samples = 0, stepped = 0;
    int worst = 0;
    for (size_t i = 0; i < bgra.rgba.size(); ++i) {
        if (i % 4 == 3)
            continue;
        ++samples;
        const int diff = std::abs(int(floatRender.rgba[i]) - int(bgra.rgba[i]));
        if (diff <= row.floatTolerance)
            continue;
        if (row.floatStep && std::abs(diff - row.floatStep) <= row.floatTolerance)
            ++stepped;
        else
            worst = std::max(worst, diff);
    }
    EXPECT_LE(worst, row.floatTolerance) << "a sample differs by " << worst;
    EXPECT_LE(double(stepped), row.floatStepShare * double(samples)) << stepped << " of " << samples << " samples a step apart";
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
    for (PixelFormat format : {kPixelFormatBGRA32F, kPixelFormatARGB32F}) {
        SCOPED_TRACE(render::NameOfFormat(format));
        ExpectFloatAgrees(RenderPicture(picture, format), bgra, GetParam());
    }
}

// Either frame or both bottom-up give the top-down picture. The picture is not symmetric in y, the
// source has three rows more than the destination (the overlap is its top rows, which a bottom-up
// frame stores last) and the render is a field render of an even height, so an effect that sees
// the rows in memory order shows it.
TEST_P(EffectHarness, BottomUpFramesGiveTheSamePicture) {
    const render::Picture picture = TestPicture(31, 23);
    const int height = 20;
    m_info = render::MakeRenderInfo(true, 7);
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(render::NameOfFormat(format));
        render::HostFrame topDownSource = render::HostFrame::From(picture, format);
        render::HostFrame topDown(picture.width, height, format);
        ASSERT_TRUE(Render(topDownSource, topDown));
        for (const auto& [sourceUp, destinationUp] : {std::pair{true, false}, {false, true}, {true, true}}) {
            SCOPED_TRACE(std::string(sourceUp ? "source" : "") + (destinationUp ? " destination" : "") + " bottom-up");
            render::HostFrame source = render::HostFrame::From(picture, format, 4, sourceUp);
            render::HostFrame destination(picture.width, height, format, 0, destinationUp);
            ASSERT_TRUE(Render(source, destination));
            EXPECT_EQ(destination.ToPicture().rgba, topDown.ToPicture().rgba);
        }
    }
}

// One buffer for both frames, or a destination a few rows away inside the source's buffer: the
// picture of the render into a frame apart.
TEST_P(EffectHarness, InPlaceAndOverlappingFramesGiveTheSamePicture) {
    const render::Picture picture = TestPicture(29, 17);
    const int shift = 5;
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(render::NameOfFormat(format));
        const render::Picture apart = RenderPicture(picture, format);
        render::HostFrame same = render::HostFrame::From(picture, format);
        ASSERT_TRUE(Render(same, same));
        EXPECT_EQ(same.ToPicture().rgba, apart.rgba) << "in place";

        // The picture at the top of a taller buffer; the destination starts `shift` rows below it,
        // then `shift` rows above it.
        for (bool below : {true, false}) {
            SCOPED_TRACE(below ? "destination below the source" : "destination above the source");
            render::Picture tall(picture.width, picture.height + shift);
            const size_t offset = below ? 0 : size_t(shift) * picture.width * 4;
            std::copy(picture.rgba.begin(), picture.rgba.end(), tall.rgba.begin() + offset);
            render::HostFrame buffer = render::HostFrame::From(tall, format);
            FrameParams source = buffer.Params(), destination = buffer.Params();
            source.nHeight = destination.nHeight = picture.height;
            (below ? destination : source).pBuffer += ptrdiff_t(shift) * buffer.Pitch();
            ASSERT_TRUE(m_effect->Render(&m_host, &source, &source, &destination, &m_info));
            EXPECT_EQ(m_allocator.LivePictures(), 0);
            const render::Picture result = buffer.ToPicture();
            const size_t at = below ? size_t(shift) * picture.width * 4 : 0;
            EXPECT_TRUE(std::equal(apart.rgba.begin(), apart.rgba.end(), result.rgba.begin() + at));
        }
    }
}

// A larger destination, top-down or bottom-up: its top-left corner holds the picture a destination
// of the source's size gets, and nothing else of it changes.
TEST_P(EffectHarness, OnlyTheOverlapIsWritten) {
    const render::Picture picture = TestPicture(17, 13);
    for (PixelFormat format : kFormats) {
        const render::Picture fitting = RenderPicture(picture, format);
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::string(render::NameOfFormat(format)) + (bottomUp ? " bottom-up" : ""));
            render::HostFrame source = render::HostFrame::From(picture, format, 8);
            render::HostFrame destination(picture.width + 5, picture.height + 3, format, 8, bottomUp);
            // A marker of its own in each channel, so a channel reversal outside the overlap shows.
            const int sample = destination.Depth() / 4;
            const auto marker = [&](int i) { return kSentinel[(i / sample) % 4]; };
            for (int y = 0; y < destination.Params().nHeight; ++y)
                for (int i = 0; i < destination.Pitch(); ++i)
                    destination.Row(y)[i] = marker(i);
            ASSERT_TRUE(Render(source, destination));
            const int depth = destination.Depth();
            for (int y = 0; y < destination.Params().nHeight; ++y) {
                const uint8_t* row = destination.Row(y);
                const int from = y < picture.height ? picture.width * depth : 0;
                for (int i = from; i < destination.Pitch(); ++i)
                    ASSERT_EQ(row[i], marker(i)) << "byte " << i << " of row " << y;
            }
            const render::Picture result = destination.ToPicture();
            for (int y = 0; y < picture.height; ++y)
                ASSERT_TRUE(std::equal(fitting.At(0, y), fitting.At(0, y) + 4 * picture.width, result.At(0, y)))
                    << "row " << y;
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
    for (PixelFormat format : {kPixelFormatBGRA32F, kPixelFormatARGB32F}) {
        SCOPED_TRACE(render::NameOfFormat(format));
        ExpectFloatAgrees(RenderPictureGPU(picture, format), bgra, GetParam());
    }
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
    const int block = GetParam().gpuCompareBlock;
    const Difference d = block > 1 ? Compare(BlockMeans(gpu, block), BlockMeans(processor, block)) : Compare(gpu, processor);
    RecordProperty("mean", std::to_string(d.mean));
    RecordProperty("p99", d.p99);
    EXPECT_LE(d.mean, GetParam().gpuMeanTolerance) << "largest " << d.max << ", 99% within " << d.p99;
    EXPECT_LE(d.p99, GetParam().gpuP99Tolerance) << "mean " << d.mean << ", largest " << d.max;
}

// Each texture, program, render target and read-back of the render refused in turn: the render
// answers false, the destination keeps what it held and nothing stays alive.
TEST_P(EffectHarness, GPUFailuresAreReportedAndFreeEverything) {
    SKIP_WITHOUT_GPU();
    const render::Picture picture = TestPicture(23, 17);
    render::HostFrame source = render::HostFrame::From(picture, kPixelFormatBGRA8);
    render::HostFrame reference(picture.width, picture.height, kPixelFormatBGRA8);
    host::VideoHostGL* gl = m_gpu->HostGL();
    struct Kind {
        const char* name;
        int (host::VideoHostGL::*requests)() const;
        void (host::VideoHostGL::*fail)(int);
        int harnessBefore, harnessAfter;  // the harness's own requests around the effect's
    } kinds[] = {
        {"texture", &host::VideoHostGL::TextureRequests, &host::VideoHostGL::FailTexture, 2, 0},
        {"program", &host::VideoHostGL::ProgramRequests, &host::VideoHostGL::FailProgram, 0, 0},
        {"render target", &host::VideoHostGL::RenderTargetRequests, &host::VideoHostGL::FailRenderTarget, 0, 0},
        {"read-back", &host::VideoHostGL::ReadBackRequests, &host::VideoHostGL::FailReadBack, 0, 1},
    };
    // Textures the host keeps across renders are made by the first render only: counting starts
    // after it.
    ASSERT_TRUE(RenderGPU(source, reference));
    int requests[4];
    for (int i = 0; i < 4; ++i)
        requests[i] = (gl->*kinds[i].requests)();
    ASSERT_TRUE(RenderGPU(source, reference));
    for (int i = 0; i < 4; ++i)
        requests[i] = (gl->*kinds[i].requests)() - requests[i] - kinds[i].harnessBefore - kinds[i].harnessAfter;
    for (int i = 0; i < 4; ++i) {
        const Kind& kind = kinds[i];
        const int own = requests[i];
        if (i != 3) {
            EXPECT_GT(own, 0) << "the render made no " << kind.name << " request of its own";
        }
        // One past the render's own requests it succeeds again, unless that one is the harness's.
        for (int k = 1; k <= own + (kind.harnessAfter ? 0 : 1); ++k) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(k) + " of " + std::to_string(own));
            render::HostFrame destination(picture.width, picture.height, kPixelFormatBGRA8, 0, false, 0x5A);
            const size_t samplesBefore = gl->SampleRequests().size();
            (gl->*kind.fail)(k + kind.harnessBefore);
            const bool ok = RenderGPU(source, destination);
            (gl->*kind.fail)(0);
            // A refused multisampled target is asked for again with fewer samples, which the host
            // may grant: the render then goes on.
            const std::vector<int>& samples = gl->SampleRequests();
            const size_t refused = samplesBefore + static_cast<size_t>(k) - 1;
            if (i == 2 && refused + 1 < samples.size() && samples[refused] > 0 &&
                samples[refused + 1] == samples[refused] / 2)
                continue;
            if (k > own) {
                EXPECT_TRUE(ok) << "a refusal past the render's own requests";
                EXPECT_EQ(destination.Bytes(), reference.Bytes());
                continue;
            }
            EXPECT_FALSE(ok);
            EXPECT_TRUE(std::all_of(destination.Bytes().begin(), destination.Bytes().end(),
                                    [](uint8_t b) { return b == 0x5A; }))
                << "a failed render wrote the destination";
        }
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
