#include "VelmoraKit/bridges/http/HttpSessions.h"

#include "platform/AppGroup.h"
#include "platform/BundleInfo.h"
#include "platform/VerifiedHandshakes.h"

#include <filesystem>

namespace velmora {

namespace {

SoupSession* makeSession(CookieStore& cookies) {
    // Our own time-out covers the whole load (see HttpLoad); the session's would cut
    // a slow but live transfer short.
    // The User-Agent is set on each message instead of here: the session's own would
    // replace a script's.
    SoupSession* session = soup_session_new_with_options("timeout", 0u, "idle-timeout", 60u, nullptr);
    cookies.attach(session);
    return session;
}

}  // namespace

std::string HttpSessions::userAgent() {
    return "Velmora/" + platform::BundleInfo::version();
}

HttpSessions::HttpSessions() {
    const auto folder = platform::AppGroup::containerURL() / "Library" / "Cookies";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Cookies are sessions and logins, kept as plain text: only their owner may read
    // them, whatever the folders above allow (a folder an earlier version made open is
    // closed too).
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ignored);
    cookies_ = new CookieStore(folder / "cookies.txt");
    secure_ = makeSession(*cookies_);
    platform::refuseUnverifiedHandshakes(secure_);
    insecure_ = makeSession(*cookies_);
}

HttpSessions& HttpSessions::shared() {
    static HttpSessions* sessions = new HttpSessions();
    return *sessions;
}

}  // namespace velmora
