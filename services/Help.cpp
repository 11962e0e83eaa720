/*
 * Turns a help topic number into an address and opens it. OpenHelp asks HelpAddress, which takes
 * the host's help location and builds either a web address with query keys or the file URI of a
 * page found through a property-list map in the bundle's resources. A location beginning with
 * "http" goes to the web branch, everything else to the local one. A step that fails gives no
 * address, and OpenHelp then opens nothing. Local paths are checked as text first and again once
 * links are resolved.
 */
#include "services/Help.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/bundle/Bundle.h"
#include "platform/launch/Launch.h"
#include "platform/plist/PropertyList.h"
#include "services/ProductServices.h"

namespace help {

namespace {

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

bool ContainsIgnoringCase(const std::string& text, const char* part) {
    const size_t n = std::char_traits<char>::length(part);
    for (size_t i = 0; i + n <= text.size(); ++i) {
        if (strncasecmp(text.c_str() + i, part, n) == 0)
            return true;
    }
    return false;
}

// A relative path that stays where it starts: not absolute, no ".." component.
bool StaysInside(const std::string& path) {
    // Looks at the text only: "a/..b" passes since the component is not exactly "..", and links
    // are left to RealPathInside.
    if (!path.empty() && path[0] == '/')
        return false;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "..")
            return false;
    }
    return true;
}

// The real path of `path` when it exists and lies inside the real folder `root`; empty otherwise.
std::string RealPathInside(const std::string& path, const std::string& root) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::string();
    const std::string real(resolved);
    // The slash test keeps a sibling out: with root "/a/res", "/a/res2/x" shares the prefix but
    // has '2' where '/' must stand. The size test rejects the root itself.
    if (real.size() <= root.size() || real.compare(0, root.size(), root) != 0 || real[root.size()] != '/')
        return std::string();
    return real;
}

}  // namespace

// Works on bytes taken as unsigned, so both hex indexes stay within 0 to 15: 0xC3 becomes "%C3". A
// '%' is encoded as well, so the text must not be encoded beforehand.
std::string PercentEncode(const std::string& text, bool keepSlash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> WebHelpAddress(const std::string& location, const std::string& helpName, unsigned topic) {
    if (!StartsWithIgnoringCase(location, "http://") && !StartsWithIgnoringCase(location, "https://"))
        return std::nullopt;
    std::string url = location;
    // Gives every later key a query to join with "&". For a location without a query, name "My
    // Help" and topic 5, the result ends in
    // "?dummy=0&collection=My%20Help&platform=Mac&nle=FinalCut&language=En&id=5".
    if (url.find('?') == std::string::npos)
        url += "?dummy=0";
    if (!helpName.empty() && !ContainsIgnoringCase(url, "collection="))
        url += "&collection=" + PercentEncode(helpName, false);
    if (!ContainsIgnoringCase(url, "platform="))
        url += "&platform=Mac";
    if (!ContainsIgnoringCase(url, "nle="))
        url += "&nle=FinalCut";
    if (!ContainsIgnoringCase(url, "language="))
        url += "&language=En";
    url += "&id=" + std::to_string(topic);
    return url;
}

std::optional<std::string> LocalHelpAddress(CFBundleRef bundle, const std::string& location, unsigned topic) {
    if (!bundle || !StaysInside(location))
        return std::nullopt;
    char resolved[PATH_MAX];
    if (!::realpath(bundle->ResourcesFolder().c_str(), resolved))
        return std::nullopt;
    const std::string resources(resolved);
    const std::string mapPath = bundle->ResourcePath("ContextMap", "xml", location.c_str());
    if (mapPath.empty() || RealPathInside(mapPath, resources).empty())
        return std::nullopt;

    std::ifstream in(mapPath, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<platform::plist::Dictionary> map = platform::plist::Dictionary::Parse(data.data(), data.size());
    if (!map)
        return std::nullopt;
    // Keys are signed decimals: topic 4294967295 is looked up as "-1".
    const std::string key = std::to_string(static_cast<int>(topic));
    if (!map->Contains(key.c_str()))
        return std::nullopt;
    std::string page;
    // An entry that is present but gives no string falls back to index.html, while an empty string
    // gives no page at all.
    if (!map->GetString(key.c_str(), &page))
        page = "index.html";
    if (page.empty() || !StaysInside(page))
        return std::nullopt;
    const std::string folder = mapPath.substr(0, mapPath.rfind('/'));
    const std::string real = RealPathInside(folder + "/" + page, resources);
    if (real.empty())
        return std::nullopt;
    return "file://" + PercentEncode(real, true);
}

std::optional<std::string> HelpAddress(CProductServices& services, unsigned topic) {
    std::string location;
    {
        // The host can replace its information from another thread, so the text is copied before
        // the lock is released.
        CCritSectLock lock(services.GetLock());
        const char* text = services.HostInformation().m_HelpFile.ConstData();
        location = text ? text : "";
    }
    if (StartsWithIgnoringCase(location, "http"))
        return WebHelpAddress(location, services.GetWebHelpName(), topic);
    return LocalHelpAddress(services.GetResourceBundle(), location, topic);
}

}  // namespace help

void HelpGotoPage(const std::string& page) { platform::OpenURL(page); }

void CProductServices::OpenHelp(OpaqueWindowPtr*, unsigned topic, bool) {
    const std::optional<std::string> address = help::HelpAddress(*this, topic);
    if (!address)
        return;
    // LocalHelpAddress writes this prefix itself in lower case, so an exact comparison at position
    // 0 is enough.
    if (address->rfind("file://", 0) == 0)
        HelpGotoPage(*address);
    else
        platform::OpenURL(*address);
}
