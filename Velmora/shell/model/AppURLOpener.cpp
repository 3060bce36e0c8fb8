#include "Velmora/shell/model/AppURLOpener.h"

#include "platform/MainQueue.h"

namespace velmora {

void AppURLOpener::open(const std::string& url, std::function<void(bool)> completion) {
    // Also a text of our scheme that does not parse: the router explains the failure.
    if (route_ && url.rfind("velmora:", 0) == 0) {
        // After the caller's own work of this turn, as an opened URL would arrive.
        platform::MainQueue::async([route = route_, url] { route(url); });
        if (completion) completion(true);
        return;
    }
    bool opened = launch_ ? launch_(url) : false;
    if (completion) completion(opened);
}

}  // namespace velmora
