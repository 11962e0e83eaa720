// easel-render: the command line over the reference host. Lists and describes the effects of a
// bundle, as a host would see them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/VideoHost.h"

namespace {

int Usage(const char* reason) {
    std::fprintf(stderr, "easel-render: %s\n", reason);
    std::fprintf(stderr,
                 "usage: easel-render [--bundle DIR] --list\n"
                 "       easel-render [--bundle DIR] --describe EFFECT\n");
    return 2;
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
    IEffectLibrary* library = nullptr;
    ~Effects() {
        if (library)
            library->Release();
    }
};

IVideoEffect* FindEffect(IEffectLibrary* library, const std::string& name, unsigned* index) {
    char* end = nullptr;
    long n = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && end && *end == 0) {
        if (n < 0 || n > 11)
            return nullptr;
        *index = static_cast<unsigned>(n);
        return library->CreateEffect(*index);
    }
    for (unsigned i = 0; i < 12; ++i) {
        IVideoEffect* effect = library->CreateEffect(i);
        if (!effect)
            continue;
        const char* effectName = effect->GetName();
        if (effectName && name == effectName) {
            *index = i;
            return effect;
        }
        effect->Release();
    }
    return nullptr;
}

void Describe(IVideoEffect* effect, unsigned index) {
    std::printf("%u: %s\n", index, effect->GetName());
    std::printf("parameters:\n");
    void* tipOut = nullptr;
    IParamToolTip* tips = nullptr;
    if (effect->QueryInterface(IID_ParamToolTip, &tipOut) == S_OK)
        tips = static_cast<IParamToolTip*>(tipOut);
    for (unsigned i = 0;; ++i) {
        EffectParamSetup s;
        std::memset(&s, 0, sizeof s);
        if (!effect->EnumParam(i, &s))
            break;
        int kind = s.DefaultParam.nType;
        std::printf("  %2u %-24.40s %-9s", i, s.szParamName, KindName(kind));
        switch (kind) {
        case kParamFloat:
            std::printf(" default %.4f shown %g..%g", s.DefaultParam.Value.fValue, s.u.slider.fMin, s.u.slider.fMax);
            break;
        case kParamList:
            std::printf(" default %d items", s.DefaultParam.Value.nValue);
            for (int k = 0; k < s.u.list.nItems && k < 10; ++k)
                std::printf(" \"%.20s\"", s.u.list.szItems[k]);
            break;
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

}  // namespace

int main(int argc, char** argv) {
    std::string bundle;
    std::string describe;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--bundle") {
            const char* v = value("DIR");
            if (!v)
                return Usage("--bundle needs a folder");
            bundle = v;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--describe") {
            const char* v = value("EFFECT");
            if (!v)
                return Usage("--describe needs an effect");
            describe = v;
        } else {
            return Usage(("unknown argument " + a).c_str());
        }
    }
    if (list == !describe.empty())
        return Usage("say --list or --describe EFFECT");

    if (bundle.empty())
        bundle = host::DefaultBundleFolder();
    host::LoadedBundle loaded;
    if (!loaded.Load(bundle)) {
        std::fprintf(stderr, "easel-render: cannot load %s: %s\n", bundle.c_str(), loaded.Error().c_str());
        return 1;
    }
    Effects effects;
    effects.library = loaded.GetEffectsLibrary();
    if (!effects.library) {
        std::fprintf(stderr, "easel-render: the bundle gave no library object\n");
        return 1;
    }

    if (list) {
        std::printf("%s\n", effects.library->GetName());
        int count = 0;
        for (unsigned i = 0; i < 12; ++i) {
            IVideoEffect* effect = effects.library->CreateEffect(i);
            if (!effect)
                continue;
            std::printf("%2u %s\n", i, effect->GetName());
            effect->Release();
            ++count;
        }
        std::printf("%d effect%s\n", count, count == 1 ? "" : "s");
        return 0;
    }

    unsigned index = 0;
    IVideoEffect* effect = FindEffect(effects.library, describe, &index);
    if (!effect) {
        std::fprintf(stderr, "easel-render: no effect %s in this bundle\n", describe.c_str());
        return 2;
    }
    Describe(effect, index);
    effect->Release();
    return 0;
}
