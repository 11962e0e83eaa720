// The launcher: loads the bundle, tells it who is asking and shows its information dialog; quits
// when no window of it is left on the screen.
#include <gtk/gtk.h>

#include <fstream>
#include <iterator>
#include <string>

#include "launcher/LibLink.h"
#include "platform/plist/PropertyList.h"

namespace {

constexpr const char* kHelpRedirector = "/helpfiles/redirect.php?nle=FinalCut";

// The maker's site as the loaded bundle names it.
std::string MakerSite(const std::string& bundleFolder) {
    std::ifstream in(bundleFolder + "/Contents/Info.plist", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string site;
    if (auto info = platform::plist::Dictionary::Parse(data.data(), data.size()); !info || !info->GetString("VLMakerSite", &site))
        site.clear();
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
}

struct Launch {
    CLibLink* link;
    GtkApplication* app;
    bool shown = false;
};

bool AnyWindowVisible() {
    GList* windows = gtk_window_list_toplevels();
    bool visible = false;
    for (GList* w = windows; w && !visible; w = w->next)
        visible = gtk_widget_get_visible(GTK_WIDGET(w->data));
    g_list_free(windows);
    return visible;
}

gboolean QuitWhenNoWindowIsLeft(gpointer data) {
    Launch* launch = static_cast<Launch*>(data);
    if (AnyWindowVisible())
        return G_SOURCE_CONTINUE;
    g_application_release(G_APPLICATION(launch->app));
    return G_SOURCE_REMOVE;
}

void Activate(GtkApplication* app, gpointer data) {
    Launch* launch = static_cast<Launch*>(data);
    if (IEffectLibrary* library = launch->link->GetLink()) {
        if (IProductServices* services = library->GetProductServices()) {
            services->InfoDialog(nullptr, false);
            services->Release();
        }
    }
    launch->shown = AnyWindowVisible();
    if (!launch->shown)
        return;
    // The dialog's windows are the library's own, not the application's: hold it while they show.
    g_application_hold(G_APPLICATION(app));
    g_timeout_add(100, QuitWhenNoWindowIsLeft, launch);
}

}  // namespace

int main(int, char** argv) {
    // The help location is made from the site of the bundle that was loaded; it must outlive the
    // call that hands it over.
    static std::string help;
    CLibLink link("Easel Works for Mac", "EaselWorks.bundle", [](const std::string& folder) {
        help = MakerSite(folder) + kHelpRedirector;
        return HostInfo{nullptr, help.c_str(), 0, 0};
    });
    if (!link.GetLink())
        return 1;
    GtkApplication* app = gtk_application_new("com.vorlaid.EaselWorksLauncher", G_APPLICATION_NON_UNIQUE);
    Launch launch{&link, app};
    g_signal_connect(app, "activate", G_CALLBACK(Activate), &launch);
    // The launcher takes no options.
    char* arguments[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, arguments);
    g_object_unref(app);
    return status != 0 || !launch.shown ? 1 : 0;
}
