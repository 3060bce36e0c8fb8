// velmora: the desktop app (see Velmora/shell/VelmoraApplication.h for its command line).

#include "Velmora/shell/VelmoraApplication.h"

int main(int argc, char* argv[]) {
    auto app = velmora::VelmoraApplication::create();
    return app->run(argc, argv);
}
