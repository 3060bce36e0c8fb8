// velmora-resident: what `velmora --background` becomes while the app does not run (see
// ResidentAgent.h). Not meant to be started by hand: `velmora --background` checks first
// that the app does not run.

#include "Velmora/resident/ResidentAgent.h"
#include "Velmora/resident/ResidentLaunch.h"

#include "platform/ProgramOptions.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc == 2) {
        const char* usage =
            "usage: velmora --background\n"
            "\n"
            "velmora-resident delivers scheduled notifications at login while the app does not run;\n"
            "`velmora --background` starts it. It is not meant to be started by hand.\n";
        if (auto status = velmora::platform::answerProgramOption(argv[1], "velmora-resident", usage)) return *status;
    }
    if (argc > 1) {
        std::fprintf(stderr, "usage: velmora --background\n");
        return 2;
    }
    return velmora::ResidentAgent::run(
        [](const std::vector<std::string>& arguments) { velmora::ResidentLaunch::spawnSibling("velmora", arguments); });
}
