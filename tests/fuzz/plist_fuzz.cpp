// The preference files' reader: any bytes, XML or binary, either give a dictionary whose text values
// read back and write out again, or nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/plist/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto dictionary = platform::plist::Dictionary::Parse(data, size);
    if (!dictionary)
        return 0;
    std::string value;
    dictionary->GetString("Forced CPU", &value);
    dictionary->SetString("Knobs Drag Vertical", "yes");
    std::string xml = dictionary->ToXML();
    auto again = platform::plist::Dictionary::Parse(xml.data(), xml.size());
    if (!again || !again->GetString("Knobs Drag Vertical", &value) || value != "yes")
        __builtin_trap();  // what we wrote must read back
    return 0;
}
