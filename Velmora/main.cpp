// velmora: the desktop app (see Velmora/shell/VelmoraApplication.h for its command line).

#include "Velmora/shell/VelmoraApplication.h"

#include <string_view>

int main(int argc, char* argv[]) {
    // The windowless resident at login lists no scripts until a window needs them.
    bool background = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--background") background = true;
    auto app = velmora::VelmoraApplication::create(!background);
    return app->run(argc, argv);
}
