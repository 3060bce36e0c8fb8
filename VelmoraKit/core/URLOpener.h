#pragma once
// Opens a URL outside the current screen and tells an optional completion whether it was opened.

#include <functional>
#include <string>

namespace velmora {

class URLOpener {
public:
    virtual ~URLOpener() = default;
    virtual void open(const std::string& url, std::function<void(bool opened)> completion) = 0;
};

}  // namespace velmora
