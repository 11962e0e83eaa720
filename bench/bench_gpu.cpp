// The shared GPU operations on a 1920 x 1080 frame, each as a multiple of a plain full-frame pass
// (a CCopy between two 8-bit textures) measured in the same run, and Charcoal's whole GPU render
// against its processor render, one render split into program builds, uploads, passes and
// read-backs. Every operation waits for the GPU (glFinish) before its time is taken. Run with
// MESA_SHADER_CACHE_DISABLE=true for the render with a cold shader cache: Mesa then compiles every
// program of every render again, and the render is named .../cold.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "core/Frame.h"
#include "core/Stylix.h"
#include "effects/EffectTable.h"
#include "gpu/CommonShaders.h"
#include "gpu/GLHeaders.h"
#include "gpu/GLShaderProgram.h"
#include "gpu/GPUProcessors.h"
#include "host/GLHost.h"
#include "host/VideoHost.h"
#include "tools/RenderSupport.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The test picture as BGRA bytes, rows tight.
const std::vector<uint8_t>& Pixels() {
    // Made on the first call and kept to the end of the program, so the reference handed out stays
    // valid. FrameCopy and the texture uploads read the same bytes.
    static const render::HostFrame frame = render::HostFrame::From(benchreport::TestPicture(), kPixelFormatBGRA8);
    return frame.Bytes();
}

// The reference host, timing what it does for a render: program builds, uploads and read-backs,
// each with the GPU's earlier work finished first so that it is not counted in.
class TimedHost : public host::VideoHostGL {
public:
    using host::VideoHostGL::VideoHostGL;

    // Seconds added up since the last ResetTimes; CharcoalOnGPU clears them before each render and
    // reads them after it.
    double builds = 0, uploads = 0, readBacks = 0;

    void ResetTimes() { builds = uploads = readBacks = 0; }

    bool CreateTexture(IGLContext* context, TextureParams* out, const char* name, int width, int height,
                       PixelFormat format, const void* pixels, int rowBytes, bool* created) override {
        // Without pixels nothing is uploaded, so the call goes straight through untimed. In the
        // Charcoal figures such an allocation falls to the passes.
        if (!pixels)
            return host::VideoHostGL::CreateTexture(context, out, name, width, height, format, pixels, rowBytes,
                                                    created);
        ::glFinish();
        // The clock starts after a glFinish, so passes still queued aren't charged to this upload.
        // The second glFinish below keeps it running until the upload itself is done, since GL may
        // return from the call earlier.
        const Clock::time_point start = Clock::now();
        const bool ok =
            host::VideoHostGL::CreateTexture(context, out, name, width, height, format, pixels, rowBytes, created);
        ::glFinish();
        uploads += Since(start);
        return ok;
    }
    bool CreateShader(IGLContext* context, IGLShader** out, const void* vertexData, const void* fragmentData,
                      const void* geometryData, uint32_t vertexSize, uint32_t fragmentSize, uint32_t geometrySize,
                      uint32_t vertexTextLength, uint32_t fragmentTextLength, uint32_t geometryTextLength,
                      uint64_t vertexKey, uint64_t fragmentKey, uint64_t geometryKey) override {
            ::glFinish();
        // Builds are timed between two glFinish calls like uploads, so work a driver puts off past
        // the call's return is counted here as far as glFinish waits for it.
        const Clock::time_point start = Clock::now();
        const bool ok = host::VideoHostGL::CreateShader(context, out, vertexData, fragmentData, geometryData,
                                                        vertexSize, fragmentSize, geometrySize, vertexTextLength,
                                                        fragmentTextLength, geometryTextLength, vertexKey,
                                                        fragmentKey, geometryKey);
        ::glFinish();
        builds += Since(start);
        return ok;
    }
    bool ReadPixels(IGLContext* context, TextureParams* texture, int width, int height, int rowBytes,
                    void* destination) override {
        ::glFinish();
        // The wait before the clock starts leaves the rendering out of the read-back. The time is
        // taken as soon as the call returns, with no second glFinish.
        const Clock::time_point start = Clock::now();
        const bool ok = host::VideoHostGL::ReadPixels(context, texture, width, height, rowBytes, destination);
        readBacks += Since(start);
        return ok;
    }

};

// One GL context, host and helper for the whole run, as a host keeps them.
struct GPU {
    // Members are destroyed in reverse order, so the context, declared first, outlives the host
    // and the helper that were given its raw pointer.
    std::unique_ptr<host::GLContext> context;
    std::unique_ptr<TimedHost> hostGL;
    host::VideoHost video;
    GPUHelper helper;
    // Written by the context's creation only; Operation adds it to its message.
    std::string error;

    // Sets up what it can and stops quietly when there is no context. hostGL then stays null,
    // which is how Ready tells.
    GPU() {
        context = host::GLContext::Create(&error);
        if (!context || !context->MakeCurrent())
            return;
        hostGL = std::make_unique<TimedHost>(context.get());
        // The two hosts are linked both ways: the effect is given video and reaches the GL host
        // through it, and the GL host knows video in turn.
        video.SetVideoHostGL(hostGL.get());
        hostGL->SetVideoHost(&video);
        helper.SetParams(hostGL.get(), context.get());
    }
    // To be called, and found true, before Texture or Free, which use hostGL unchecked. It also
    // sets the GL states and matrices again each time, so a benchmark doesn't start from what the
    // previous one left.
    bool Ready() {
        if (!hostGL)
            return false;
        helper.SetGLStates();
        helper.ConfigProjectionMatrix(10, 10);
        helper.ConfigModelViewMatrix();
        return true;
    }
    // Pixels go in only for BGRA8, the layout Pixels() has; another format gets an empty texture
    // even when filled is true. A filled texture must be 1920 x 1080, as the buffer holds exactly
    // that many pixels.
    TextureParams Texture(PixelFormat format, int width = kWidth, int height = kHeight, bool filled = true) {
        TextureParams t;
        hostGL->CreateTexture(context.get(), &t, nullptr, width, height, format,
                              filled && format == kPixelFormatBGRA8 ? Pixels().data() : nullptr, 0, nullptr);
        return t;
    }
    // The second argument is false for a texture that was never made: the null test comes before
    // IsValid is called.
    void Free(TextureParams& t) { hostGL->FreeTexture(&t, t.pTexture && t.pTexture->IsValid()); }
};

// Made on first use, inside a running benchmark, so registration creates no context. The same one
// then serves all GPU benchmarks.
GPU& Shared() {
    static GPU gpu;
    return gpu;
}

// An operation from an 8-bit frame into a target of `format` (width x height), timed to its end.
void Operation(benchmark::State& state, PixelFormat format, int width, int height,
               const std::function<bool(GPUHelper*, const TextureParams&, const TextureParams&)>& run) {
    GPU& gpu = Shared();
    if (!gpu.Ready()) {
        state.SkipWithError(("no OpenGL context: " + gpu.error).c_str());
        return;
    }
    // Both textures are made once, outside the loop, so uploading the source isn't part of the
    // figure. The target stays empty because the operation writes it.
    TextureParams src = gpu.Texture(kPixelFormatBGRA8);
    TextureParams dst = gpu.Texture(format, width, height, false);
    for (auto _ : state) {
        // GL only queues the work, so the glFinish after the call belongs to the timed part:
        // without it the figure would be the time to issue the commands. A program the operation
        // builds in the call is counted too.
        if (!run(&gpu.helper, src, dst))
            state.SkipWithError("the operation failed");
        ::glFinish();
    }
    gpu.Free(src);
    gpu.Free(dst);
}

void FrameCopy(benchmark::State& state) {
    // The vector starts zeroed, so its pages are touched, and asking for Pixels() here builds the
    // picture before the loop is timed.
    std::vector<uint8_t> to(Pixels().size());
    for (auto _ : state) {
        std::memcpy(to.data(), Pixels().data(), to.size());
        // These two keep the compiler from dropping a copy whose result is never read.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

using benchreport::Effect;

// Creates each effect in turn to read its name and releases it at the end of the pass. An unknown
// name gives kEffectCount, one past the last index; the users of the index test for a null effect.
unsigned EffectIndex(const std::string& name) {
    for (unsigned i = 0; i < kEffectCount; ++i) {
        Effect e{CreateEffectAt(i)};
        if (e.effect && name == e.effect->GetName())
            return i;
    }
    return kEffectCount;
}

// As a host renders: the source and the destination uploaded, the render, the result read back.
void CharcoalOnGPU(benchmark::State& state) {
    GPU& gpu = Shared();
    Effect e{CreateEffectAt(EffectIndex("Charcoal"))};
    void* part = nullptr;
    // The tests run in this order because the later ones need the earlier: QueryInterface is
    // called only on an effect that exists. On success it adds a reference of its own, besides the
    // one e holds.
    if (!gpu.Ready() || !e.effect || e.effect->QueryInterface(IID_VideoGPUEffect, &part) != S_OK) {
        state.SkipWithError("no GPU render");
        return;
    }
    IVideoGPUEffect* effect = static_cast<IVideoGPUEffect*>(part);
    gpu.video.LoadDefaults(e.effect);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    // Sized before the loop, so the read-back doesn't include an allocation.
    std::vector<uint8_t> result(Pixels().size());
    double total = 0, builds = 0, uploads = 0, readBacks = 0;
    for (auto _ : state) {
        // Cleared for each iteration, so the sums further down add only this render's shares.
        gpu.hostGL->ResetTimes();
        const Clock::time_point start = Clock::now();
        TextureParams src = gpu.Texture(kPixelFormatBGRA8);
        // Filled as well, by the default argument, so an iteration uploads at least two frames,
        // 16,588,800 bytes.
        TextureParams dst = gpu.Texture(kPixelFormatBGRA8);
        if (!effect->RenderGPU(kRenderTypeDefault, &gpu.video, gpu.context.get(), &src, nullptr, &dst, &info))
            state.SkipWithError("the render failed");
        ::glFinish();
        // Rows are tight at 1920 * 4 = 7680 bytes, which is what result was sized for. The
        // glFinish before this ends the passes.
        gpu.hostGL->ReadPixels(gpu.context.get(), &dst, kWidth, kHeight, kWidth * 4, result.data());
        gpu.Free(src);
        gpu.Free(dst);
        // Taken after the textures are freed, so freeing them counts towards the total and, by
        // subtraction, the passes.
        total += Since(start);
        builds += gpu.hostGL->builds;
        uploads += gpu.hostGL->uploads;
        readBacks += gpu.hostGL->readBacks;
    }
    // Gives back the reference from QueryInterface; the other one goes when e leaves scope.
    effect->Release();
    const double n = static_cast<double>(state.iterations());
    state.counters["builds_ms"] = builds / n * 1e3;
    state.counters["uploads_ms"] = uploads / n * 1e3;
    // What remains once the timed parts are taken away: a render of 20 ms with 8 of builds, 3 of
    // uploads and 2 of read-backs leaves 7. It holds the effect's processor-side work as well as
    // the drawing.
    state.counters["passes_ms"] = (total - builds - uploads - readBacks) / n * 1e3;
    state.counters["readbacks_ms"] = readBacks / n * 1e3;
}

// These names are both registered and looked up for the table, where the part after the slash
// heads the column: "x CCopy" and "x memcpy".
constexpr const char* kPlain = "PlainPass/CCopy";
constexpr const char* kMemcpy = "FrameCopy/memcpy";

// The repetitions are what give a median, the only aggregate the reporter keeps. Real time is used
// because processor time would leave out most of the waiting for the GPU.
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
}

std::vector<float> CharcoalKernel(int& width, int& height) {
    float* kernel = nullptr;
    // The sigma of Charcoal's 17 x 17 kernel (its blur at 1080 lines).
    Stylix::CGuassian::BuildKernel(2.1f, false, kernel, width, height);
    // The array handed back is copied and then deleted, so the caller has nothing to free. Its
    // length follows from the size BuildKernel sets: 17 x 17 is 289 weights.
    std::vector<float> k(kernel, kernel + static_cast<size_t>(width) * height);
    delete[] kernel;
    return k;
}

// Registered before main runs, while the process has one thread: the render's monitor messages go
// to a queue of the process's own.
const bool g_registered = [] {
    render::UsePrivateMonitorQueue();
    using namespace GPUProcessors;
    // Both references are registered like any other benchmark. If a filter on the command line
    // leaves one out, its median is 0 and the table isn't printed.
    Timed(benchmark::RegisterBenchmark(kMemcpy, FrameCopy));
    Timed(benchmark::RegisterBenchmark(kPlain, [](benchmark::State& s) {
        Operation(s, kPixelFormatBGRA8, kWidth, kHeight,
                  [](GPUHelper* g, const TextureParams& a, const TextureParams& b) { return CCopy(g).Process(a, b); });
    }));
    // The same pass with its program built once: what building a program on every call costs.
    Timed(benchmark::RegisterBenchmark("PlainPass/prebuilt program", [](benchmark::State& s) {
        GPU& gpu = Shared();
        if (!gpu.Ready()) {
            s.SkipWithError("no OpenGL context");
            return;
        }
        TextureParams src = gpu.Texture(kPixelFormatBGRA8), dst = gpu.Texture(kPixelFormatBGRA8, kWidth, kHeight, false);
        GLShaderProgram program;
        // A failure is marked before the loop, so the loop body doesn't run and the frees at the
        // end are still reached.
        if (!gpu.helper.CreateShader(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy, program))
            s.SkipWithError("no program");
        for (auto _ : s) {
            gpu.helper.SetRenderTarget(&dst);
            // The program is bound before its uniform is set, as a plain GL uniform call acts on
            // the program in use; the quad comes last and draws with both.
            gpu.helper.BindShader(program);
            program.SetInt1("SwapChannels", 0);
            gpu.helper.BuildQuad(src, false, nullptr);
            ::glFinish();
        }
        gpu.helper.FreeShader(program);
        gpu.Free(src);
        gpu.Free(dst);
    }));
    // Length is captured by value, since the benchmark runs long after this loop has ended.
    for (int length : {5, 41, 80, 140, 196, 400, 619})
        Timed(benchmark::RegisterBenchmark(("CBlur/" + std::to_string(length)).c_str(), [length](benchmark::State& s) {
            Operation(s, kPixelFormatBGRA8, kWidth, kHeight,
                      [length](GPUHelper* g, const TextureParams& a, const TextureParams& b) {
                          return CBlur(g).Process(a, b, length, length, nullptr, true);
                      });
        }));
    Timed(benchmark::RegisterBenchmark("CSegmentTree", [](benchmark::State& s) {
        // The target is a float texture of the full frame size, while the source stays 8-bit.
        Operation(s, kPixelFormatBGRA32F, kWidth, kHeight,
                  [](GPUHelper* g, const TextureParams& a, const TextureParams& b) { return CSegmentTree(g).Process(a, b); });
    }));
    Timed(benchmark::RegisterBenchmark("CHistogram/RGB", [](benchmark::State& s) {
        // The target is one row of 256 texels, matching the 256 passed to ProcessGPU.
        Operation(s, kPixelFormatBGRA32F, 256, 1, [](GPUHelper* g, const TextureParams& a, const TextureParams& b) {
            return CHistogram(g).ProcessGPU(a, b, CHistogram::kRGB, 256);
        });
    }));
    for (bool resize : {false, true})
        Timed(benchmark::RegisterBenchmark(resize ? "CDilateEllipseFast/39/resize" : "CDilateEllipseFast/39",
                                           [resize](benchmark::State& s) {
                                               Operation(s, kPixelFormatBGRA8, kWidth, kHeight,
                                                         [resize](GPUHelper* g, const TextureParams& a,
                                                                  const TextureParams& b) {
                                                             CDilateEllipseFast d(g);
                                                             // Both variants take the same size and flags, so
                                                             // their difference is that between the two methods.
                                                             return resize ? d.ProcessResize(a, b, 39, false, false,
                                                                                             true, nullptr, nullptr)
                                                                           : d.Process(a, b, 39, false, false, true,
                                                                                       nullptr, nullptr);
                                                         });
                                           }));
    Timed(benchmark::RegisterBenchmark("CFilter/Charcoal gaussian", [](benchmark::State& s) {
        int w = 0, h = 0;
        // Built before Operation, so its cost stays out of the figure. It also sets w and h, which
        // the label and the pass read afterwards.
        const std::vector<float> kernel = CharcoalKernel(w, h);
        s.SetLabel(std::to_string(w) + " x " + std::to_string(h));
        Operation(s, kPixelFormatBGRA8, kWidth, kHeight, [&](GPUHelper* g, const TextureParams& a, const TextureParams& b) {
            // Halving rounds down to the middle tap: 17 / 2 is 8, with 8 taps on either side.
            return CFilter(g).Process(a, b, w, h, kernel.data(), w / 2, h / 2);
        });
    }));
    Timed(benchmark::RegisterBenchmark("CSmooth/Charcoal", [](benchmark::State& s) {
        Operation(s, kPixelFormatBGRA8, kWidth, kHeight, [](GPUHelper* g, const TextureParams& a, const TextureParams& b) {
            return GPUProcessors::CSmooth(g).Process(a, b, 1.0f, 0.35f, 0.11f, 0, false);
        });
    }));
    Timed(benchmark::RegisterBenchmark("CFilter3x3", [](benchmark::State& s) {
        // The weights add up to 0, eight times -1 against 8, so a flat area comes out as zero and
        // only edges remain.
        const float edge[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
        Operation(s, kPixelFormatBGRA8, kWidth, kHeight, [&](GPUHelper* g, const TextureParams& a, const TextureParams& b) {
            return CFilter3x3(g).Process(a, b, edge, false);
        });
    }));
    // The index is looked up now, at registration, whereas CharcoalOnGPU looks it up when it runs.
    // main finds the processor's median by this exact name.
    Timed(benchmark::RegisterBenchmark("Charcoal/processor", benchreport::RenderOnProcessor, EffectIndex("Charcoal")));
    const char* disabled = std::getenv("MESA_SHADER_CACHE_DISABLE");
    // The null test comes first because strcmp needs a string. The result only picks the
    // benchmark's name; the variable itself acts on Mesa.
    const bool cold = disabled && (std::strcmp(disabled, "true") == 0 || std::strcmp(disabled, "1") == 0);
    Timed(benchmark::RegisterBenchmark(cold ? "Charcoal/gpu/cold" : "Charcoal/gpu/warm", CharcoalOnGPU));
    return true;
}();

}  // namespace

// The console's report, then every median as a multiple of the plain pass and of the frame copy,
// with the split of the GPU renders.
int main(int argc, char** argv) {
    return benchreport::Main(argc, argv, [](const std::vector<benchreport::Median>& medians) {
        // Is 0 when that benchmark was filtered out or failed, and the rows then go without the
        // split.
        const double processor = benchreport::MedianOf(medians, "Charcoal/processor");
        benchreport::PrintMultiples(medians, "median, 1080p", {kPlain, kMemcpy}, [&](const benchreport::Median& m) {
            // Only the Charcoal GPU render sets this counter, so it marks the row to extend; other
            // rows end after their multiples.
            if (!m.counters.count("passes_ms") || processor <= 0)
                return;
            // Below 1 the GPU is the faster: 30 ms against 60 prints 0.50x.
            std::printf("   %.2fx the processor's;", m.seconds / processor);
            // Each counter is a median taken by itself over the repetitions, so the four need not
            // add up exactly to the row's time.
            for (const char* key : {"builds_ms", "uploads_ms", "passes_ms", "readbacks_ms"})
                if (m.counters.count(key))
                    std::printf(" %s %.1f", key, m.counters.at(key));
        });
    });
}
