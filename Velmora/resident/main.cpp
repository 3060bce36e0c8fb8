// velmora-resident: what `velmora --background` becomes while the app does not run (see
// ResidentAgent.h). Not meant to be started by hand: `velmora --background` checks first
// that the app does not run.

#include "Velmora/resident/ResidentAgent.h"
#include "Velmora/resident/ResidentLaunch.h"

#include <cstdio>

int main(int argc, char**) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: velmora --background\n");
        return 2;
    }
    return velmora::ResidentAgent::run(
        [](const std::vector<std::string>& arguments) { velmora::ResidentLaunch::spawnSibling("velmora", arguments); });
}
