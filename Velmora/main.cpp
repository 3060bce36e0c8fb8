// velmora: the desktop app (see Velmora/shell/VelmoraApplication.h for its command line).

#include "Velmora/shell/ResidentAgent.h"
#include "Velmora/shell/VelmoraApplication.h"
#include "Velmora/shell/model/CommandLineRequest.h"

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code noFolder;
    auto request = velmora::parseCommandLine(arguments, std::filesystem::current_path(noFolder).string());
    // `velmora --background` alone, at login: while the app does not run, the resident is
    // decided here, before anything of GTK or the app exists (see ResidentAgent.h).
    bool residentOnly = request.background && !request.error && request.urls.empty() && !request.activityFile &&
                        !request.quickAction && !request.share && !request.newWindow;
    if (residentOnly)
        if (auto status = velmora::ResidentAgent::run(&velmora::ResidentAgent::launchSelf)) return *status;
    // The windowless resident at login lists no scripts until a window needs them.
    auto app = velmora::VelmoraApplication::create(!request.background);
    return app->run(argc, argv);
}
