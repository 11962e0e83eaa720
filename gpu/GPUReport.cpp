/*
 * Asks the host's GL interface about each effect of a library in turn, writes one line per effect,
 * then adds the host's info text between two separator lines. A null host, a null library or a
 * host without that interface ends the report after a single line. The interface taken from the
 * host is held during the whole walk and released last.
 */
#include "gpu/GPUReport.h"

#include <vector>

#include "core/VLString.h"
#include "gpu/GLInterfaces.h"

namespace {

// A name the library or an effect did not give is left out rather than read through null.
const char* Text(const char* name) { return name ? name : ""; }

}  // namespace

template <class String>
String GPUReportHelper::GetReport(IEffectLibrary* library, IVideoHost* host) {
    String report;
    if (!host) {
        report += "Video host is empty.";
        report += "\n";
        return report;
    }
    if (!library) {
        report += "Effect library is empty.";
        report += "\n";
        return report;
    }
    void* out = nullptr;
    if (host->QueryInterface(IID_VideoHostGL, &out) != S_OK || !out) {
        report += "Video host does not support GPU.";
        report += "\n";
        return report;
    }
    IVideoHostGL* gl = static_cast<IVideoHostGL*>(out);

    report += "Testing ";
    report += Text(library->GetName());
    report += ":";
    report += "\n";
    // The library shows its end by answering null: with three effects, indexes 0 to 3 are asked
    // for and 3 stops the loop.
    for (unsigned index = 0;; ++index) {
        IVideoEffect* effect = library->CreateEffect(index);
        if (!effect)
            break;
        GPUCaps caps{};
        const bool supported = gl->TestEffect(effect, &caps) && (caps.bSupported & 1);
        report += Text(effect->GetName());
        report += " ";
        report += supported ? "supports OpenGL." : "doesn`t support OpenGL.";
        report += "\n";
        effect->Release();
    }
    report += "=================";
    report += "\n";
    // The call without a buffer gives the length; a length of 10 then makes a zeroed buffer of 11
    // bytes.
    const int length = gl->GetInfoText(7, nullptr, 0);
    if (length > 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1, 0);
        if (gl->GetInfoText(7, text.data(), length + 1) != 0) {
            text[static_cast<size_t>(length)] = 0;  // a host that fills the whole buffer still ends here
            report += text.data();
        }
    }
    report += "=================";
    report += "\n";
    gl->Release();
    return report;
}

template VLString GPUReportHelper::GetReport<VLString>(IEffectLibrary* library, IVideoHost* host);
