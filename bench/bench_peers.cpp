// The shared processor operations against OpenCV doing the same work on the same 1920 x 1080 photo
// (samples/coffee.png resized), one thread each, borders and channels matched as far as OpenCV
// allows. After the runs a table gives each median, the multiple of a frame copy (memcpy of a
// 1080p BGRA8 frame, measured in the same run), the ratio to OpenCV's median and the goal.
//
//     bench_peers [--check] [benchmark flags]    --check: exit 1 when a goal is missed
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/ColorTwist.h"
#include "core/Processors.h"
#include "core/ProcessorsFilter.h"
#include "core/Stylix.h"
#include "effects/EffectTable.h"
#include "tools/RenderSupport.h"

namespace {

// Photo() resizes to this size and FrameOf() asks for frames of it, so the fill loop can use one x
// and y for both pictures.
constexpr int kWidth = 1920, kHeight = 1080;

// The photo as BGRA8, its alpha 255.
const cv::Mat& Photo() {
    // The static is filled by the first call and shared afterwards, so reading, resizing and
    // converting happen once. The first call comes from an operation's untimed run in Run() or
    // from a frame being filled there.
    static const cv::Mat photo = [] {
        cv::Mat read = cv::imread(EASEL_SAMPLES_DIR "/coffee.png", cv::IMREAD_COLOR), sized, bgra;
        // imread reports a missing or unreadable file by an empty Mat, not by an exception, and
        // resizing an empty Mat would throw. Exit code 2 keeps this apart from the 1 that main()
        // returns for a missed goal or an unknown flag.
        if (read.empty()) {
            std::fprintf(stderr, "bench_peers: cannot read %s\n", EASEL_SAMPLES_DIR "/coffee.png");
            std::exit(2);
        }
        // The target size is given outright, so the scale factors stay 0 and the photo is
        // stretched to 16:9 whatever its own proportions. INTER_AREA averages the source pixels
        // under each target pixel when shrinking.
        cv::resize(read, sized, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
        cv::cvtColor(sized, bgra, cv::COLOR_BGR2BGRA);
        return bgra;
    }();
    return photo;
}

// A frame of ours holding the photo in `format` (slot 0) or a destination of that format (slot 1).
CFrame* FrameOf(PixelFormat format, int slot = 0) {
    // The fill does not look at the slot, so a destination frame starts out holding the photo too,
    // and its pages have been written before an operation is timed on it.
    return bench::CachedFrame(format, slot, kWidth, kHeight, [format](CFrame& frame) {
        CFrame* f = &frame;
        const cv::Mat& p = Photo();
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* s = p.ptr<uint8_t>(y);
            // Both rows are found through their own picture's accessor, so the two may have
            // different strides.
            unsigned char* row = f->Row(y);
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c) {
                    // ARGB orders alpha, red, green, blue; the BGRA source is blue, green, red, alpha.
                    const bool argb = format == kPixelFormatARGB8 || format == kPixelFormatARGB32F;
                    // For ARGB the index runs backwards: c = 0 reads byte 3 (alpha) and c = 3
                    // reads byte 0 (blue). For BGRA the bytes keep their order.
                    const uint8_t v = s[4 * x + (argb ? 3 - c : c)];
                    // Float formats store v / 255, so 255 becomes 1.0 and 51 becomes 0.2. Gray8
                    // has one byte a pixel and takes the green sample, not a weighted grey. A
                    // format not named here falls to the last branch and is written as four bytes
                    // in BGRA order.
                    if (format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F)
                        reinterpret_cast<float*>(row)[4 * x + c] = v / 255.0f;
                    else if (format == kPixelFormatGray8)
                        row[x] = s[4 * x + 1];
                    else
                        row[4 * x + c] = v;
                }
        }
    });
}

// OpenCV's inputs, made once: BGR, BGRA, HSV and float BGRA copies of the photo.
const cv::Mat& Peer(const std::string& kind) {
    // References into a std::map stay valid when other keys are added, so a Mat handed out for one
    // kind survives later calls for other kinds.
    static std::map<std::string, cv::Mat> mats;
    cv::Mat& m = mats[kind];
    // operator[] has just inserted an empty Mat for a new kind, which is what triggers the
    // conversion. A kind that matches none of the names stays empty and is returned so, and
    // OpenCV's functions throw on an empty input. The "hsv" copy has three channels with hue over
    // the full byte range, as the HSV2BGR_FULL operation expects.
    if (m.empty()) {
        if (kind == "bgra")
            m = Photo().clone();
        else if (kind == "bgr")
            cv::cvtColor(Photo(), m, cv::COLOR_BGRA2BGR);
        else if (kind == "hsv")
            cv::cvtColor(Photo(), m, cv::COLOR_BGR2HSV_FULL);
        else if (kind == "bgra32f")
            Photo().convertTo(m, CV_32FC4, 1.0 / 255.0);
    }
    return m;
}

// The sizing constant c of CSmooth that gives `taps` on a 1080-line frame.
float SmoothSizeFor(int taps) {
    // Searches upwards in steps of 0.0005 and takes the first c whose kernel has exactly `taps`
    // taps. The test is for equality, so a count that KernelSize() does not produce at these steps
    // finds nothing.
    for (float c = 0.001f; c < 5.0f; c += 0.0005f)
        if (Processors::CSmooth::KernelSize(kHeight, c, false) == taps)
            return c;
    // Zero stands for "no such size", and Smooth() passes it on as it is. A new tap count in Ops()
    // should therefore be one that the search can reach.
    return 0.0f;
}

// The tap count is the one thing that varies between the Smooth operations, so the goal comparing
// 29 taps with 7 measures how the time grows with kernel size.
bool Smooth(int taps) {
    Processors::CSmooth smooth{};
    return smooth.Process(FrameOf(kPixelFormatBGRA8), FrameOf(kPixelFormatBGRA8, 1), nullptr, nullptr, 1.0f, 0.3f,
                          SmoothSizeFor(taps), 0.0f, false, nullptr, nullptr);
}

// The four twist values must stay equal to those in TwistMatrix(), or the peer would apply a
// different matrix. The allocator is built anew in each call and so belongs to the measured work.
bool Twist(PixelFormat format) {
    MemoryAllocator allocator(nullptr);
    return Processors::CColorTwist().Process(FrameOf(format), FrameOf(format, 1), 0.6f, 0.55f, 0.7f, 0.4f, allocator);
}

// Turns our 3 x 4 matrix into the 4 x 4 one that cv::transform applies to four channels. Only the
// left 3 x 3 part is copied; the fourth column of ours is dropped, and the identity's last row and
// column carry alpha through unchanged.
cv::Mat TwistMatrix() {
    float m[3][4];
    Processors::CColorTwist::GetMatrix(0.6f, 0.55f, 0.7f, 0.4f, kPixelFormatBGRA8, m, true);
    cv::Mat t = cv::Mat::eye(4, 4, CV_32F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.at<float>(r, c) = m[r][c];
    return t;
}

// The weights add up to 1 (2 - 8 x 0.125), so flat areas keep their value, while a pixel of 100
// among neighbours of 80 becomes 200 - 80 = 120. The kernel is symmetric, so it makes no
// difference whether a filter flips it. The OpenCV peer wraps this same array without copying it.
const float kSharpen[9] = {-0.125f, -0.125f, -0.125f, -0.125f, 2.0f, -0.125f, -0.125f, -0.125f, -0.125f};

// Charcoal rendered as a host renders it.
struct CharcoalRender {
    // Stays null when the effect table has no entry named "Charcoal"; Render() then returns false
    // and Run() reports an error instead of a time.
    IVideoEffect* effect = nullptr;
    host::VideoHost videoHost;
    render::HostFrame source, destination;
    RenderInfo info = render::MakeRenderInfo(false, 1);
    CharcoalRender() : source(kWidth, kHeight, kPixelFormatBGRA8), destination(kWidth, kHeight, kPixelFormatBGRA8) {
        // An effect's name can only be asked of an instance, so each entry is created, compared
        // and released again unless it matches. The loop ends at the first match, which is kept.
        for (unsigned i = 0; i < kEffectCount && !effect; ++i) {
            IVideoEffect* e = CreateEffectAt(i);
            if (e && std::strcmp(e->GetName(), "Charcoal") == 0)
                effect = e;
            else if (e)
                e->Release();
        }
        if (effect)
            videoHost.LoadDefaults(effect);
        // Copied row by row because the host frame and the Mat may pad their rows differently; the
        // pixels themselves are BGRA8 in both.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(source.Row(y), Photo().ptr<uint8_t>(y), static_cast<size_t>(kWidth) * 4);
    }
    bool Render() { return effect && render::RenderProcessor(effect, videoHost, source, destination, info); }
};

bool Charcoal() {
    // Built on the first call, which is the untimed one in Run(), so finding the effect and
    // loading the photo stay out of the measured time.
    static CharcoalRender charcoal;
    return charcoal.Render();
}

// One measured operation: its name and its work.
struct Op {
    // Serves as the benchmark's name and as the key by which Table() finds its median, so a name
    // in Goals() must match it letter for letter.
    std::string name;
    // False means failure and turns into a benchmark error. The OpenCV entries return true because
    // OpenCV signals errors by throwing.
    std::function<bool()> run;
};

// A goal: our operation within `copies` frame copies and/or `peerRatio` times the peer's (or the
// other operation of ours named as peer) time. A zero bound is no bound.
struct Goal {
    // `peer` may be empty, which prints a row without a comparison. A peer named without a ratio
    // bound is still shown with its ratio, but that ratio decides nothing.
    std::string ours, peer;
    double copies, peerRatio;
    // Only printed, so it has to be changed by hand together with the two bounds.
    const char* text;
};

const std::vector<Op>& Ops() {
    using namespace Stylix;
    // Static because main() hands the address of each element to its benchmark, and those pointers
    // must hold until the runs are over. CMedian takes a reach to each side where OpenCV takes the
    // full width: 22 gives 2 x 22 + 1 = 45. The OpenCV entries declare their output inside the
    // lambda, so allocating it counts as part of their time.
    static const std::vector<Op> ops = {
        {"memcpy", [] {
             // One call covers the whole frame, row padding included, since m_nByteSpan is the
             // distance between rows. Both frames have the same format and size, so the layouts
             // agree.
             std::memcpy(FrameOf(kPixelFormatBGRA8, 1)->m_pBuffer, FrameOf(kPixelFormatBGRA8)->m_pBuffer,
                         static_cast<size_t>(FrameOf(kPixelFormatBGRA8)->m_nByteSpan) * kHeight);
             // Makes the compiler assume the copied bytes are read, so it cannot drop the copy as
             // having no effect.
             benchmark::ClobberMemory();
             return true;
         }},
        {"CCopy", [] { return Processors::CCopy().Process(FrameOf(kPixelFormatBGRA8), FrameOf(kPixelFormatBGRA8, 1)); }},

        {"Median 45 BGRA8", [] { return CMedian().Process(*FrameOf(kPixelFormatBGRA8), *FrameOf(kPixelFormatBGRA8, 1), 22, 22); }},
        {"cv medianBlur 45 BGR", [] { cv::Mat d; cv::medianBlur(Peer("bgr"), d, 45); return true; }},
        {"Median 13 BGRA8", [] { return CMedian().Process(*FrameOf(kPixelFormatBGRA8), *FrameOf(kPixelFormatBGRA8, 1), 6, 6); }},
        {"Median 11 BGRA8", [] { return CMedian().Process(*FrameOf(kPixelFormatBGRA8), *FrameOf(kPixelFormatBGRA8, 1), 5, 5); }},
        {"cv medianBlur 11 BGR", [] { cv::Mat d; cv::medianBlur(Peer("bgr"), d, 11); return true; }},
        {"Median 9 BGRA8", [] { return CMedian().Process(*FrameOf(kPixelFormatBGRA8), *FrameOf(kPixelFormatBGRA8, 1), 4, 4); }},
        {"cv medianBlur 9 BGR", [] { cv::Mat d; cv::medianBlur(Peer("bgr"), d, 9); return true; }},
        {"Median 7 BGRA8", [] { return CMedian().Process(*FrameOf(kPixelFormatBGRA8), *FrameOf(kPixelFormatBGRA8, 1), 3, 3); }},
        {"cv medianBlur 7 BGR", [] { cv::Mat d; cv::medianBlur(Peer("bgr"), d, 7); return true; }},
        {"Median 5 ARGB8", [] { return CMedian().Process(*FrameOf(kPixelFormatARGB8), *FrameOf(kPixelFormatARGB8, 1), 2, 2); }},
        {"cv medianBlur 5 BGRA", [] { cv::Mat d; cv::medianBlur(Peer("bgra"), d, 5); return true; }},
        {"Median 3 ARGB8", [] { return CMedian().Process(*FrameOf(kPixelFormatARGB8), *FrameOf(kPixelFormatARGB8, 1), 1, 1); }},
        {"cv medianBlur 3 BGRA", [] { cv::Mat d; cv::medianBlur(Peer("bgra"), d, 3); return true; }},

        {"CHSV BGRA8", [] { return CHSV().Process(*FrameOf(kPixelFormatBGRA8), *FrameOf(kPixelFormatBGRA8, 1), 1.1f, 0.9f, 1.2f); }},
        {"RGBToHSV BGRA8", [] { return Processors::CRGBToHSV().Process(FrameOf(kPixelFormatBGRA8), FrameOf(kPixelFormatBGRA8, 1)); }},
        {"cv BGRA2HSV_FULL", [] { cv::Mat d; cv::cvtColor(Peer("bgra"), d, cv::COLOR_BGR2HSV_FULL); return true; }},
        {"HSVToRGB BGRA8", [] { return Processors::CHSVToRGB().Process(FrameOf(kPixelFormatBGRA8), FrameOf(kPixelFormatBGRA8, 1)); }},
        {"cv HSV2BGRA_FULL", [] { cv::Mat d; cv::cvtColor(Peer("hsv"), d, cv::COLOR_HSV2BGR_FULL, 4); return true; }},
        {"RGBToHSV BGRA32F", [] { return Processors::CRGBToHSV().Process(FrameOf(kPixelFormatBGRA32F), FrameOf(kPixelFormatBGRA32F, 1)); }},
        {"cv BGRA2HSV 32F", [] { cv::Mat d; cv::cvtColor(Peer("bgra32f"), d, cv::COLOR_BGR2HSV); return true; }},

        {"MonoChrome BGRA8", [] { return Processors::CMonoChrome().Process(FrameOf(kPixelFormatBGRA8), FrameOf(kPixelFormatBGRA8, 1), 0x00336699); }},
        {"cv BGRA2GRAY", [] { cv::Mat d; cv::cvtColor(Peer("bgra"), d, cv::COLOR_BGRA2GRAY); return true; }},

        {"DilateEllipse 31 BGRA32F", [] { return Processors::CDilateEllipse().Process(FrameOf(kPixelFormatBGRA32F), FrameOf(kPixelFormatBGRA32F, 1), 31, 31, nullptr); }},
        {"DilateEllipse 31 BGRA8", [] { return Processors::CDilateEllipse().Process(FrameOf(kPixelFormatBGRA8), FrameOf(kPixelFormatBGRA8, 1), 31, 31, nullptr); }},

        {"Filter 3x3 BGRA8", [] { return Processors::CFilter().Process(FrameOf(kPixelFormatBGRA8), FrameOf(kPixelFormatBGRA8, 1), kSharpen, 3, false); }},
        {"cv filter2D 3x3 BGRA", [] { cv::Mat d; cv::filter2D(Peer("bgra"), d, -1, cv::Mat(3, 3, CV_32F, const_cast<float*>(kSharpen)), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); return true; }},

        {"Smooth 79 taps BGRA8", [] { return Smooth(79); }},
        {"cv edgePreservingFilter", [] { cv::Mat d; cv::edgePreservingFilter(Peer("bgr"), d); return true; }},
        {"Smooth 29 taps BGRA8", [] { return Smooth(29); }},
        {"Smooth 7 taps BGRA8", [] { return Smooth(7); }},

        {"ColorTwist BGRA8", [] { return Twist(kPixelFormatBGRA8); }},
        {"cv transform BGRA", [] { cv::Mat d; cv::transform(Peer("bgra"), d, TwistMatrix()); return true; }},
        {"ColorTwist BGRA32F", [] { return Twist(kPixelFormatBGRA32F); }},
        {"ColorTwist ARGB32F", [] { return Twist(kPixelFormatARGB32F); }},

        {"Guassian 8.5 BGRA8", [] { return CGuassian().Process(*FrameOf(kPixelFormatBGRA8), *FrameOf(kPixelFormatBGRA8, 1), 8.5f, false, nullptr); }},
        {"cv GaussianBlur 8.5 BGRA", [] { cv::Mat d; cv::GaussianBlur(Peer("bgra"), d, cv::Size(55, 55), 8.5, 8.5, cv::BORDER_REPLICATE); return true; }},

        {"Charcoal render", Charcoal},
        {"cv pencilSketch", [] { cv::Mat g, c; cv::pencilSketch(Peer("bgr"), g, c); return true; }},
    };
    return ops;
}

const std::vector<Goal>& Goals() {
    // The table prints its rows in this order. Where both bounds are set, both must hold: with a
    // copy of 1 ms and an OpenCV median of 120 ms, Median 45 may take 45 ms by the first and 40 ms
    // by the second, so 40 ms decides.
    static const std::vector<Goal> goals = {
        {"Median 45 BGRA8", "cv medianBlur 45 BGR", 45, 1.0 / 3, "<= 45 copies, <= 1/3 OpenCV"},
        {"Median 13 BGRA8", "", 20, 0, "<= 20 copies"},
        {"Median 11 BGRA8", "cv medianBlur 11 BGR", 20, 0, "<= 20 copies"},
        {"Median 9 BGRA8", "cv medianBlur 9 BGR", 0, 0, "(no goal)"},
        {"Median 7 BGRA8", "cv medianBlur 7 BGR", 0, 0, "(no goal)"},
        {"Median 5 ARGB8", "cv medianBlur 5 BGRA", 0, 1.5, "<= 1.5x OpenCV"},
        {"Median 3 ARGB8", "cv medianBlur 3 BGRA", 0, 1.5, "<= 1.5x OpenCV"},
        {"CHSV BGRA8", "", 5, 0, "<= 5 copies"},
        {"RGBToHSV BGRA8", "cv BGRA2HSV_FULL", 0, 1.0, "<= 1x OpenCV"},
        {"HSVToRGB BGRA8", "cv HSV2BGRA_FULL", 0, 1.0, "<= 1x OpenCV"},
        {"RGBToHSV BGRA32F", "cv BGRA2HSV 32F", 0, 1.0, "<= 1x OpenCV"},
        {"MonoChrome BGRA8", "cv BGRA2GRAY", 0, 1.5, "<= 1.5x OpenCV"},
        {"DilateEllipse 31 BGRA32F", "DilateEllipse 31 BGRA8", 0, 4.5, "<= 4.5x the 8-bit one"},
        {"Filter 3x3 BGRA8", "cv filter2D 3x3 BGRA", 5, 0, "<= 5 copies"},
        {"Smooth 79 taps BGRA8", "cv edgePreservingFilter", 90, 0, "<= 90 copies"},
        {"Smooth 29 taps BGRA8", "Smooth 7 taps BGRA8", 0, 1.5, "<= 1.5x the 7 taps"},
        {"ColorTwist BGRA8", "cv transform BGRA", 3, 0, "<= 3 copies"},
        {"ColorTwist BGRA32F", "ColorTwist ARGB32F", 0, 1.1, "as ARGB32F (<= 1.1x)"},
        {"Guassian 8.5 BGRA8", "cv GaussianBlur 8.5 BGRA", 30, 0, "<= 30 copies"},
        {"Charcoal render", "cv pencilSketch", 30, 0, "<= 30 copies"},
    };
    return goals;
}

// `op` points into the static vector of Ops(). The run comes before `&& ok` in the loop, so the
// work is still done after a failure and one false result is remembered to the end.
void Run(benchmark::State& state, const Op* op) {
    bool ok = op->run();  // makes the frames and pages them in, untimed
    for (auto _ : state)
        ok = op->run() && ok;
    if (!ok)
        state.SkipWithError("the operation reported false");
}

// The console's report, then the table of medians against the goals.
class PeerReporter : public bench::MedianReporter {
public:
    // True when every goal whose operations ran was met.
    bool Table() const {
        // Looks up a median by operation name and turns seconds into milliseconds.
        const auto at = [&](const std::string& name) {
            for (const auto& [run, seconds] : m_medians)
                if (run == name)
                    return seconds * 1e3;
            // Zero means that no median was recorded, for instance because a benchmark filter left
            // the operation out.
            return 0.0;
        };
        const double copy = at("memcpy");
        std::printf("\nframe copy of 1080p BGRA8: memcpy %.3f ms, CCopy %.3f ms\n", copy, at("CCopy"));
        std::printf("%-26s %9s %-26s %9s %8s %8s  %-28s %s\n", "operation", "ms", "peer", "peer ms", "x copy",
                    "x peer", "goal", "met");
        bool all = true;
        for (const Goal& g : Goals()) {
            const double ours = at(g.ours), peer = g.peer.empty() ? 0.0 : at(g.peer);
            // An operation that did not run is neither printed nor counted as missed. The same
            // holds for all rows when memcpy was filtered out, as there is nothing to divide by;
            // Table() then returns true.
            if (ours <= 0 || copy <= 0)
                continue;
            // With 12 ms for the operation, 0.6 ms for memcpy and 16 ms for the peer, this gives
            // 20 copies and a ratio of 0.75.
            const double copies = ours / copy, ratio = peer > 0 ? ours / peer : 0.0;
            // A bound of 0 passes by itself. A ratio bound whose peer has no median counts as
            // missed, so a filtered run under --check has to include the peers as well.
            const bool met = (g.copies <= 0 || copies <= g.copies) && (g.peerRatio <= 0 || (peer > 0 && ratio <= g.peerRatio));
            all = all && met;
            std::printf("%-26s %9.2f %-26s %9.2f %8.1f %8.2f  %-28s %s\n", g.ours.c_str(), ours, g.peer.c_str(), peer,
                        copies, ratio, g.text, met ? "yes" : "NO");
        }
        return all;
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    // --check is taken out here because the benchmark library would reject it as unrecognised. The
    // loop starts at 0 to keep the program name, which Initialize() expects first.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Limits OpenCV to one thread before its first use, so that the ratios compare single-threaded
    // work.
    cv::setNumThreads(1);
    render::UsePrivateMonitorQueue();
    // Each operation runs five times over and only the aggregates are reported, from which the
    // reporter keeps the medians. Iterations are counted and reported by wall-clock time. The loop
    // variable is a reference, so &op is the address of the element in the static vector and not
    // of a copy.
    for (const Op& op : Ops())
        benchmark::RegisterBenchmark(op.name.c_str(), Run, &op)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    // Initialize() removes the flags it knows from `args` and lowers `count` to match; what is
    // left beyond the program name is unknown and ends the program.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    PeerReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Must follow the runs, because the medians are gathered while they are reported.
    const bool met = reporter.Table();
    // Without --check a missed goal shows only in the table and the exit code stays 0.
    return check && !met ? 1 : 0;
}
