// The GTK 3 backend of the panels (inside this layer only).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Panels.h"

namespace platform::ui::gtk {

// Initialises GTK on first use when a display can be opened; false when none can.
bool Available();

std::optional<std::string> RunSavePanel(const SavePanelOptions& options);
std::vector<std::string> RunOpenPanel(const OpenPanelOptions& options);
AlertResponse RunAlert(const AlertOptions& options);

}  // namespace platform::ui::gtk
