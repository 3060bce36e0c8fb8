// The intents UI extension: shows what the last Siri run presented in a window of the
// resolved size, and ends when that window is closed. `--dry-run` reads, deletes and
// resolves the stored specification and prints what it would show instead.

#include "IntentsUIWindow.h"
#include "desktop/windows/WindowAppearance.h"
#include "desktop/windows/WindowSnapshot.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/intents/SiriUISpecificationResolver.h"
#include "platform/MainQueue.h"
#include "platform/ProgramOptions.h"

#include <gtkmm/init.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

using namespace velmora;
using json = nlohmann::json;

namespace {

json number(double value) {
    if (value == std::round(value) && std::fabs(value) < 9e15) return json(static_cast<int64_t>(value));
    return json(value);
}

std::optional<intents::SiriUISize> parseSize(const std::string& text) {
    auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    try {
        size_t used = 0;
        double w = std::stod(text.substr(0, x), &used);
        if (used != x) return std::nullopt;
        double h = std::stod(text.substr(x + 1), &used);
        if (used != text.size() - x - 1 || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
        return intents::SiriUISize{w, h};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const char* const kUsage =
    "usage: velmora-intents-ui [--dry-run] [--max-size WxH]\n"
    "\n"
    "Shows what the last script run by an intent presented (a web page, text, an image, a table\n"
    "or a widget) in a window, and ends when the window is closed. What it shows is read once:\n"
    "the stored result is deleted.\n"
    "\n"
    "  --dry-run       print what would be shown as JSON instead of showing it\n"
    "  --max-size WxH  the room the result may take (default 400x800)\n"
    "  -h, --help      show this text\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 shown, 1 nothing stored to show (or no display), 2 bad usage.\n";

int usage() {
    std::fprintf(stderr, "usage: velmora-intents-ui [--dry-run] [--max-size WxH]\nTry 'velmora-intents-ui --help' for more.\n");
    return 2;
}

int showWindow(const intents::SiriUISpecification& specification, intents::SiriUISize maximumAllowedSize,
               const std::optional<std::string>& snapshot) {
    Gtk::init_gtkmm_internals();
    // Light or dark as the app's theme says, also when it is changed while this shows.
    windows::followAppearanceSettings();
    IntentsUIWindow shown(specification, maximumAllowedSize);
    auto& window = shown.window();
    bool closed = false;
    window.signal_close_request().connect([&] { closed = true; return false; }, false);
    window.present();
    if (snapshot) {
        // Saved once the content has loaded and the window has drawn a few frames.
        int frames = 0;
        window.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (shown.contentReady()) ++frames;
            window.queue_draw();
            return true;
        });
        platform::MainQueue::runUntil([&] { return frames >= 3; }, 20000);
        bool saved = windows::saveWindowSnapshot(window.gobj(), *snapshot);
        window.close();
        if (!saved) return 1;
    }
    while (!closed) g_main_context_iteration(nullptr, TRUE);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    // The name screen readers list this program's window under; GTK says "Unnamed"
    // without one.
    g_set_prgname("velmora-intents-ui");
    bool dryRun = false;
    // Saves what the window shows once it is drawn, then closes it (for tests).
    std::optional<std::string> snapshot;
    // The room a Siri result gets on a desktop, where no host reports one.
    intents::SiriUISize maximumAllowedSize{400, 800};
    for (int i = 1; i < argc; ++i) {
        if (auto status = platform::answerProgramOption(argv[i], "velmora-intents-ui", kUsage)) return *status;
        if (std::strcmp(argv[i], "--dry-run") == 0) {
            dryRun = true;
        } else if (std::strcmp(argv[i], "--max-size") == 0 && i + 1 < argc) {
            auto size = parseSize(argv[++i]);
            if (!size) {
                std::fprintf(stderr, "velmora-intents-ui: --max-size takes WIDTHxHEIGHT, for example 400x800\n");
                return 2;
            }
            maximumAllowedSize = *size;
        } else if (std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc) {
            snapshot = argv[++i];
        } else {
            return usage();
        }
    }
    // WebKit starts before anything else of the engine runs (see prepareProcess).
    if (!dryRun && !VelmoraWebViewConfiguration::prepareProcess()) {
        std::fprintf(stderr, "velmora-intents-ui: cannot open a display; use --dry-run to see what would be shown\n");
        return 1;
    }

    intents::SiriUISpecificationManager manager;
    std::optional<std::variant<intents::SiriUISpecification, std::string>> result;
    bool removed = false;
    manager.read([&](auto read) {
        // Shown at most once: the file goes whether or not it could be read.
        manager.remove([&](auto) { platform::MainQueue::async([&] { removed = true; }); });
        platform::MainQueue::async([&, read = std::move(read)]() mutable { result = std::move(read); });
    });
    platform::MainQueue::runUntil([&] { return result.has_value() && removed; }, 10000);

    auto* specification = result ? std::get_if<intents::SiriUISpecification>(&*result) : nullptr;
    if (!specification) {
        if (result) std::fprintf(stderr, "velmora-intents-ui: %s\n", std::get<std::string>(*result).c_str());
        std::cout << json{{"success", false}, {"width", 0}, {"height", 0}}.dump() << std::endl;
        return 1;
    }
    if (!dryRun) return showWindow(*specification, maximumAllowedSize, snapshot);
    auto resolved = resolveForIntentsUI(*specification, maximumAllowedSize);
    json output = {{"success", true},
                   {"kind", specification->type()},
                   {"width", number(resolved.desiredSize.width)},
                   {"height", number(resolved.desiredSize.height)}};
    std::cout << output.dump() << std::endl;
    return 0;
}
