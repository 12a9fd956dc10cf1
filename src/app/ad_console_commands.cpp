/*
 * Lets an automation script watch and operate the sandbox's full-screen ads. A listener prints ad
 * events as JSON lines when they happen, while the ad command acts on the overlay and either
 * prints a JSON result or returns an error text.
 */
#include "app/ad_console_commands.h"

#include "app/automation_console.h"
#include "app/json_output.h"
#include "engine/ads/ad_overlay.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"

namespace app {

void addAdConsoleCommands(AutomationConsole& console, eng::Engine& engine) {
    static int listener = 0;
    // Registered once per process, since a second listener would print the same event twice; the
    // lambda captures nothing and so depends on no console or engine.
    if (!listener) {
        listener = eng::AdSandbox::addListener([](const eng::AdActivity& a) {
            printJsonLine({{"type", "event"},
                           {"event", "ad"},
                           {"network", a.network},
                           {"kind", a.kind},
                           {"what", a.what},
                           {"detail", a.detail}});
        });
    }
    console.addCommand("ad", [&engine](const std::vector<std::string>& args) -> std::string {
        if (args.size() != 1) {
            return "usage: ad close|skip|finish|state";
        }
        eng::AdOverlay* overlay = eng::AdSandbox::of(engine).overlay();
        if (!overlay) {
            return "the ad overlay is gone";
        }
        const std::string& what = args[0];
        if (what == "state") {
            printJsonLine({{"type", "ad"}, {"state", overlay->State()}});
            return "";
        }
        std::string done;
        if (what == "close") {
            done = overlay->Close();
        } else if (what == "skip") {
            done = overlay->Skip();
        } else if (what == "finish") {
            done = overlay->Finish();
        } else {
            return "usage: ad close|skip|finish|state";
        }
        // An empty result means the overlay had nothing to act on, so it becomes an error text.
        if (done.empty()) {
            return "no ad to " + what;
        }
        printJsonLine({{"type", "ad"}, {"result", done}});
        return "";
    });
}

} // namespace app
