#pragma once
// The app's URL opener: its own "velmora:" URLs (exact, case-sensitive scheme) go
// straight to its router on the next turn of the main loop, with their text unchanged
// and without a trip through another process; every other URL goes to the desktop.

#include "VelmoraKit/core/URLOpener.h"

#include <functional>
#include <string>

namespace velmora {

class AppURLOpener : public URLOpener {
public:
    using Handler = std::function<void(const std::string& url)>;
    // `launch` answers whether the desktop opened the URL.
    AppURLOpener(Handler route, std::function<bool(const std::string& url)> launch)
        : route_(std::move(route)), launch_(std::move(launch)) {}

    void open(const std::string& url, std::function<void(bool opened)> completion) override;

private:
    Handler route_;
    std::function<bool(const std::string&)> launch_;
};

}  // namespace velmora
