// velmora: the desktop app (see Velmora/shell/VelmoraApplication.h for its command line).

#include "Velmora/apprun/model/AppScriptRun.h"
#include "Velmora/gallery/model/GalleryCommand.h"
#include "Velmora/resident/ResidentLaunch.h"
#include "Velmora/shell/VelmoraApplication.h"
#include "Velmora/shell/model/CommandLineRequest.h"
#include "platform/ProgramOptions.h"

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The gallery's headless checks need neither GTK nor a display.
    if (velmora::isGalleryCommand(arguments)) return velmora::runGalleryCommand(arguments);
    std::error_code noFolder;
    auto request = velmora::parseCommandLine(arguments, std::filesystem::current_path(noFolder).string());
    // Answered here, before the app, GTK or a display are needed, and never handed to a
    // running instance.
    if (request.help && !request.error)
        if (auto status = velmora::platform::answerProgramOption("--help", "velmora", velmora::commandLineUsage())) return *status;
    if (request.version && !request.error)
        if (auto status = velmora::platform::answerProgramOption("--version", "velmora", "")) return *status;
    // `velmora --background` alone, at login, while the app does not run: the process
    // becomes the resident before anything of GTK or the app exists (ResidentAgent.h).
    // With the app running it reaches the app as any second `velmora` does; without a
    // session bus the app itself stays windowless, as there is no one to hand over to.
    bool residentOnly = request.background && !request.error && request.urls.empty() && !request.activityFile &&
                        !request.quickAction && !request.share && !request.newWindow;
    if (residentOnly && velmora::ResidentLaunch::appState() == velmora::ResidentLaunch::AppState::notRunning)
        velmora::ResidentLaunch::execSibling("velmora-resident", {});
    if (request.testMemoryLimitBytes) velmora::AppScriptRun::setMemoryGrowthLimit(*request.testMemoryLimitBytes);
    // The windowless resident at login lists no scripts until a window needs them.
    auto app = velmora::VelmoraApplication::create(!request.background);
    return app->run(argc, argv);
}
