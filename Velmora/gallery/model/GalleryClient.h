#pragma once
// The gallery's only link to the network: fetches the index and downloads one script's
// export file, each answered once with the decoded value or a GalleryClientError, on the
// main loop. Requests go through the gallery's HTTP session, which keeps a cache on disk
// ($XDG_CACHE_HOME/velmora/gallery) that follows the answers' caching headers:
//
//   index, first load       cache consulted and honoured
//   index, ignoreLocalCache cache not consulted: always from the gallery host
//   script download         not consulted, and "Cache-Control: no-cache" asks caches on
//                           the way to stand aside too
//
// The host is a server, so its answers are not trusted: a body (or picture) larger than
// 16 MiB is refused, an index may only send downloads and pictures to https or to its
// own scheme and host (redirects included); an index read from a local folder (a file:
// URL) reads only plain files of that folder and below, by the same steps and bounds, each request has an overall deadline beside
// its time-out for silence, and nothing else of it reaches the screens undecoded. The status
// code is not looked at: whatever body arrives is decoded, so an error page is a
// parsingError.

#include "Velmora/gallery/model/GalleryIndex.h"
#include "VelmoraKit/storage/VelmoraFile.h"
#include "platform/Result.h"

#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

class GalleryClientError : public std::runtime_error {
public:
    enum class Kind { networkingError, parsingError, invalidResponse };
    GalleryClientError(Kind kind, const std::string& description) : std::runtime_error(description), kind_(kind) {}
    Kind kind() const { return kind_; }
    // "networkingError", "parsingError" or "invalidResponse".
    const char* kindName() const;
    // The user-readable text: the underlying error's, or "Invalid response".
    std::string description() const { return what(); }

private:
    Kind kind_;
};

// The most a body or a picture may hold.
inline constexpr std::size_t galleryMaxBodyBytes = 16u << 20;

// The HTTP session of the gallery with its disk cache. One per process (`shared()`);
// tests make their own over a folder of their own. Main thread only.
class GallerySession {
public:
    explicit GallerySession(const std::filesystem::path& cacheFolder);
    ~GallerySession();
    GallerySession(const GallerySession&) = delete;
    GallerySession& operator=(const GallerySession&) = delete;

    // Over $XDG_CACHE_HOME/velmora/gallery.
    static std::shared_ptr<GallerySession> shared();
    static std::filesystem::path defaultCacheFolder();

    // The session that consults and fills the cache, and one that never sees it, for the
    // requests that must reach the gallery host.
    SoupSession* session() const { return session_.get(); }
    SoupSession* uncachedSession() const { return uncached_.get(); }
    // Writes the cache's index, so a later process finds what this one stored.
    void saveCache();
    // Empties the cache (memory and disk).
    void clearCache();

private:
    GRef<SoupSession> session_;
    GRef<SoupSession> uncached_;
    GRef<SoupCache> cache_;
};

// A request under way; cancelling it still answers its completion, with networkingError.
class GalleryTask {
public:
    virtual ~GalleryTask() = default;
    virtual void cancel() = 0;
};

class GalleryClient {
public:
    // The public gallery's index, read when the app has no gallery of its own.
    static constexpr const char* defaultIndexURL = "https://gallery.velmora.app/v1/index.json";
    // VELMORA_GALLERY_URL when set; else the gallery that comes with the app, read from
    // its folder (GalleryBundle); else the constant.
    static std::string configuredIndexURL();

    // `indexURL` empty means `configuredIndexURL()`. `timeout` is how long a request may
    // go without receiving anything, `deadline` how long it may take in all (a server
    // sending a byte now and then is never silent for long).
    explicit GalleryClient(std::string indexURL = {}, std::shared_ptr<GallerySession> session = nullptr,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60),
                           std::chrono::milliseconds deadline = std::chrono::seconds(180));

    const std::string& indexURL() const { return indexURL_; }

    std::shared_ptr<GalleryTask> fetchIndex(bool ignoreLocalCache,
                                            std::function<void(platform::Result<GalleryIndex>)> completion);
    std::shared_ptr<GalleryTask> downloadScript(const std::string& url,
                                                std::function<void(platform::Result<VelmoraFile>)> completion);
    // The bytes of a picture of the index (cache honoured), or the error.
    std::shared_ptr<GalleryTask> loadImage(const std::string& url,
                                           std::function<void(platform::Result<std::string>)> completion);

    // Whether the index may send a download or a picture to `url`: https, or the scheme,
    // host and port of the index's own URL; for an index in a local folder, a plain file
    // in that folder or below it. Every redirect of every request (the index's
    // own too) is held to the same rule.
    bool allowsResourceURL(const std::string& url) const;

private:
    enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringLocalCacheData, reloadIgnoringLocalAndRemoteCacheData };
    std::shared_ptr<GalleryTask> load(const std::string& url, CachePolicy policy,
                                      std::function<void(platform::Result<std::string>)> completion);

    // The session given, else the shared one, made at the first request over HTTP: it
    // reads its cache's index from disk, and a gallery in a local folder needs none.
    const std::shared_ptr<GallerySession>& session();

    std::string indexURL_;
    std::shared_ptr<GallerySession> session_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds deadline_;
};

}  // namespace velmora
