// velmora-widget: the widget host of the desktop build.
//
//   velmora-widget timeline --family small|medium|large [--script NAME] [--parameter TEXT]
//                           [--png OUT] [--appearance light|dark]
//   velmora-widget
//
// with no arguments becomes `velmora-widget-host` (DesktopHost.cpp), which shows each
// configured widget in a small window of its own. This program itself links no GTK: a
// timeline request is a short headless run, and loading the toolkit would be most of it.
//
// The timeline command runs one timeline request through the widget timeline provider (a script that never
// delivers ends after 30 seconds), prints the timeline as JSON and draws its first entry
// to OUT. It exits 0 whenever a timeline was delivered, an error timeline included; a
// picture that cannot be written only gets a line on standard error. The script's log
// lines go to standard error as they are logged.
//
// A watchdog answers for a run that cannot: a script holding the main thread past the
// time-out, or using more memory than the ceiling, gets its error timeline printed by the
// watchdog (no picture is drawn then: drawing needs the main thread).

#include "VelmoraKit/widgets/SharpWidgetImages.h"

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"
#include "VelmoraKit/runcontexts/WidgetTimeline.h"
#include "VelmoraKit/widgets/WidgetDateText.h"
#include "desktop/clipboard/ClipboardProgram.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "platform/HeadlessWatchdog.h"
#include "platform/MainQueue.h"
#include "platform/ProgramOptions.h"
#include "platform/SiblingProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace velmora;

namespace {

const char* const kUsage =
    "usage: velmora-widget timeline --family small|medium|large [--script NAME] [--parameter TEXT]\n"
    "                               [--png OUT] [--appearance light|dark]\n"
    "       velmora-widget\n"
    "\n"
    "timeline runs one timeline request of a widget's script (from the scripts folder) and prints\n"
    "the timeline as JSON; --png draws its first entry. It exits 0 whenever a timeline was\n"
    "delivered, an error timeline included, and 2 on bad usage.\n"
    "Without arguments it shows the configured widgets in small desktop windows.\n"
    "\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";

int usage(const std::string& problem) {
    std::cerr << "velmora-widget: " << problem << "\n"
              << "usage: velmora-widget timeline --family small|medium|large [--script NAME] [--parameter TEXT]"
                 " [--png OUT] [--appearance light|dark]\n"
                 "Try 'velmora-widget --help' for more.\n";
    return 2;
}

// An ending of the watchdog that prints the error timeline of `view`, dated when it fires,
// as the run's own failure would (without a refresh date the script set before it stuck:
// that lives on the main thread).
platform::HeadlessWatchdog::Ending printingErrorTimeline(WidgetView view) {
    return [view = std::move(view)] {
        auto now = std::chrono::system_clock::now();
        auto refresh = std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(WidgetTimelineScriptRunner::defaultRefreshSeconds));
        WidgetTimeline timeline;
        timeline.entries = {{now, view}, {now + refresh, view}};
        timeline.policy = WidgetTimelineReloadPolicy::atEnd;
        platform::HeadlessWatchdog::write(STDOUT_FILENO, timeline.toJSON().dump() + "\n");
        return 0;
    };
}

int runTimeline(int argc, char** argv) {
    // Test hooks only (shortened limits for the tests), never named in the usage text.
    // They stand where an option does, never as an option's value: a widget's script
    // name and parameter are the user's own texts, whatever they look like.
    std::vector<std::string> arguments, hooks;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.starts_with("--test-")) {
            hooks.push_back(std::move(argument));
            continue;
        }
        arguments.push_back(std::move(argument));
        if (i + 1 < argc) arguments.emplace_back(argv[++i]);
    }
    auto overrides = platform::HeadlessWatchdog::takeTestOverrides(hooks);
    if (!hooks.empty()) return usage("unknown option " + hooks.front());
    std::optional<WidgetFamily> family;
    std::optional<std::string> script, parameter, png, links;
    WidgetAppearance appearance = WidgetAppearance::light;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        if (auto status = platform::answerProgramOption(option, "velmora-widget", kUsage)) return *status;
        if (i + 1 >= arguments.size()) return usage("missing value for " + option);
        std::string value = arguments[++i];
        if (option == "--family") {
            family = widgetFamilyFromName(value);
            if (!family) return usage("unknown family \"" + value + "\"");
        } else if (option == "--script") {
            script = value;
        } else if (option == "--parameter") {
            parameter = value;
        } else if (option == "--png") {
            png = value;
        } else if (option == "--links") {
            links = value;  // for the desktop host: the tap targets of the drawn entry
        } else if (option == "--appearance") {
            if (value != "light" && value != "dark") return usage("unknown appearance \"" + value + "\"");
            appearance = value == "dark" ? WidgetAppearance::dark : WidgetAppearance::light;
        } else {
            return usage("unknown option " + option);
        }
    }
    if (!family) return usage("--family is required");

    platform::MainQueue::markMainThread();
    // Standard output carries the timeline alone: the library's diagnostics, written to
    // std::cout, go to standard error.
    std::ostream timelineOut(std::cout.rdbuf());
    std::cout.rdbuf(std::cerr.rdbuf());
    ColorBridge::setCurrentAppearance(appearance);
    // The picture shows only a caught error's text; the lines before it tell a person why.
    installHeadlessScriptExecution(writeLogLineToStandardError);
    ClipboardProgramPasteboard::installWhereDisplayAvailable();

    intents::RunScriptWidgetConfigurationIntent configuration;
    if (script) configuration.scriptFile = intents::ScriptFile{*script, *script, *script};
    configuration.parameter = parameter;

    auto ceiling = overrides.memoryCeilingBytes.value_or(kRunMemoryBytes);
    platform::HeadlessWatchdog watchdog(
        ceiling, printingErrorTimeline(WidgetView::error(outOfMemoryMessage(ceiling))));
    // The run starts its time-out inside `getTimeline`, so the watchdog's ends after it.
    using namespace std::chrono;
    auto runTimeout = duration_cast<milliseconds>(duration<double>(WidgetScriptRunner::timeoutSeconds));
    watchdog.armDeadline(
        overrides.deadline.value_or(runTimeout + kHeadlessAnswerGrace),
        printingErrorTimeline(WidgetView::error(WidgetScriptRunnerError(IntentScriptRunnerError::timeout()).description())));

    std::optional<WidgetTimeline> delivered;
    auto provider = WidgetTimelineProvider::create();
    provider->getTimeline(configuration, *family, [&](const WidgetTimeline& timeline) { delivered = timeline; });
    // The run's own 30-second time-out ends every request; the wait here only guards
    // against a provider that never answers.
    platform::MainQueue::runUntil([&] { return delivered.has_value(); }, 40000);
    watchdog.claimAnswer();
    if (!delivered) {
        std::cerr << "velmora-widget: no timeline was delivered\n";
        return 1;
    }
    timelineOut << delivered->toJSON().dump() << std::endl;
    if (png && !delivered->entries.empty()) {
        WidgetRenderOptions options;
        options.family = *family;
        options.appearance = appearance;
        options.scale = 2;
        try {
            const auto& shown = delivered->entries.front().view;
            // Symbols note the pixels they are drawn at, for the host's redraws of running dates.
            std::optional<SharpWidgetImages> sharp;
            if (links && shown.kind() == WidgetView::Kind::content) sharp.emplace(shown.data());
            auto rendering = WidgetRenderer::render(sharp ? WidgetView::content(sharp->recordingData()) : shown, options);
            rendering.writePNG(*png);
            if (links) {
                auto targets = nlohmann::json::array();
                for (const auto& l : rendering.links())
                    targets.push_back({{"x", l.x}, {"y", l.y}, {"width", l.width}, {"height", l.height}, {"url", l.url}});
                nlohmann::json document = {{"links", targets}};
                document["widgetURL"] = rendering.widgetURL() ? nlohmann::json(*rendering.widgetURL()) : nlohmann::json();
                // A widget whose dates keep running (timers, relative texts) is drawn
                // again by the host as the clock moves, from its data: the script runs
                // only at the timeline's reloads.
                const auto& view = delivered->entries.front().view;
                if (view.kind() == WidgetView::Kind::content && widgetRedrawInterval(view.data(), std::chrono::system_clock::now())) {
                    document["widgetData"] = view.data().toJSON();
                    if (sharp) document["sharpImages"] = sharp->toJSON();
                }
                std::ofstream out(*links);
                out << document.dump();
                out.close();
                if (!out) throw std::runtime_error("The widget's tap targets could not be written to " + *links + ".");
            }
        } catch (const std::exception& error) {
            // The timeline is out already: the request was answered, only its picture is missing.
            std::cerr << "velmora-widget: " << error.what() << "\n";
        }
    }
    std::fflush(stdout);
    // A script may still be running after its timeline was delivered; it ends with us.
    std::_Exit(0);
}

// Replaces this process with the desktop host; returns only when that fails.
int runDesktopHost() {
    std::string host = platform::siblingProgram("velmora-widget-host");
    char* argv[] = {host.data(), nullptr};
    ::execv(host.c_str(), argv);
    std::cerr << "velmora-widget: cannot start " << host << ": " << std::strerror(errno) << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "timeline") == 0) return runTimeline(argc, argv);
    if (argc == 1) return runDesktopHost();
    if (auto status = platform::answerProgramOption(argv[1], "velmora-widget", kUsage)) return *status;
    return usage(std::string("unknown command ") + argv[1]);
}
