/*
 * Turns gallery URLs into bytes or decoded values, with every completion answered later on the
 * main loop. The client's public calls check the URL and pass it to `load`, which starts a
 * `GalleryLoad` over HTTP or on a local file, or queues a refusal. A load moves from opening to
 * repeated reads to closing, and ends in `finish`. Index and script bodies then pass through a
 * worker queue for decoding and come back to the main loop, while pictures are handed over as raw
 * bytes. All HTTP loads of a client share one `GallerySession`, which pairs a cached and an
 * uncached libsoup session.
 */
#include "Velmora/gallery/model/GalleryClient.h"

#include "Velmora/gallery/model/GalleryBundle.h"

#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "platform/VerifiedHandshakes.h"

#include <cstdlib>
#include <iostream>

namespace velmora {

const char* GalleryClientError::kindName() const {
    switch (kind_) {
    case Kind::networkingError: return "networkingError";
    case Kind::parsingError: return "parsingError";
    case Kind::invalidResponse: return "invalidResponse";
    }
    // Reached only by a value outside the enumeration, since each named kind returns above.
    return "networkingError";
}

// MARK: - Session

GallerySession::GallerySession(const std::filesystem::path& cacheFolder) {
    // A folder that cannot be created is not reported: the constructor goes on with the same path.
    std::error_code ignored;
    std::filesystem::create_directories(cacheFolder, ignored);
    // Time-outs are the client's own (inactivity per request): the session's would
    // apply one value to every caller.
    session_ = adoptGRef(soup_session_new_with_options("timeout", 0u, "idle-timeout", 60u, nullptr));
    platform::refuseUnverifiedHandshakes(session_.get());
    // Disabling the cache feature per message does not keep libsoup 3.2 from answering
    // from it, so the requests that must not consult it go through a session without it.
    uncached_ = adoptGRef(soup_session_new_with_options("timeout", 0u, "idle-timeout", 60u, nullptr));
    platform::refuseUnverifiedHandshakes(uncached_.get());
    cache_ = adoptGRef(soup_cache_new(cacheFolder.c_str(), SOUP_CACHE_SINGLE_USER));
    // Room for the index and its pictures many times over.
    soup_cache_set_max_size(cache_.get(), 64u << 20);
    // The stored index is read before the cache is attached, so the first request can already be
    // answered from what an earlier process kept.
    soup_cache_load(cache_.get());
    soup_session_add_feature(session_.get(), SOUP_SESSION_FEATURE(cache_.get()));
}

// Each HTTP load holds a shared pointer to its session, so this does not run while such a load is
// under way. The cache's index is written before the sessions are aborted.
GallerySession::~GallerySession() {
    saveCache();
    soup_session_abort(session_.get());
    soup_session_abort(uncached_.get());
}

std::filesystem::path GallerySession::defaultCacheFolder() {
    return std::filesystem::path(g_get_user_cache_dir()) / "velmora" / "gallery";
}

std::shared_ptr<GallerySession> GallerySession::shared() {
    static std::shared_ptr<GallerySession> session = std::make_shared<GallerySession>(defaultCacheFolder());
    return session;
}

void GallerySession::saveCache() { soup_cache_dump(cache_.get()); }

// The dump after the clear brings the index on disk in line with the emptied cache; otherwise it
// would go on listing removed entries until the next save.
void GallerySession::clearCache() {
    soup_cache_clear(cache_.get());
    soup_cache_dump(cache_.get());
}

// MARK: - One load

namespace {

// The most one read asks for; a body at the 16 MiB cap therefore takes at least 256 reads.
constexpr gsize kChunkBytes = 64 * 1024;

GalleryClientError networkingError(const std::string& description) {
    return GalleryClientError(GalleryClientError::Kind::networkingError, description);
}

// One request: sends the message, reads the body in chunks up to the cap, and answers
// its completion once on the main loop. It keeps itself alive until then; every async
// step it starts ends (cancelled or not) before it answers.
class GalleryLoad : public GalleryTask, public std::enable_shared_from_this<GalleryLoad> {
public:
    using Completion = std::function<void(platform::Result<std::string>)>;
    using HopRule = std::function<bool(const std::string& url)>;

    // A request over HTTP through `session`, or (`message` null) the read of a local
    // `file`, which needs no session.
    GalleryLoad(GRef<SoupMessage> message, GRef<GFile> file, std::shared_ptr<GallerySession> session, bool cached,
                std::chrono::milliseconds timeout, std::chrono::milliseconds deadline, HopRule allowsHop,
                Completion completion)
        : message_(std::move(message)),
          file_(std::move(file)),
          cached_(cached),
          session_(std::move(session)),
          cancellable_(adoptGRef(g_cancellable_new())),
          timeout_(timeout),
          deadline_(deadline),
          allowsHop_(std::move(allowsHop)),
          completion_(std::move(completion)) {}

    // The timers and the signal handler hold a plain pointer to this object, and the message may
    // be referenced elsewhere, so all of them must be detached before the memory goes.
    ~GalleryLoad() override {
        stopTimer();
        stopDeadline();
        if (restarted_) g_signal_handler_disconnect(message_.get(), restarted_);
    }

    // Call once, on an object already owned by a shared pointer. `self_` makes the load own itself
    // until `finish`, which is why the callbacks can take a plain `this` and the caller may drop
    // the returned task. The silence timer is armed again after each step, the deadline timer only
    // here.
    void start() {
        self_ = shared_from_this();
        armTimer();
        deadlineTimer_ = g_timeout_add(static_cast<guint>(deadline_.count()), deadlinePassed, this);
        if (!message_) {
            g_file_read_async(file_.get(), G_PRIORITY_DEFAULT, cancellable_.get(), opened, this);
            return;
        }
        // The session follows redirects itself; each new hop is checked before it is
        // requested, so an allowed host cannot send the request on to one not allowed.
        restarted_ = g_signal_connect(message_.get(), "restarted", G_CALLBACK(messageRestarted), this);
        soup_session_send_async(cached_ ? session_->session() : session_->uncachedSession(), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(), sent, this);
    }

    // Answers nothing itself: the pending open, send or read ends with a cancelled error and goes
    // through `fail`. Once the body's end has been read, cancelling no longer changes the result,
    // because the close runs without the cancellable.
    void cancel() override { g_cancellable_cancel(cancellable_.get()); }

private:
    static void sent(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<GalleryLoad*>(data);
        GErrorHolder error;
        self->stream_ = adoptGRef(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
        if (!self->stream_) return self->fail(error.get());
        // Without a Content-Length header this is 0 and passes, leaving the cap to the running
        // count in `didRead`. An announced 20 MiB is refused here before any of the body is read.
        goffset announced = soup_message_headers_get_content_length(soup_message_get_response_headers(self->message_.get()));
        if (announced > static_cast<goffset>(galleryMaxBodyBytes)) return self->refuseSize();
        self->armTimer();
        self->readNext();
    }

    // The local counterpart of `sent`. No size is asked for beforehand; from here both kinds of
    // load share the same read loop and its cap.
    static void opened(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<GalleryLoad*>(data);
        GErrorHolder error;
        GRef<GFileInputStream> stream = adoptGRef(g_file_read_finish(G_FILE(source), result, error.out()));
        if (!stream) return self->fail(error.get());
        self->stream_ = GRef<GInputStream>(G_INPUT_STREAM(stream.get()));
        self->armTimer();
        self->readNext();
    }

    // Only one read is pending at a time, as a GInputStream requires: the next one starts from the
    // previous one's callback.
    void readNext() {
        g_input_stream_read_bytes_async(stream_.get(), kChunkBytes, G_PRIORITY_DEFAULT, cancellable_.get(), didRead, this);
    }

    static void didRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<GalleryLoad*>(data);
        GErrorHolder error;
        GRef<GBytes> bytes = adoptGRef(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
        if (!bytes) return self->fail(error.get());
        gsize size = 0;
        const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        // An empty chunk without an error marks the end of the stream. The close gets no
        // cancellable, so a timer firing in this last step cannot turn a complete body into a
        // failure.
        if (size == 0) {
            // The whole body: closing the stream lets the cache keep what it read.
            g_input_stream_close_async(self->stream_.get(), G_PRIORITY_DEFAULT, nullptr, closed, self);
            return;
        }
        // Checked before appending, so `body_` never grows past the cap. A body of exactly
        // 16,777,216 bytes is accepted; one more byte refuses the whole answer.
        if (self->body_.size() + size > galleryMaxBodyBytes) return self->refuseSize();
        self->body_.append(chunk, size);
        self->armTimer();
        self->readNext();
    }

    // An error from closing is dropped, since the body is already complete. The cache's index is
    // saved only for loads that went through the cached session, which also keeps a file load from
    // touching its null `session_`.
    static void closed(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<GalleryLoad*>(data);
        g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
        if (self->cached_) self->session_->saveCache();
        self->finish(platform::Result<std::string>::success(std::move(self->body_)));
    }

    // Called between async steps, when nothing is pending, so it can finish directly without
    // cancelling. The shift by 20 turns bytes into MiB: 16,777,216 gives 16.
    void refuseSize() {
        finish(platform::Result<std::string>::failure(networkingError(
            "The answer is larger than the " + std::to_string(galleryMaxBodyBytes >> 20) + " MiB the gallery accepts.")));
    }

    // Runs inside libsoup's send, so it must not finish the load itself. It notes the refused
    // address and cancels; the send then ends with an error, and `sent` passes that to `fail`.
    static void messageRestarted(SoupMessage* message, gpointer data) {
        auto* self = static_cast<GalleryLoad*>(data);
        GCharPtr url(g_uri_to_string(soup_message_get_uri(message)));
        if (self->allowsHop_(url.get())) return;
        self->refusedHop_ = url.get();
        g_cancellable_cancel(self->cancellable_.get());
    }

    // A refused redirect, the deadline, the time-out and the caller's cancel all trip the same
    // cancellable and so arrive as the same error. The flags tell them apart and are therefore
    // tested before the error code; with several set, the redirect is named first, then the
    // deadline.
    void fail(const GError* error) {
        std::string description = error && error->message ? error->message : "The request failed.";
        if (refusedHop_) description = "The gallery does not follow a redirect to \"" + *refusedHop_ + "\": only to https or the gallery's own host.";
        else if (deadlinePassed_) description = "The request took longer than the gallery allows.";
        else if (timedOut_) description = "The request timed out.";
        else if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) description = "The request was cancelled.";
        finish(platform::Result<std::string>::failure(networkingError(description)));
    }

    // The single exit of a load. Moving `self_` into a local breaks the ownership cycle yet keeps
    // the object alive until the completion returns. After that the load may be gone, so callers
    // must return at once without touching it.
    void finish(platform::Result<std::string> result) {
        stopTimer();
        stopDeadline();
        auto keep = std::move(self_);
        if (auto completion = std::move(completion_)) completion(std::move(result));
    }

    // Nothing received for the time-out ends the request as a time-out.
    void armTimer() {
        // Removing the old timer first restarts the count. With the default 60 seconds, chunks
        // arriving every 50 seconds never trip it, but the 180-second deadline still ends the
        // load.
        stopTimer();
        timer_ = g_timeout_add(static_cast<guint>(timeout_.count()), timedOut, this);
    }
    void stopTimer() {
        // GLib source ids are never 0, so 0 stands for "no timer" and repeated calls are harmless.
        if (timer_) g_source_remove(timer_);
        timer_ = 0;
    }
    void stopDeadline() {
        if (deadlineTimer_) g_source_remove(deadlineTimer_);
        deadlineTimer_ = 0;
    }
    static gboolean deadlinePassed(gpointer data) {
        auto* self = static_cast<GalleryLoad*>(data);
        // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared first; otherwise
        // `stopDeadline` would later remove an id that no longer exists. The answer comes from the
        // cancelled step, not from here.
        self->deadlineTimer_ = 0;
        self->deadlinePassed_ = true;
        g_cancellable_cancel(self->cancellable_.get());
        return G_SOURCE_REMOVE;
    }
    static gboolean timedOut(gpointer data) {
        auto* self = static_cast<GalleryLoad*>(data);
        // Cleared for the same reason as the deadline's id, here on behalf of `stopTimer`.
        self->timer_ = 0;
        self->timedOut_ = true;
        g_cancellable_cancel(self->cancellable_.get());
        return G_SOURCE_REMOVE;
    }

    // Null for a local file, and it is this that `start` uses to choose between the two routes;
    // `file_` is set only in the other case.
    GRef<SoupMessage> message_;
    GRef<GFile> file_;
    // Picks the session for the send and decides whether `closed` saves the cache index.
    bool cached_;
    std::shared_ptr<GallerySession> session_;
    GRef<GCancellable> cancellable_;
    GRef<GInputStream> stream_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds deadline_;
    // Empty for file loads, which never connect the signal that calls it.
    HopRule allowsHop_;
    Completion completion_;
    std::string body_;
    guint timer_ = 0;
    guint deadlineTimer_ = 0;
    gulong restarted_ = 0;
    bool timedOut_ = false;
    bool deadlinePassed_ = false;
    // Set only when a redirect was turned down; its presence is what `fail` tests.
    std::optional<std::string> refusedHop_;
    // Set from `start` to `finish`: a deliberate cycle that keeps the load alive while GLib holds
    // plain pointers to it.
    std::shared_ptr<GalleryLoad> self_;
};

// Answers at once (on the next turn of the main loop) without a request.
class RefusedTask : public GalleryTask {
public:
    // Nothing to stop: whoever returns this task has already queued the refusal, which arrives
    // whether or not the task is cancelled.
    void cancel() override {}
};

// Bodies are decoded off the main thread: an index may be as large as the cap.
platform::OperationQueue& decodingQueue() {
    // Allocated once and never deleted, so no destructor runs on it at process exit.
    static auto* queue = new platform::OperationQueue(2, "gallery decoding");
    return *queue;
}

// Wraps a typed completion as the byte completion that `load` expects. A failed load is passed on
// directly, already on the main loop; a body goes to a worker and its result returns through the
// main queue. Cancelling the task during decoding has no effect, as the load itself has ended by
// then. `decode` runs off the main thread and must not touch main-thread state.
template <typename T, typename Decode>
std::function<void(platform::Result<std::string>)> decodingOnWorker(Decode decode,
                                                                   std::function<void(platform::Result<T>)> completion) {
    return [decode = std::move(decode), completion = std::move(completion)](platform::Result<std::string> body) mutable {
        if (!body.isSuccess()) return completion(platform::Result<T>::failure(body.error()));
        // Held by shared pointer so that copying the operation's closure does not copy a body of
        // up to 16 MiB again.
        auto shared = std::make_shared<std::string>(body.value());
        decodingQueue().addOperation([decode, completion, shared]() mutable {
            // Called on the spot, so an exception from `decode` becomes a parsingError instead of
            // leaving the worker's operation.
            auto result = [&] {
                try {
                    return platform::Result<T>::success(decode(*shared));
                } catch (const std::exception& error) {
                    return platform::Result<T>::failure(
                        GalleryClientError(GalleryClientError::Kind::parsingError, error.what()));
                }
            }();
            platform::MainQueue::async([completion = std::move(completion), result = std::move(result)]() mutable {
                completion(std::move(result));
            });
        });
    };
}

// Builds a key for comparing origins: scheme and host in lower case, with the default port filled
// in. So https with no port equals https with port 443, while http with port 8080 differs from
// http with none, which counts as 80. Other schemes without a port get -1.
std::string schemeHostPort(GUri* uri) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    std::string lowered = scheme ? scheme : "";
    for (auto& c : lowered) c = g_ascii_tolower(c);
    int port = g_uri_get_port(uri);
    if (port < 0) port = lowered == "https" ? 443 : lowered == "http" ? 80 : -1;
    std::string lowerHost = host ? host : "";
    for (auto& c : lowerHost) c = g_ascii_tolower(c);
    return lowered + "://" + lowerHost + ":" + std::to_string(port);
}

bool isFileURL(const std::string& url) {
    // Null when the text has no valid scheme, so a relative path is not taken for a file URL.
    GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
    return scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0;
}

// The local file a file: URL names, when the index is itself a local file and the file
// (its links followed, its dots and escapes undone) lies in the index's folder or below
// it, and is a plain file: a gallery read from a folder reads nothing beside it.
std::optional<std::filesystem::path> fileInIndexFolder(const std::string& indexURL, const std::string& url) {
    // Both must be file URLs: an index fetched from the web can therefore never name a file on
    // this machine.
    if (!isFileURL(indexURL) || !isFileURL(url)) return std::nullopt;
    GRef<GUri> parsed = adoptGRef(g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    // A file URL with a host part names another machine's file and is refused, even if the host is
    // "localhost".
    if (!parsed || (g_uri_get_host(parsed.get()) && *g_uri_get_host(parsed.get()))) return std::nullopt;
    GRef<GFile> index = adoptGRef(g_file_new_for_uri(indexURL.c_str()));
    GRef<GFile> file = adoptGRef(g_file_new_for_uri(url.c_str()));
    GCharPtr indexPath(g_file_get_path(index.get())), filePath(g_file_get_path(file.get()));
    if (!indexPath || !filePath) return std::nullopt;
    std::error_code error;
    // Both paths are made canonical before they are compared, so neither ".." nor a symbolic link
    // can lead out of the folder unnoticed. This also fails for a path that does not exist, which
    // counts as a refusal.
    const auto folder = std::filesystem::canonical(std::filesystem::path(indexPath.get()).parent_path(), error);
    if (error) return std::nullopt;
    const auto target = std::filesystem::canonical(filePath.get(), error);
    if (error || !std::filesystem::is_regular_file(target, error)) return std::nullopt;
    const auto inside = target.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return target;
}

// File URLs are settled first by the folder rule. Any other URL needs a host; https then passes
// for every host, and another scheme only if scheme, host and port equal the index's. An http
// index may thus use http on its own host and port, but an https index cannot lead down to http.
bool resourceAllowed(const std::string& indexURL, const std::string& url) {
    if (isFileURL(url)) return fileInIndexFolder(indexURL, url).has_value();
    GRef<GUri> uri = adoptGRef(g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) return false;
    if (g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "https") == 0) return true;
    GRef<GUri> base = adoptGRef(g_uri_parse(indexURL.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    return base && schemeHostPort(uri.get()) == schemeHostPort(base.get());
}

}  // namespace

// MARK: - Client

std::string GalleryClient::configuredIndexURL() {
    const char* configured = std::getenv("VELMORA_GALLERY_URL");
    // A variable that is set but empty counts as unset.
    if (configured && *configured) return configured;
    return bundledGalleryIndexURL().value_or(defaultIndexURL);
}

GalleryClient::GalleryClient(std::string indexURL, std::shared_ptr<GallerySession> session, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds deadline)
    : indexURL_(indexURL.empty() ? configuredIndexURL() : std::move(indexURL)),
      session_(std::move(session)),
      timeout_(timeout),
      deadline_(deadline) {}

bool GalleryClient::allowsResourceURL(const std::string& url) const { return resourceAllowed(indexURL_, url); }

const std::shared_ptr<GallerySession>& GalleryClient::session() {
    if (!session_) session_ = GallerySession::shared();
    return session_;
}

// The completion never runs before this returns, since even refusals are queued. File URLs are
// checked against the index's folder here, but a web URL's first address is not held to the
// resource rule: callers do that before calling, and only later redirects are checked by the load.
std::shared_ptr<GalleryTask> GalleryClient::load(const std::string& url, CachePolicy policy,
                                                 std::function<void(platform::Result<std::string>)> completion) {
    // A gallery in a local folder is read from it, by the same steps and bounds.
    if (isFileURL(url)) {
        if (auto path = fileInIndexFolder(indexURL_, url)) {
            // The resolved path is opened rather than the URL, so the file read is the one that
            // was checked. The null message, session and redirect rule are fine because `cached`
            // is false and only the HTTP route uses them.
            auto load = std::make_shared<GalleryLoad>(nullptr, adoptGRef(g_file_new_for_path(path->c_str())), nullptr,
                                                      false, timeout_, deadline_, nullptr, std::move(completion));
            load->start();
            return load;
        }
        platform::MainQueue::async([completion = std::move(completion), url] {
            completion(platform::Result<std::string>::failure(
                networkingError("\"" + url + "\" is not a file of the gallery's folder.")));
        });
        return std::make_shared<RefusedTask>();
    }
    // Only http and https are requested: the session has nothing to say about other
    // schemes but a warning on standard error.
    GRef<GUri> uri = adoptGRef(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    const char* scheme = uri ? g_uri_get_scheme(uri.get()) : nullptr;
    const bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
                     g_uri_get_host(uri.get()) && *g_uri_get_host(uri.get());
    GRef<SoupMessage> message = web ? adoptGRef(soup_message_new_from_uri("GET", uri.get())) : GRef<SoupMessage>();
    if (!message) {
        platform::MainQueue::async([completion = std::move(completion), url] {
            completion(platform::Result<std::string>::failure(networkingError("\"" + url + "\" cannot be requested.")));
        });
        return std::make_shared<RefusedTask>();
    }
    auto* headers = soup_message_get_request_headers(message.get());
    soup_message_headers_replace(headers, "User-Agent", ("Velmora/" + platform::BundleInfo::version()).c_str());
    if (policy == CachePolicy::reloadIgnoringLocalAndRemoteCacheData) {
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
    }
    // Both reload policies use the uncached session; they differ only in the headers set above.
    const bool cached = policy == CachePolicy::useProtocolCachePolicy;
    // The redirect rule captures a copy of the index URL, not the client, because the load may
    // outlive the client.
    auto load = std::make_shared<GalleryLoad>(std::move(message), nullptr, session(), cached, timeout_, deadline_,
                                              [indexURL = indexURL_](const std::string& hop) { return resourceAllowed(indexURL, hop); }, std::move(completion));
    load->start();
    return load;
}

// The index URL is handed to the decoder along with the body, again as a copy because decoding can
// finish after the client is gone.
std::shared_ptr<GalleryTask> GalleryClient::fetchIndex(bool ignoreLocalCache,
                                                       std::function<void(platform::Result<GalleryIndex>)> completion) {
    auto policy = ignoreLocalCache ? CachePolicy::reloadIgnoringLocalCacheData : CachePolicy::useProtocolCachePolicy;
    return load(indexURL_, policy,
                decodingOnWorker<GalleryIndex>([url = indexURL_](const std::string& body) { return GalleryIndex::decode(body, url); },
                                               std::move(completion)));
}

std::shared_ptr<GalleryTask> GalleryClient::downloadScript(const std::string& url,
                                                           std::function<void(platform::Result<VelmoraFile>)> completion) {
    // Tested before `load`, which would otherwise request a plain http address on any host. The
    // refusal is queued, so callers see the same order of events as with a real request.
    if (!allowsResourceURL(url)) {
        platform::MainQueue::async([completion = std::move(completion), url] {
            completion(platform::Result<VelmoraFile>::failure(
                networkingError("The gallery does not download from \"" + url + "\": only https or the gallery's own host.")));
        });
        return std::make_shared<RefusedTask>();
    }
    return load(url, CachePolicy::reloadIgnoringLocalAndRemoteCacheData,
                decodingOnWorker<VelmoraFile>([](const std::string& body) { return VelmoraFile::decode(body); },
                                              std::move(completion)));
}

// The bytes come back undecoded and directly from the load, without the worker queue; turning them
// into a picture, and coping with bytes that are none, is up to the caller.
std::shared_ptr<GalleryTask> GalleryClient::loadImage(const std::string& url,
                                                      std::function<void(platform::Result<std::string>)> completion) {
    if (!allowsResourceURL(url)) {
        platform::MainQueue::async([completion = std::move(completion), url] {
            completion(platform::Result<std::string>::failure(
                networkingError("The gallery does not load pictures from \"" + url + "\".")));
        });
        return std::make_shared<RefusedTask>();
    }
    return load(url, CachePolicy::useProtocolCachePolicy, std::move(completion));
}

}  // namespace velmora
