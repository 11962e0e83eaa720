// Help for a topic number: a page of the maker's web help, or a page of the local help folders in
// the resource bundle.
#pragma once

#include <optional>
#include <string>

#include "core/Interfaces.h"

class CProductServices;

namespace help {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX; "/" kept too
// when `keepSlash`.
std::string PercentEncode(const std::string& text, bool keepSlash);

// The web help address for a location that begins with "http://" or "https://" (any case), with the
// query keys it lacks; nothing for any other location.
std::optional<std::string> WebHelpAddress(const std::string& location, const std::string& helpName, unsigned topic);

// The file URI of the page that the context map of `location` (a folder of the bundle's resources,
// empty for the resources themselves) gives for `topic`. Nothing when the map, its entry or the page
// is missing, or when the folder or the page would lie outside the resources.
std::optional<std::string> LocalHelpAddress(CFBundleRef bundle, const std::string& location, unsigned topic);

// What OpenHelp opens for `topic` with the services object's help location and help name.
std::optional<std::string> HelpAddress(CProductServices& services, unsigned topic);

}  // namespace help

// Opens a local help page (a file URI). There is no system help viewer: the page opens in the
// default application for it.
void HelpGotoPage(const std::string& page);
