#include "core/Presets.h"

#include <tinyxml.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/folders/Folders.h"
#include "platform/ui/Panels.h"

namespace {

constexpr int kMaxParams = 100;
constexpr size_t kNameSize = 260;
// Preset files larger or nested deeper than these are refused as unreadable: a preset of a hundred
// parameters takes a few kilobytes and two levels.
constexpr size_t kMaxPresetFileBytes = 1 << 20;
constexpr int kMaxPresetNesting = 64;

// The maker's collections by display name. This library only ever meets its own.
struct Collection {
    const char* name;
    const char* code;
};
constexpr Collection kCollections[] = {
    {"Vorlaid Easel Works", "ewk"},
};

const char kTemplate[] = "<?xml version=\"1.0\"  standalone='no' >\n<!-- Effect's Preset File -->\n<Preset />";

// Numbers are written and read in the C form whatever the process's locale: a host running in a
// locale with a decimal comma must still read and write "0.500000".
std::string FormatDouble(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(buffer, result.ptr);
}

// As the C library's atof reads it, in the C locale: leading blanks, an optional sign, the longest
// number that follows; 0 when there is none.
double ParseDouble(const char* text) {
    if (!text)
        return 0.0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    double value = 0.0;
    auto result = std::from_chars(text, text + std::strlen(text), value);
    if (result.ec == std::errc::result_out_of_range)
        return 0.0;
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

// The length of a UTF-8 sequence starting at `p` (at most `n` bytes available), 0 when the bytes
// there are not one.
size_t Utf8Sequence(const unsigned char* p, size_t n) {
    if (p[0] < 0x80)
        return 1;
    size_t length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
    if (length == 0 || length > n)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] > 0x9F) || (p[0] == 0xF0 && p[1] < 0x90) ||
        (p[0] == 0xF4 && p[1] > 0x8F))
        return 0;  // overlong forms, surrogates, past U+10FFFF
    return length;
}

// A name as the file stores it: valid UTF-8, each byte that is not part of a character written as
// "?". The reader steps over a character by its lead byte, so a stray lead byte before the closing
// quote would make the whole file unreadable.
std::string FileName(const char* name) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    size_t n = std::strlen(name);
    for (size_t i = 0; i < n;) {
        size_t length = Utf8Sequence(p + i, n - i);
        if (length == 0) {
            out += '?';
            ++i;
        } else {
            out.append(name + i, length);
            i += length;
        }
    }
    return out;
}

// At most 259 bytes, and never part of a character: a longer text is cut before the character that
// would not fit whole.
void CopyName(char* to, const char* from) {
    std::memset(to, 0, kNameSize);
    if (!from)
        return;
    size_t n = strnlen(from, kNameSize - 1);
    auto continuation = [from](size_t i) { return (static_cast<unsigned char>(from[i]) & 0xC0) == 0x80; };
    if (from[n] != 0 && continuation(n)) {
        size_t lead = n;
        while (lead > 0 && n - lead < 4 && continuation(lead))
            --lead;
        n = lead;
    }
    std::memcpy(to, from, n);
}

bool IsTerminated(const char* name) { return std::memchr(name, 0, kNameSize) != nullptr; }

std::string HomeFolderOrRoot() {
    std::string home = platform::folders::HomeFolder();
    return home.empty() ? std::string("/") : home;
}

void ShowAlert(const char* title, const char* message) { platform::ui::RunAlert(title, message, "OK"); }

}  // namespace

bool IsWellFormedPreset(const CEffectPreset* preset) {
    return preset && preset->nParams >= 0 && preset->nParams <= kMaxParams && IsTerminated(preset->szName) &&
           IsTerminated(preset->szLibraryName) && IsTerminated(preset->szEffectName);
}

// ---------------------------------------------------------------------------------------------
// CPresetSaver

HRESULT CPresetSaver::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_FAIL;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_PresetSaver))
        return AnswerInterface(this, static_cast<IPresetSaver*>(this), out);
    return E_NOINTERFACE;
}

unsigned long CPresetSaver::AddRef() { return m_nRefCount.Increment(); }

unsigned long CPresetSaver::Release() { return ReleaseObject(m_nRefCount, this); }

void CPresetSaver::GetEffectExtension(const char* libraryName, unsigned effect, char* extension) {
    if (!extension)
        return;
    std::memset(extension, 0, 20);
    if (!libraryName) {
        std::strcpy(extension, "prs");
        return;
    }
    const char* code = "unk";
    for (const Collection& c : kCollections)
        if (std::strcmp(libraryName, c.name) == 0)
            code = c.code;
    // Only the letters a to z name an effect; an index past them gives no letter.
    if (effect < 26)
        std::snprintf(extension, 20, "fxp%s%c", code, static_cast<char>('a' + effect));
    else
        std::snprintf(extension, 20, "fxp%s", code);
}

int CPresetSaver::Save(OpaqueWindowPtr*, IEffectLibrary* library, unsigned effect, CEffectPreset* preset, char*) {
    try {
        if (!preset || !library)
            return 1;
        // A record a host filled badly is refused before anything is shown.
        if (preset->nParams < 0 || preset->nParams > kMaxParams || !IsTerminated(preset->szName))
            return 1;
        char extension[20];
        GetEffectExtension(library->GetName(), effect, extension);
        platform::ui::SavePanelOptions options;
        options.requiredFileType = extension;
        options.directory = HomeFolderOrRoot();
        options.fileName = std::string("MyPreset.") + extension;
        std::optional<std::string> path = platform::ui::RunSavePanel(options);
        if (!path)
            return 1;

        CopyName(preset->szLibraryName, library->GetName());
        std::memset(preset->szEffectName, 0, kNameSize);
        if (IVideoEffect* made = library->CreateEffect(effect)) {
            CopyName(preset->szEffectName, made->GetName());
            made->Release();
        }
        if (CPresetSerializer::Save(path->c_str(), preset))
            return 0;
        ShowAlert("Couldn't save preset", "An unexpected error occured. Your preset was unable to be saved.");
        return 1;
    } catch (...) {
        return 1;
    }
}

int CPresetSaver::Load(OpaqueWindowPtr*, IEffectLibrary* library, unsigned effect, CEffectPreset* preset, char*) {
    try {
        if (!preset)
            return 1;
        char extension[20];
        GetEffectExtension(library ? library->GetName() : nullptr, effect, extension);
        platform::ui::OpenPanelOptions options;
        options.allowedFileTypes = {extension};
        options.directory = HomeFolderOrRoot();
        options.allowsMultipleSelection = false;
        std::vector<std::string> paths = platform::ui::RunOpenPanel(options);
        if (paths.empty())
            return 1;
        if (!CPresetSerializer::Load(paths.front().c_str(), preset)) {
            ShowAlert("Couldn't load preset", "An unexpected error occured. The preset was unable to be loaded.");
            return 1;
        }
        if (!ValidatePreset(library, effect, preset)) {
            ShowAlert("Couldn't load preset", "The saved preset doesn't match the current version of the effect.");
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

bool CPresetSaver::ValidatePreset(IEffectLibrary* library, unsigned effect, CEffectPreset* preset) {
    if (!IsWellFormedPreset(preset))
        return false;
    if (!library)
        return preset->nParams > 0;
    IVideoEffect* made = library->CreateEffect(effect);
    if (!made)
        return false;
    const char* libraryName = library->GetName();
    const char* effectName = made->GetName();
    bool valid = libraryName && effectName && std::strcmp(preset->szLibraryName, libraryName) == 0 &&
                 std::strcmp(preset->szEffectName, effectName) == 0;
    for (int i = 0; valid; ++i) {
        EffectParamSetup setup;
        std::memset(&setup, 0, sizeof setup);
        if (!made->EnumParam(static_cast<unsigned>(i), &setup))
            break;
        valid = i < preset->nParams && preset->aParams[i].nType == setup.DefaultParam.nType;
    }
    made->Release();
    return valid;
}

// ---------------------------------------------------------------------------------------------
// CPresetSerializer

void CPresetSerializer::Add(TiXmlElement* presetElement, CEffectPreset* preset, IEffectData*) {
    for (int i = 0; i < preset->nParams; ++i) {
        const EffectParam& p = preset->aParams[i];
        TiXmlElement parameter("parameter");
        parameter.SetAttribute("type", p.nType);
        switch (p.nType) {
        case kParamPoint:
            parameter.SetAttribute("x", FormatDouble(p.Value.fPoint[0]).c_str());
            parameter.SetAttribute("y", FormatDouble(p.Value.fPoint[1]).c_str());
            break;
        case kParamList:
        case kParamColor: parameter.SetAttribute("value", p.Value.nValue); break;
        case kParamFloat: parameter.SetAttribute("value", FormatDouble(p.Value.fValue).c_str()); break;
        case kParamCheckBox: parameter.SetAttribute("value", p.Value.bValue ? 1 : 0); break;
        default: break;
        }
        presetElement->InsertEndChild(parameter);
    }
}

bool CPresetSerializer::Get(TiXmlElement* presetElement, CEffectPreset* preset, IEffectData*) {
    for (TiXmlElement* e = presetElement->FirstChildElement("parameter"); e; e = e->NextSiblingElement()) {
        EffectParam p;
        std::memset(&p, 0, sizeof p);
        int type = 0;
        e->Attribute("type", &type);
        p.nType = type;
        switch (type) {
        case kParamPoint:
            if (const char* x = e->Attribute("x"))
                p.Value.fPoint[0] = static_cast<float>(ParseDouble(x));
            if (const char* y = e->Attribute("y"))
                p.Value.fPoint[1] = static_cast<float>(ParseDouble(y));
            break;
        case kParamFloat:
            if (const char* v = e->Attribute("value"))
                p.Value.fValue = static_cast<float>(ParseDouble(v));
            break;
        case kParamList:
        case kParamColor: {
            int v = 0;
            if (e->Attribute("value", &v))
                p.Value.nValue = v;
            break;
        }
        case kParamCheckBox: {
            int v = 0;
            if (e->Attribute("value", &v))
                p.Value.bValue = v != 0 ? 1 : 0;
            break;
        }
        default: break;
        }
        if (preset->nParams < kMaxParams)
            preset->aParams[preset->nParams++] = p;
    }
    return true;
}

// Writes a new file and renames it over the old one once every byte and the close succeeded, so a
// failed or killed save never destroys the preset that was there.
bool CPresetSerializer::Save(const char* path, CEffectPreset* preset) try {
    if (!path || !*path || !preset || !IsWellFormedPreset(preset))
        return false;
    TiXmlDocument document;
    document.Parse(kTemplate);
    TiXmlElement* root = document.FirstChildElement("Preset");
    if (!root)
        return false;
    root->SetAttribute("Name", FileName(preset->szName).c_str());
    root->SetAttribute("LibraryName", FileName(preset->szLibraryName).c_str());
    root->SetAttribute("EffectName", FileName(preset->szEffectName).c_str());
    Add(root, preset, nullptr);

    // The bytes the XML library's own file writer lays out, gathered in memory first so the file
    // can be replaced whole.
    char* bytes = nullptr;
    size_t size = 0;
    FILE* memory = ::open_memstream(&bytes, &size);
    if (!memory)
        return false;
    const bool printed = document.SaveFile(memory);
    const bool closed = std::fclose(memory) == 0;
    std::string text(bytes ? bytes : "", bytes ? size : 0);
    std::free(bytes);
    if (!printed || !closed)
        return false;
    const std::string target(path);
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    // A preset saved over another keeps that file's mode; a new one gets 0666 less the umask.
    return platform::files::ReplaceFile(folder, target, text, platform::files::FileMode{}, ".preset.");
} catch (...) {
    return false;  // out of memory: the old file stays
}

bool CPresetSerializer::Load(const char* path, CEffectPreset* preset) try {
    if (!path || !preset)
        return false;
    // Read as the XML library's own file loader does (line ends made "\n"), into a buffer padded
    // with zeros: its entity reader looks a few bytes past where a text may end.
    std::string text;
    if (platform::files::ReadRegularFile(path, kMaxPresetFileBytes, &text) != platform::files::ReadState::Read)
        return false;
    // The XML reader recurses once per level of elements.
    if (!platform::files::XmlDepthAtMost(text.data(), text.size(), kMaxPresetNesting))
        return false;
    std::vector<char> buffer;
    buffer.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            buffer.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            buffer.push_back(text[i]);
        }
    }
    buffer.resize(buffer.size() + 8, 0);
    TiXmlDocument document;
    document.Parse(buffer.data(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error())
        return false;
    TiXmlElement* root = document.FirstChildElement("Preset");
    if (!root)
        return false;
    preset->nParams = 0;
    CopyName(preset->szName, root->Attribute("Name"));
    CopyName(preset->szLibraryName, root->Attribute("LibraryName"));
    CopyName(preset->szEffectName, root->Attribute("EffectName"));
    Get(root, preset, nullptr);
    return preset->nParams != 0;
} catch (...) {
    return false;  // out of memory: as unreadable
}
