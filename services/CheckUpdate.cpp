/*
 * Fetches an XML description of a product's updates, picks the fixes and features newer than the
 * installed build that apply to the running host, and leaves a flag, a message and a download
 * address behind. The server settings must be given before ReadDataFromInternet, which clears the
 * earlier results, downloads the description and passes the body to ProcessXML. Failures are
 * reported through the message alone, since no method here returns an error. Fixed texts go
 * through the translator, with the English default as fallback.
 */
#include "services/CheckUpdate.h"

#include <strings.h>
#include <tinyxml.h>

#include <cstring>

#include "core/MultiLingual.h"
#include "platform/net/Net.h"
#include "services/ProductServices.h"

namespace {

// Product titles of the maker's products and the names of their update descriptions; the first
// pattern found in the title (any case) wins.
const struct {
    const char* pattern;
    const char* urlName;
} kUpdateNames[] = {
    {"easel works", "easelworks"},
};

const char* Attribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? value : "";
}

}  // namespace

// A title such as "Easel Works 3" gives "easelworks". Null means no row matched, which
// ReadDataFromInternet accepts and turns into its message about missing data.
const char* CProductServices::GetProductUrlName() {
    const char* title = GetProductName();
    for (const auto& row : kUpdateNames)
        if (strcasestr(title, row.pattern))
            return row.urlName;
    return nullptr;
}

CCheckUpdate::CCheckUpdate(TranslationHelper* translator) : m_translator(translator) {}

CCheckUpdate::~CCheckUpdate() = default;

void CCheckUpdate::SetServer(const std::string& site, const std::string& caFile, const std::atomic<bool>* abort) {
    m_site = site;
    // The request address adds its own slash after the site, so a site ending in "//" loses both
    // here.
    while (!m_site.empty() && m_site.back() == '/')
        m_site.pop_back();
    m_caFile = caFile;
    // Only the pointer is kept, so the flag must outlive every request made with it.
    m_abort = abort;
}

std::string CCheckUpdate::Text(int type, const char* key, const char* defaultText) const {
    if (!m_translator)
        return defaultText;
    const char* text = m_translator->TranslateCommon(static_cast<EffectLangItemType>(type), key, defaultText, nullptr);
    return text ? text : defaultText;
}

void CCheckUpdate::ReadDataFromInternet(const char* urlName, const char* hostName, int installedBuild) {
    m_bUpdateAvailable = false;
    m_downloadAddress.clear();
    // Set before the request so that the early return on a failed transport already leaves the
    // right message.
    m_message = Text(8, "CantConnect", "Can't connect to the server. Please check your internet connection.");
    // Without an update name there is no description to ask for.
    if (!urlName || !*urlName) {
        m_message = Text(8, "CantGetData", "Can't get data about new updates from the server.");
        return;
    }
    platform::net::Request request;
    request.url = m_site + "/downloads/Mac/" + urlName + ".xml";
    request.totalTimeoutMs = 10000;
    request.caFile = m_caFile;
    request.abort = m_abort;
    const platform::net::Response response = platform::net::Get(request);
    if (!response.transportOk)
        return;
    // An error page is an answer, but not a description.
    if (!response.Success()) {
        m_message = Text(8, "CantGetData", "Can't get data about new updates from the server.");
        return;
    }
    ProcessXML(response.body.data(), response.body.size(), urlName, hostName, installedBuild);
}

// Sets the flag but never clears it, so a caller has to start from cleared results, as
// ReadDataFromInternet does.
void CCheckUpdate::ProcessXML(const char* data, size_t size, const char*, const char* hostName, int installedBuild) {
    const std::string cantGetData = Text(8, "CantGetData", "Can't get data about new updates from the server.");
    if (!data) {
        m_message = cantGetData;
        return;
    }
    // The parser reads up to a NUL byte: it gets a terminated copy.
    const std::string text(data, size);
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* version = document.FirstChildElement("Version");
    if (!version) {
        m_message = cantGetData;
        return;
    }
    const VLString host(hostName ? hostName : "");
    std::string latestVersion, latestDate, fixes, features;
    int largest = 0;
    if (const TiXmlElement* download = version->FirstChildElement("Download")) {
        const std::string path = Attribute(download, "Path");
        // An address that is not https is dropped, yet the items are still read, so an update can
        // be announced with an empty address.
        m_downloadAddress = platform::net::IsHttpsUrl(path) ? path : std::string();
        if (const TiXmlElement* build = version->FirstChildElement("Build")) {
            latestVersion = Attribute(build, "Version");
            for (const char* kind : {"Fix", "Feature"}) {
                const bool fix = kind[1] == 'i';
                for (const TiXmlElement* item = build->FirstChildElement(kind); item;
                     item = item->NextSiblingElement(kind)) {
                    // The leading number, 0 when there is none or it does not fit 32 bits.
                    const int date = VLString(Attribute(item, "Date")).GetLong(0);
                    // With build 110 installed, items dated 100 and 110 are skipped and 120 goes
                    // on. An item without a number counts as 0 and is skipped too, for any
                    // installed build from 0 up.
                    if (date <= installedBuild)
                        continue;
                    if (date > largest) {
                        largest = date;
                        latestDate = Attribute(item, "Date");
                    }
                    if (!CompareNLENames(host, VLString(Attribute(item, "NLE"))))
                        continue;
                    m_bUpdateAvailable = true;
                    (fix ? fixes : features) += std::string(fix ? "\x0A\x20\xEF\x20" : "\n -") + Attribute(item, "String");
                }
            }
        }
    }
    // Also reached when the Download or Build element is absent, as no item is looked at then.
    if (!m_bUpdateAvailable) {
        m_message = Text(8, "MostCurrentVersion", "You have the most current version.");
        return;
    }
    m_message = Text(8, "LatestVersion", "Latest available version") + " " + latestVersion + " " +
                Text(10, "Build", "Build") + " " + latestDate + ".";
    if (!fixes.empty())
        m_message += "\n\n\n" + Text(8, "ListOfBugs", "List of bugs that are fixed:") + "\n" + fixes;
    if (!features.empty())
        m_message += "\n\n\n" + Text(8, "ListOfFeatures", "List of features that are added:") + "\n" + features;
    m_message += "\n\n\n" + Text(8, "Note", "Note that the NLE must be closed for the install to take place.");
}

bool CCheckUpdate::CompareNLENames(const VLString& hostName, const VLString& nle) {
    // A null host name arrives as empty text; without this test it would match an item that names
    // no host.
    if (nle.IsEmpty())
        return false;
    return nle.EqualsIgnoreCase(VLString("All")) || nle.EqualsIgnoreCase(hostName);
}
