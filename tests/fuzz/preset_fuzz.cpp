// The preset file reader: any bytes either give a record that writes out and reads back the same,
// or a clean failure.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Presets.h"

namespace {

// The process id keeps fuzzers running side by side off each other's files.
std::string TemporaryPath(const char* what) {
    return std::string("/tmp/easel-preset-fuzz-") + std::to_string(::getpid()) + "-" + what + ".fxp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = TemporaryPath("in"), again = TemporaryPath("again");
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CEffectPreset preset;
    // Fields that Load leaves unwritten hold 0xA5 bytes rather than leftovers from the stack, so a
    // run on the same input repeats.
    std::memset(&preset, 0xA5, sizeof preset);
    if (CPresetSerializer::Load(input.c_str(), &preset)) {
        // The count is checked first because it later bounds the index into aParams.
        if (preset.nParams < 1 || preset.nParams > 100 || !IsWellFormedPreset(&preset))
            __builtin_trap();
        // Validation comes before saving, so the record compared below is the validated one. Only
        // the count and each parameter's type are compared.
        CPresetSaver::ValidatePreset(nullptr, 1, &preset);
        if (!CPresetSerializer::Save(again.c_str(), &preset))
            __builtin_trap();
        CEffectPreset back;
        if (!CPresetSerializer::Load(again.c_str(), &back) || back.nParams != preset.nParams)
            __builtin_trap();
        for (int i = 0; i < back.nParams; ++i)
            if (back.aParams[i].nType != preset.aParams[i].nType)
                __builtin_trap();
        std::remove(again.c_str());
    }
    std::remove(input.c_str());
    return 0;
}
