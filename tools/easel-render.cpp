// easel-render: the command line over the reference host. Lists and describes the effects of a
// bundle and renders pictures through them, on the processor or on the GPU, as a host would.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/VideoHost.h"
#include "tools/RenderSupport.h"

namespace {

// Shared by the name search, the listing and the sheet, so raising it widens all three.
constexpr unsigned kEffectSlots = 12;

constexpr const char kUsage[] =
                 "usage: easel-render [--bundle DIR] --list\n"
                 "       easel-render [--bundle DIR] --describe EFFECT\n"
                 "       easel-render [--bundle DIR] --effect EFFECT [--gpu] [--format bgra8|argb8|bgra32f|argb32f]\n"
                 "                    [--preset NAME|INDEX] [--param INDEX=VALUE]... [--fields] [--frame-seed N]\n"
                 "                    [--repeat N] INPUT.png OUTPUT.png\n"
                 "       easel-render [--bundle DIR] --sheet INPUT.png OUTPUT.png\n";

// Bad usage: one line that says why.
int Usage(const char* reason) {
    std::fprintf(stderr, "easel-render: %s\n", reason);
    return 2;
}

// Exit status 1 means that the work failed. Usage's 2 covers a request that cannot be met as
// given, which includes an unknown effect or preset and an unreadable input picture.
int Failure(const std::string& reason) {
    std::fprintf(stderr, "easel-render: %s\n", reason.c_str());
    return 1;
}

const char* KindName(int kind) {
    switch (kind) {
    case kParamPoint: return "point";
    case kParamList: return "list";
    case kParamFloat: return "slider";
    case kParamColor: return "colour";
    case kParamCheckBox: return "check box";
    case kParamGroupRow: return "group";
    default: return "unknown";
    }
}

// Every index from 0 to 11 is tried, so the tool works with whichever effects the bundle has.
struct Effects {
    // Holds one reference, given back by the destructor; null is allowed, so an early return
    // before or after the assignment is fine.
    IEffectLibrary* library = nullptr;
    ~Effects() {
        if (library)
            library->Release();
    }
};

// The caller owns the returned effect and must Release it. *index has a meaning only when the
// result is not null.
IVideoEffect* FindEffect(IEffectLibrary* library, const std::string& name, unsigned* index) {
    char* end = nullptr;
    long n = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && end && *end == 0) {
        // A number outside the slots ends the search here instead of being tried as a name, so
        // "12" finds nothing.
        if (n < 0 || n >= static_cast<long>(kEffectSlots))
            return nullptr;
        *index = static_cast<unsigned>(n);
        return library->CreateEffect(*index);
    }
    for (unsigned i = 0; i < kEffectSlots; ++i) {
        IVideoEffect* effect = library->CreateEffect(i);
        // An empty slot is skipped and does not end the search, because the indexes may have gaps.
        if (!effect)
            continue;
        const char* effectName = effect->GetName();
        if (effectName && name == effectName) {
            *index = i;
            return effect;
        }
        // Each candidate is a real object created just to read its name, so the ones that do not
        // match are released at once.
        effect->Release();
    }
    return nullptr;
}

void Describe(IVideoEffect* effect, unsigned index) {
    std::printf("%u: %s\n", index, effect->GetName());
    std::printf("parameters:\n");
    void* tipOut = nullptr;
    IParamToolTip* tips = nullptr;
    // Tool tips are an optional interface. Without it tips stays null and the rest of the
    // description prints as usual; with it there is a reference to release after the loop.
    if (effect->QueryInterface(IID_ParamToolTip, &tipOut) == S_OK)
        tips = static_cast<IParamToolTip*>(tipOut);
    for (unsigned i = 0;; ++i) {
        EffectParamSetup s;
        // Cleared for each parameter, so nothing from the previous one shows through in fields
        // that the effect leaves unset.
        std::memset(&s, 0, sizeof s);
        if (!effect->EnumParam(i, &s))
            break;
        int kind = s.DefaultParam.nType;
        // The name is padded to 24 characters and cut at 40, and the precision also stops printf
        // from reading further.
        std::printf("  %2u %-24.40s %-9s", i, s.szParamName, KindName(kind));
        switch (kind) {
        case kParamFloat:
            std::printf(" default %.4f shown %g..%g", s.DefaultParam.Value.fValue, s.u.slider.fMin, s.u.slider.fMax);
            break;
        case kParamList:
            std::printf(" default %d items", s.DefaultParam.Value.nValue);
            // Long lists are cut after ten names; the item count printed just before still tells
            // the full number.
            for (int k = 0; k < s.u.list.nItems && k < 10; ++k)
                std::printf(" \"%.20s\"", s.u.list.szItems[k]);
            break;
        // Prints the colour as the word itself without its top byte, so blue comes first, not red.
        // That is the numeric form --param takes, unlike its #RRGGBB form.
        case kParamColor: std::printf(" default 0x%06X", s.DefaultParam.Value.dwColor & 0xFFFFFF); break;
        case kParamCheckBox: std::printf(" default %d", s.DefaultParam.Value.bValue); break;
        case kParamGroupRow: std::printf(" %s", s.u.group.bGroupEnd ? "end" : "begin"); break;
        default: break;
        }
        std::printf(" at %d,%d %dx%d\n", s.nCtrlX, s.nCtrlY, s.nCtrlWidth, s.nCtrlHeight);
        if (tips) {
            const char* tip = tips->EnumToolTip(i);
            if (tip)
                std::printf("       tip: %s\n", tip);
        }
    }
    if (tips)
        tips->Release();
    std::printf("presets:\n");
    for (unsigned p = 0;; ++p) {
        const char* name = effect->EnumPreset(p);
        if (!name)
            break;
        std::printf("  %2u %s\n", p, name);
    }
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy because sorting would disturb the caller's order. An even count averages the middle
// two: 1, 2, 4, 10 gives 3. There must be at least one value, which --repeat guarantees by
// refusing less than 1.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// main compares several of these defaults with the parsed values to tell whether a render option
// was given, so a default changed here has to be changed in that test too.
struct Options {
    std::string bundle;
    bool list = false;
    std::string describe;
    std::string effect;
    bool sheet = false;
    bool gpu = false;
    PixelFormat format = kPixelFormatBGRA8;
    std::string preset;
    std::vector<std::string> params;
    bool fields = false;
    int frameSeed = 0;
    int repeat = 1;
    std::vector<std::string> files;
};

// One render of `picture` on either path; its result in *out and its time in *ms.
bool RenderOnce(IVideoEffect* effect, host::VideoHost& videoHost, render::GPURenderer* gpu,
                const render::Picture& picture, PixelFormat format, RenderInfo info, render::Picture* out,
                double* ms) {
    // Both frames are built before the clock starts, so converting the picture is not timed. On
    // the GPU path the time does include uploading and reading back, as GPURenderer::Render does
    // both.
    render::HostFrame source = render::HostFrame::From(picture, format);
    render::HostFrame destination(picture.width, picture.height, format);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = gpu ? gpu->Render(effect, source, destination, info)
                        : render::RenderProcessor(effect, videoHost, source, destination, info);
    *ms = Milliseconds(std::chrono::steady_clock::now() - start);
    // *out keeps its former content after a failure. The record comes in by value, so changes an
    // effect makes to it do not carry over into the next repeat.
    if (ok)
        *out = destination.ToPicture();
    return ok;
}

int RenderEffect(IEffectLibrary* library, const Options& o) {
    unsigned index = 0;
    IVideoEffect* effect = FindEffect(library, o.effect, &index);
    if (!effect)
        return Usage(("no effect " + o.effect + " in this bundle").c_str());
    // Releases the effect on every return below. It is declared before the video host and the
    // renderer, so both are destroyed while the effect still exists.
    struct Releaser {
        IVideoEffect* e;
        ~Releaser() { e->Release(); }
    } releaser{effect};

    std::string error;
    render::Picture picture;
    if (!render::ReadPng(o.files[0], &picture, &error))
        return Usage(("cannot read the input: " + error).c_str());
    host::VideoHost videoHost;
    // Defaults, then the preset, then single parameters: each step overrides the one before, so
    // --param can adjust a preset. A parameter given twice ends with the later value.
    videoHost.LoadDefaults(effect);
    if (!o.preset.empty() && !render::LoadPresetByName(effect, videoHost, o.preset))
        return Usage(("the effect has no preset " + o.preset).c_str());
    for (const std::string& p : o.params)
        if (!render::SetParamFromText(effect, videoHost, p, &error))
            return Usage(error.c_str());

    // Declared after videoHost and so destroyed first, which its destructor needs in order to
    // unlink from it.
    render::GPURenderer renderer;
    if (o.gpu) {
        // Has to come before Init creates the context. The result is ignored because a refusal
        // costs time, not correctness.
        render::UsePrivateMonitorQueue();
        if (!renderer.Init(videoHost, &error))
            return Failure("no OpenGL context: " + error);
        if (!renderer.Supported(effect, &error))
            return Failure(std::string(effect->GetName()) + " cannot render on the GPU here: " + error);
    }
    const RenderInfo info = render::MakeRenderInfo(o.fields, o.frameSeed);
    std::vector<double> times;
    render::Picture result;
    // The first failure ends the run with nothing written. Otherwise the last repeat's picture is
    // the one saved, while the time reported is the median of them all.
    for (int i = 0; i < o.repeat; ++i) {
        double ms = 0;
        if (!RenderOnce(effect, videoHost, o.gpu ? &renderer : nullptr, picture, o.format, info, &result, &ms))
            return Failure(std::string(effect->GetName()) + " failed to render on the " + (o.gpu ? "GPU" : "processor"));
        times.push_back(ms);
    }
    if (!render::WritePng(o.files[1], result, &error))
        return Failure("cannot write the output: " + error);
    // The temporary string built for the median note lives until printf returns, so taking its
    // c_str here is valid.
    std::printf("%s on the %s (%s, %d x %d): %.1f ms%s -> %s\n", effect->GetName(), o.gpu ? "GPU" : "processor",
                render::NameOfFormat(o.format), picture.width, picture.height, Median(times),
                o.repeat > 1 ? (" (median of " + std::to_string(o.repeat) + ")").c_str() : "", o.files[1].c_str());
    return 0;
}

// Every effect on both paths, one labelled cell each after the original.
int RenderSheet(IEffectLibrary* library, const Options& o) {
    std::string error;
    render::Picture picture;
    if (!render::ReadPng(o.files[0], &picture, &error))
        return Usage(("cannot read the input: " + error).c_str());
    host::VideoHost videoHost;
    render::UsePrivateMonitorQueue();
    render::GPURenderer renderer;
    std::string gpuError;
    // A missing context does not end the run: the processor cells are still worth having, and each
    // GPU cell is then marked as failed.
    const bool haveGPU = renderer.Init(videoHost, &gpuError);
    if (!haveGPU)
        std::fprintf(stderr, "easel-render: no OpenGL context, GPU renders fail: %s\n", gpuError.c_str());

    std::vector<render::SheetCell> cells;
    cells.push_back({"Original", picture});
    bool failed = false;
    const RenderInfo info = render::MakeRenderInfo(false, 0);
    for (unsigned i = 0; i < kEffectSlots; ++i) {
        IVideoEffect* effect = library->CreateEffect(i);
        if (!effect)
            continue;
        const std::string name = effect->GetName();
        for (bool gpu : {false, true}) {
            const char* path = gpu ? "GPU" : "processor";
            // Reloaded for each path, so both renders of an effect start from its own defaults and
            // not from values set for an earlier one.
            videoHost.LoadDefaults(effect);
            render::Picture out;
            double ms = 0;
            // Short-circuits from left to right, so a renderer that failed to initialise is never
            // asked whether it supports the effect.
            bool ok = !gpu || (haveGPU && renderer.Supported(effect, &error));
            if (ok)
                ok = RenderOnce(effect, videoHost, gpu ? &renderer : nullptr, picture, kPixelFormatBGRA8, info, &out, &ms);
            if (ok)
                std::printf("%-16s %-9s %8.1f ms\n", name.c_str(), path, ms);
            else
                std::printf("%-16s %-9s   failed\n", name.c_str(), path);
            failed = failed || !ok;
            // An empty picture is the signal by which ComposeSheet draws the failure box, so the
            // cell keeps its place in the grid.
            cells.push_back({name + " (" + path + ")", ok ? out : render::Picture()});
        }
        effect->Release();
    }
    const render::Picture sheet = render::ComposeSheet(cells, 3, 300);
    if (!render::WritePng(o.files[1], sheet, &error))
        return Failure("cannot write the sheet: " + error);
    std::printf("contact sheet: %s\n", o.files[1].c_str());
    // The sheet is written even when some renders failed; the exit status is what tells a script
    // about them.
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i forward, so the loop does not see the value again as an argument. It takes the
        // next word whatever it looks like, which is what lets --frame-seed accept -5.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](int* out, int least) {
            const char* v = value();
            char* end = nullptr;
            const long n = v ? std::strtol(v, &end, 10) : 0;
            // The order matters: v is tested before anything is read through v or end. An empty
            // word, trailing text and values out of range are all refused, and *out then stays
            // unchanged.
            if (!v || !*v || *end || n < least || n > 1000000000)
                return false;
            *out = static_cast<int>(n);
            return true;
        };
        const char* v = nullptr;
        if (a == "--bundle") {
            if (!(v = value()))
                return Usage("--bundle needs a folder");
            o.bundle = v;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--describe") {
            if (!(v = value()))
                return Usage("--describe needs an effect");
            o.describe = v;
        } else if (a == "--effect") {
            if (!(v = value()))
                return Usage("--effect needs an effect");
            o.effect = v;
        } else if (a == "--sheet") {
            o.sheet = true;
        } else if (a == "--gpu") {
            o.gpu = true;
        } else if (a == "--format") {
            if (!(v = value()) || !render::FormatByName(v, &o.format))
                return Usage("--format takes bgra8, argb8, bgra32f or argb32f");
        } else if (a == "--preset") {
            if (!(v = value()))
                return Usage("--preset needs a name or an index");
            o.preset = v;
        } else if (a == "--param") {
            if (!(v = value()))
                return Usage("--param needs INDEX=VALUE");
            o.params.push_back(v);
        } else if (a == "--fields") {
            o.fields = true;
        } else if (a == "--frame-seed") {
            // The limit is symmetrical around what an int can hold negated, while the upper bound
            // is the general one of 1000000000 in number.
            if (!number(&o.frameSeed, -2147483647))
                return Usage("--frame-seed needs a number");
        } else if (a == "--repeat") {
            if (!number(&o.repeat, 1))
                return Usage("--repeat needs a count of at least 1");
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(("unknown argument " + a).c_str());
        } else {
            o.files.push_back(a);
        }
    }
    // Counts the commands so that both none and several are refused. An empty effect name counts
    // as not given, since the strings themselves serve as flags.
    const int commands = int(o.list) + int(!o.describe.empty()) + int(!o.effect.empty()) + int(o.sheet);
    if (commands != 1)
        return Usage("say one of --list, --describe EFFECT, --effect EFFECT or --sheet");
    const bool renders = !o.effect.empty() || o.sheet;
    if (renders && o.files.size() != 2)
        return Usage("a render needs INPUT.png and OUTPUT.png");
    if (!renders && !o.files.empty())
        return Usage(("unexpected argument " + o.files[0]).c_str());
    // Options are recognised by differing from their defaults, so --list --repeat 1 is accepted
    // and --list --repeat 2 is not. The sheet refuses them as well, because it renders with fixed
    // settings.
    const bool renderOptions = o.gpu || o.format != kPixelFormatBGRA8 || !o.preset.empty() || !o.params.empty() ||
                               o.fields || o.frameSeed != 0 || o.repeat != 1;
    if (renderOptions && o.effect.empty())
        return Usage("render options go with --effect");

    if (o.bundle.empty())
        o.bundle = host::DefaultBundleFolder();
    host::LoadedBundle loaded;
    if (!loaded.Load(o.bundle))
        return Failure("cannot load " + o.bundle + ": " + loaded.Error());
    // Declared after loaded, so the library object is released before the bundle that supplied it
    // goes away.
    Effects effects;
    effects.library = loaded.GetEffectsLibrary();
    if (!effects.library)
        return Failure("the bundle gave no library object");

    if (o.list) {
        std::printf("%s\n", effects.library->GetName());
        int count = 0;
        for (unsigned i = 0; i < kEffectSlots; ++i) {
            IVideoEffect* effect = effects.library->CreateEffect(i);
            if (!effect)
                continue;
            // Prints the slot and not a running count, so the number can be given to --effect or
            // --describe even when slots are empty.
            std::printf("%2u %s\n", i, effect->GetName());
            effect->Release();
            ++count;
        }
        std::printf("%d effect%s\n", count, count == 1 ? "" : "s");
        return 0;
    }
    if (o.sheet)
        return RenderSheet(effects.library, o);
    if (!o.effect.empty())
        return RenderEffect(effects.library, o);

    // The command count has left --describe as the one remaining case, so its name is known to be
    // non-empty.
    unsigned index = 0;
    IVideoEffect* effect = FindEffect(effects.library, o.describe, &index);
    if (!effect)
        return Usage(("no effect " + o.describe + " in this bundle").c_str());
    Describe(effect, index);
    effect->Release();
    return 0;
}
