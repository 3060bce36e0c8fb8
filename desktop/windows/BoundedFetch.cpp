/*
 * Loads the body of a file or HTTP URL in chunks, gives up once it passes a byte limit, and bounds
 * how many loads run at once. A request takes a turn or joins a queue; `startFetch` then opens a
 * stream by scheme, `readNext` reads it chunk by chunk, and `finish` closes it and hands over the
 * bytes or null. The `Fetch` travels through these asynchronous steps as callback data, owned by
 * one step at a time. The turn count and the queue have no lock, so calls must stay on the main
 * context.
 */
#include "desktop/windows/BoundedFetch.h"

#include "platform/GRef.h"
#include "platform/VerifiedHandshakes.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <deque>
#include <memory>
#include <utility>

namespace velmora::windows {

namespace {

constexpr gsize kChunk = 64 * 1024;

SoupSession* session() {
    static SoupSession* shared = [] {
        SoupSession* created = soup_session_new_with_options("timeout", 30u, nullptr);
        // Scripts in this process may have waved a server's certificate through.
        platform::refuseUnverifiedHandshakes(created);
        return created;
    }();
    return shared;
}

struct Fetch {
    Fetch(size_t limit, std::function<void(GRef<GBytes>)> done) : limit(limit), done(std::move(done)) {}
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    size_t limit;
    std::function<void(GRef<GBytes>)> done;
    GRef<GInputStream> stream;
    GByteArray* body = g_byte_array_new();
    ~Fetch() {
        if (body) g_byte_array_unref(body);
    }

    // The last step of a fetch: the caller's `unique_ptr` deletes the `Fetch` afterwards. `stream`
    // is null when opening failed. Converting the array to bytes consumes it, so `body` is nulled
    // or the destructor would release it again. An empty body read to its end gives empty bytes,
    // not null.
    void finish(bool succeeded) {
        if (stream) g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        GRef<GBytes> bytes;
        if (succeeded) bytes = adoptGRef(g_byte_array_free_to_bytes(std::exchange(body, nullptr)));
        done(std::move(bytes));
    }
};

void readNext(std::unique_ptr<Fetch> fetch) {
    // Taken out before the call below, whose arguments have no fixed order: `release()` could
    // empty `fetch` before its stream is looked up.
    GInputStream* stream = fetch->stream.get();
    g_input_stream_read_bytes_async(
        stream, kChunk, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
            GRef<GBytes> chunk = adoptGRef(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr));
            if (!chunk) return fetch->finish(false);
            gsize size = 0;
            const auto* bytes = static_cast<const guint8*>(g_bytes_get_data(chunk.get(), &size));
            if (size == 0) return fetch->finish(true);
            // A body of exactly `limit` bytes passes: with a limit of 100000, chunks of 65536 and
            // 34464 are kept, and one byte more fails the fetch. Checking before the append keeps
            // the array within the limit.
            if (fetch->body->len + size > fetch->limit) return fetch->finish(false);
            g_byte_array_append(fetch->body, bytes, guint(size));
            readNext(std::move(fetch));
        },
        fetch.release());
}

void start(std::unique_ptr<Fetch> fetch, GRef<GInputStream> stream) {
    if (!stream) return fetch->finish(false);
    fetch->stream = std::move(stream);
    readNext(std::move(fetch));
}

void startFetch(const std::string& url, size_t limit, std::function<void(GRef<GBytes>)> done);

// The fetches running now and the ones waiting for a turn (main context only).
size_t runningFetches = 0;
std::deque<std::function<void()>>& waitingFetches() {
    static std::deque<std::function<void()>> waiting;
    return waiting;
}

// Hands the finished fetch's turn to the one that has waited longest: with 6 running and 2
// waiting, the count drops to 5, returns to 6, and 1 is left waiting.
void fetchEnded() {
    --runningFetches;
    if (waitingFetches().empty()) return;
    auto next = std::move(waitingFetches().front());
    waitingFetches().pop_front();
    ++runningFetches;
    next();
}

}  // namespace

void fetchBounded(const std::string& url, size_t limit, std::function<void(GRef<GBytes>)> done) {
    auto start = [url, limit, done = std::move(done)]() mutable {
        // `done` runs while its fetch still holds the turn, so a fetch it asks for while all turns
        // are taken queues behind those already waiting.
        startFetch(url, limit, [done = std::move(done)](GRef<GBytes> bytes) {
            done(std::move(bytes));
            fetchEnded();
        });
    };
    if (runningFetches < kMaximumRunningFetches) {
        ++runningFetches;
        start();
    } else {
        waitingFetches().push_back(std::move(start));
    }
}

namespace {

void startFetch(const std::string& url, size_t limit, std::function<void(GRef<GBytes>)> done) {
    auto fetch = std::make_unique<Fetch>(limit, std::move(done));
    // Schemes are case-insensitive ("HTTPS://" is as good as "https://"); GLib hands
    // them over lower-cased and interned, not ours to free.
    const char* peeked = g_uri_peek_scheme(url.c_str());
    const std::string scheme = peeked ? peeked : "";
    GRef<GFile> file;
    if (scheme == "file") {
        file = adoptGRef(g_file_new_for_uri(url.c_str()));
        // Opening a FIFO would wait for a writer for ever and hold one of the few turns.
        if (g_file_query_file_type(file.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_SPECIAL) file.reset();
    }
    if (file) {
        g_file_read_async(
            file.get(), G_PRIORITY_DEFAULT, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
                start(std::move(fetch), adoptGRef(G_INPUT_STREAM(g_file_read_finish(G_FILE(source), result, nullptr))));
            },
            fetch.release());
        return;
    }
    GRef<SoupMessage> message;
    if (scheme == "http" || scheme == "https") message = adoptGRef(soup_message_new("GET", url.c_str()));
    // Null for any other scheme, for a special file dropped above, and for an HTTP URL that
    // libsoup cannot parse.
    if (!message) {
        // Answered on a later turn, as every other outcome is.
        g_idle_add_once(+[](gpointer data) { std::unique_ptr<Fetch>(static_cast<Fetch*>(data))->finish(false); }, fetch.release());
        return;
    }
    soup_session_send_async(
        session(), message.get(), G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
            auto stream = adoptGRef(soup_session_send_finish(SOUP_SESSION(source), result, nullptr));
            SoupMessage* sent = soup_session_get_async_result_message(SOUP_SESSION(source), result);
            // An error page has a body too: a 404 can arrive with a readable stream, dropped here
            // so that `start` ends the fetch with null.
            if (!sent || !SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(sent))) stream.reset();
            start(std::move(fetch), std::move(stream));
        },
        fetch.release());
}

}  // namespace

}  // namespace velmora::windows
