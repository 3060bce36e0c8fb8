#pragma once
// The process's cookie jar, kept in a text file that every process shares and within
// the bounds browsers keep theirs in.
//
// The jar itself is libsoup's, in memory; this keeps the lasting cookies in the file in
// the format libsoup's text jar (and curl) write, so every process starts with the
// cookies the others received. A hostile server may send any number of cookies of any
// size: past the bounds below the oldest cookies go, first those of the site that has
// the most, so one site cannot fill the file or slow every request to it, nor push out
// the cookies of the others. The file is written once for all the cookies an answer
// changed: under the file's lock, merged with what the other processes wrote meanwhile,
// and replaced whole at once. A file that holds lines no jar wrote is kept aside, with a
// notice for the app to show, and its cookies that do read are written back. Main thread
// only.

#include "platform/GRef.h"

#include <libsoup/soup.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {

class CookieStore {
public:
    // Cookies of one site (a registrable domain, such as example.co.uk, with all its
    // hosts; an address or a single-label host on its own) and in all.
    static constexpr size_t kMaximumPerSite = 180;
    static constexpr size_t kMaximumInAll = 3000;
    // A cookie whose name and value together are longer is not kept.
    static constexpr size_t kMaximumCookieSize = 4096;
    // The name of the jar's notices in KeptAsideNotices.
    static const std::string keptAsideNoticeStore;

    explicit CookieStore(std::filesystem::path file);
    // Outlives the sessions it is attached to (the process's own live as long as it does).
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    SoupCookieJar* jar() const { return jar_.get(); }
    // Lets `session` send and keep cookies through the jar; each answer's cookies are
    // bounded and written (settle()) as soon as the jar took them.
    void attach(SoupSession* session);
    // Brings the jar within its bounds and writes what changed since the last time.
    void settle();

    // A cookie as the file keeps it: domain, path and name tell one from another.
    using Key = std::tuple<std::string, std::string, std::string>;
    struct FreeCookie {
        void operator()(SoupCookie* cookie) const { soup_cookie_free(cookie); }
    };
    using CookiePtr = std::unique_ptr<SoupCookie, FreeCookie>;

private:
    static void jarChanged(SoupCookieJar*, SoupCookie* old, SoupCookie* added, gpointer self);
    static void messageQueued(SoupSession*, SoupMessage* message, gpointer self);
    void write();

    std::filesystem::path file_;
    GRef<SoupCookieJar> jar_;
    // How recently each cookie in the jar was set: the oldest go first.
    std::map<Key, uint64_t> ages_;
    uint64_t nextAge_ = 1;
    bool added_ = false;
    // Changes the file has not seen yet: the lasting cookie a key now has, or none.
    std::map<Key, CookiePtr> unwritten_;
};

}  // namespace velmora
