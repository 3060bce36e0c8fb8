#include "VelmoraKit/bridges/http/HttpLoad.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/http/ContentDecoder.h"
#include "VelmoraKit/bridges/http/DataURL.h"
#include "VelmoraKit/bridges/http/HttpSessions.h"
#include "VelmoraKit/core/PlatformHelpers.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/VerifiedHandshakes.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <variant>

#include <sys/mman.h>

namespace velmora {

template <>
struct GRefTraits<SoupMessageHeaders> {
    static void ref(SoupMessageHeaders* p) { soup_message_headers_ref(p); }
    static void unref(SoupMessageHeaders* p) { soup_message_headers_unref(p); }
};

namespace HttpLoad {

namespace {

constexpr unsigned kDefaultTimeoutMs = 60'000;
constexpr GUriFlags kHttpURIFlags = GUriFlags(SOUP_HTTP_URI_FLAGS);
constexpr int kMaximumRedirects = 20;
// Reads are as large as the declared body, within these bounds: small answers must not
// pay for a large buffer, large ones should take few turns of the main loop.
constexpr size_t kSmallestRead = 1024;
constexpr size_t kLargestRead = 1024 * 1024;
// A body past this many bytes (as decoded) fails the load: the memory a hostile server
// can make a load take (an endless body, a small compressed body that decodes to
// gigabytes) stays bounded in every process, not only those with a watchdog.
constexpr size_t kMaximumBody = DataBridge::kMaximumSize;

const char* const kTimedOut = "The request timed out.";
const char* const kTooManyRedirects = "too many HTTP redirects";
const char* const kConnectionLost = "The network connection was lost.";
const char* const kUnsupportedURL = "unsupported URL";
// As glib-networking words the refusal of a certificate in a full handshake.
const char* const kUnacceptableCertificate = "Unacceptable TLS certificate";
// The platform's words, then what was wrong with the data.
const char* const kJSONUnreadable =
    "The data couldn't be read because it isn't in the correct format: the response body is not a JSON object or array.";

// The length the answer gives its body, as sent (before any decoding), where it has one.
std::optional<size_t> expectedBodyLength(SoupMessage* message) {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return std::nullopt;
    const guint status = soup_message_get_status(message);
    // By its text: the library's SOUP_METHOD_HEAD is a variable, which its lazy-binding
    // stubs (cmake/LazyLinking.cmake) do not carry.
    if (g_strcmp0(soup_message_get_method(message), "HEAD") == 0 || status < 200 || status == 204 ||
        status == 304)
        return std::nullopt;
    const goffset length = soup_message_headers_get_content_length(headers);
    return length > 0 ? std::optional<size_t>(size_t(length)) : std::nullopt;
}

// Header names as HTTP/1 servers usually write them ("content-type" → "Content-Type"),
// for answers that came over HTTP/2, where every name is lower case.
std::string canonicalHeaderName(const std::string& name) {
    std::string result = name;
    bool upper = true;
    for (char& c : result) {
        c = upper ? g_ascii_toupper(c) : c;
        upper = c == '-';
    }
    return result;
}

bool isToken(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c <= 32 || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(char(c)) != std::string_view::npos)
            return false;
    return true;
}

bool isHTTPURL(const std::string& url) {
    const char* scheme = g_uri_peek_scheme(url.c_str());
    return g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
}

bool isSafeHeaderValue(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

NativeDictionary cookieRecord(SoupCookie* cookie) {
    NativeDictionary record{{"name", std::string(soup_cookie_get_name(cookie))},
                            {"value", std::string(soup_cookie_get_value(cookie))},
                            {"domain", std::string(soup_cookie_get_domain(cookie))},
                            {"path", std::string(soup_cookie_get_path(cookie))},
                            {"httpOnly", bool(soup_cookie_get_http_only(cookie))}};
    GDateTime* expires = soup_cookie_get_expires(cookie);
    record["sessionOnly"] = expires == nullptr;
    if (expires) record["expiresDate"] = dateFromMilliseconds(double(g_date_time_to_unix(expires)) * 1000.0 + g_date_time_get_microsecond(expires) / 1000.0);
    return record;
}

// The parts of an answer `response` describes. The headers are shared with the
// finished message, which no longer changes them; the cookies are read when the load
// answers, since the jar changes with every later load.
struct Answer {
    GRef<GUri> uri;
    guint status = 0;
    bool http2 = false;
    GRef<SoupMessageHeaders> headers;
    NativeValue cookies;
};

NativeDictionary responseRecord(const Answer& answer) {
    NativeDictionary record;
    GCharPtr uriText(answer.uri ? g_uri_to_string(answer.uri.get()) : nullptr);
    record["url"] = uriText ? NativeValue(std::string(uriText.get())) : NativeValue();
    record["statusCode"] = double(answer.status);

    // Fields of one name in any case are one field, their values joined by commas.
    std::map<std::string, std::pair<std::string, std::string>> merged;
    std::vector<std::string> order;
    struct Walk {
        std::map<std::string, std::pair<std::string, std::string>>* merged;
        std::vector<std::string>* order;
        bool http2;
    } walk{&merged, &order, answer.http2};
    soup_message_headers_foreach(
        answer.headers.get(),
        [](const char* name, const char* value, gpointer data) {
            auto* w = static_cast<Walk*>(data);
            GCharPtr lower(g_ascii_strdown(name, -1));
            auto [it, inserted] = w->merged->try_emplace(lower.get());
            if (inserted) {
                it->second = {w->http2 ? canonicalHeaderName(name) : std::string(name), value};
                w->order->push_back(lower.get());
            } else {
                it->second.second += std::string(", ") + value;
            }
        },
        &walk);
    NativeDictionary headers;
    for (const auto& key : order) headers[merged[key].first] = merged[key].second;
    record["headers"] = headers;

    GHashTable* rawParams = nullptr;
    const char* contentType = soup_message_headers_get_content_type(answer.headers.get(), &rawParams);
    const char* charset = rawParams ? static_cast<const char*>(g_hash_table_lookup(rawParams, "charset")) : nullptr;
    record["mimeType"] = contentType ? NativeValue(std::string(contentType)) : NativeValue();
    record["textEncodingName"] = charset ? NativeValue(std::string(charset)) : NativeValue();
    if (rawParams) g_hash_table_destroy(rawParams);

    record["cookies"] = answer.cookies;
    return record;
}

// How to build `response` for the answer `message` has now.
std::function<NativeDictionary()> responseRecord(SoupMessage* message) {
    Answer answer;
    GUri* uri = soup_message_get_uri(message);
    answer.uri = GRef<GUri>(uri);
    answer.status = soup_message_get_status(message);
    answer.http2 = soup_message_get_http_version(message) == SOUP_HTTP_2_0;
    answer.headers = GRef<SoupMessageHeaders>(soup_message_get_response_headers(message));
    if (uri) {
        GSList* list = soup_cookie_jar_get_cookie_list(HttpSessions::shared().cookieJar(), uri, TRUE);
        if (list) {
            NativeArray records;
            for (GSList* l = list; l; l = l->next) records.push_back(cookieRecord(static_cast<SoupCookie*>(l->data)));
            soup_cookies_free(list);
            answer.cookies = records;
        }
    }
    return [answer = std::move(answer)] { return responseRecord(answer); };
}

// A large body fills memory no page of which was touched before. Asking for large
// pages turns hundreds of thousands of page faults into a few hundred, which is most
// of the time a large download takes on machines where faults are expensive.
void preferLargePages(void* data, size_t size) {
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    if (size < 4 * kLargePage) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The port an HTTP URL addresses, written or not.
int portOf(GUri* uri) {
    if (g_uri_get_port(uri) > 0) return g_uri_get_port(uri);
    return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

// Whether two HTTP URLs share scheme, host and port.
bool sameOrigin(GUri* a, GUri* b) {
    return g_ascii_strcasecmp(g_uri_get_scheme(a), g_uri_get_scheme(b)) == 0 &&
           g_ascii_strcasecmp(g_uri_get_host(a), g_uri_get_host(b)) == 0 && portOf(a) == portOf(b);
}

// The names a Cookie field sets ("a=1; b=2" → a, b).
std::vector<std::string> cookieNames(std::string_view field) {
    std::vector<std::string> names;
    for (size_t start = 0; start <= field.size();) {
        size_t end = field.find(';', start);
        if (end == std::string_view::npos) end = field.size();
        std::string_view pair = field.substr(start, end - start);
        pair = pair.substr(std::min(pair.find_first_not_of(' '), pair.size()));
        names.emplace_back(pair.substr(0, pair.find('=')));
        start = end + 1;
    }
    return names;
}

// A Cookie field the script set itself. The cookie jar writes the field anew each time
// the message starts (dropping it when the jar has no cookie for the URL), so it is
// put back afterwards, followed by the jar's cookies of other names. It goes only to
// the origin the script addressed: a redirect elsewhere gets the jar's cookies alone,
// as libsoup keeps credentials from another host.
struct ScriptCookie {
    std::string field;
    GRef<GUri> origin;

    static void apply(SoupMessage* message, gpointer data) {
        const auto* self = static_cast<const ScriptCookie*>(data);
        if (!sameOrigin(soup_message_get_uri(message), self->origin.get())) return;
        SoupMessageHeaders* headers = soup_message_get_request_headers(message);
        std::string merged = self->field;
        if (const char* jar = soup_message_headers_get_one(headers, "Cookie")) {
            const auto own = cookieNames(self->field);
            const std::string_view jarField = jar;
            for (size_t start = 0; start < jarField.size();) {
                size_t end = jarField.find("; ", start);
                if (end == std::string_view::npos) end = jarField.size();
                const std::string_view pair = jarField.substr(start, end - start);
                if (std::find(own.begin(), own.end(), pair.substr(0, pair.find('='))) == own.end())
                    merged.append("; ").append(pair);
                start = end + 2;
            }
        }
        soup_message_headers_replace(headers, "Cookie", merged.c_str());
    }
};

bool isFollowedRedirect(guint status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Everything one load needs until it settles.
class Load : public std::enable_shared_from_this<Load> {
public:
    Load(std::shared_ptr<RequestBridge> request, RequestBridge::Transform transform, JSCContext* ctx,
         Promise<OwnedValue> promise)
        : request_(std::move(request)), transform_(transform), context_(ctx), promise_(std::move(promise)),
          cancellable_(adoptGRef(g_cancellable_new())) {}
    Load(std::shared_ptr<RequestBridge> request, JSCContext* ctx, FetchCompletion completion)
        : request_(std::move(request)), transform_(RequestBridge::Transform::data), context_(ctx),
          completion_(std::move(completion)), cancellable_(adoptGRef(g_cancellable_new())) {}

    void begin(const HttpRequestDescription& description);

private:
    // A heap handle that keeps the load alive through one asynchronous callback.
    static gpointer hold(const std::shared_ptr<Load>& load) { return new std::shared_ptr<Load>(load); }
    static std::shared_ptr<Load> take(gpointer data) {
        auto* holder = static_cast<std::shared_ptr<Load>*>(data);
        auto load = std::move(*holder);
        delete holder;
        return load;
    }

    void armTimeout(double seconds);
    void timeOut();
    void send(const HttpRequestDescription& description);
    void didSend(GAsyncResult* result);
    void followRedirect();
    bool followRefusedRedirect();
    HttpRequestDescription proposedHop(GUri* next, guint status) const;
    void readNext();
    void didRead(GInputStream* stream, GAsyncResult* result);
    void loadFile(const std::string& url);
    void fail(const std::string& description);
    void fail(GError* error);
    void finish(std::vector<uint8_t> bytes);
    void settleWith(std::vector<uint8_t> bytes);
    void settleAs(std::vector<uint8_t> bytes);
    // Why a body cannot be read as JSON, with the answer's status where it was no success.
    std::string jsonUnreadable() const;
    // Adds the next bytes read (the last of them `atEnd`) to the body; false when that
    // failed the load.
    bool take(std::span<const uint8_t> bytes, bool atEnd);
    void stop();

    std::shared_ptr<RequestBridge> request_;
    RequestBridge::Transform transform_;
    // The script's context, for its run, the redirect function and the values the
    // promise settles with; held until the load is released, as the script's promise
    // is until it settles.
    GRef<JSCContext> context_;
    Promise<OwnedValue> promise_;
    // For a native caller, in place of the promise.
    FetchCompletion completion_;
    GRef<GCancellable> cancellable_;
    GRef<GSource> timeout_;
    bool timedOut_ = false;
    bool done_ = false;
    bool allowInsecure_ = false;
    GRef<SoupMessage> message_;
    // What this hop sends as the request made it (libsoup adds its own fields per hop).
    HttpRequestDescription sent_;
    GRef<GInputStream> stream_;
    std::vector<uint8_t> body_;
    std::unique_ptr<uint8_t[]> chunk_;
    size_t chunkSize_ = kSmallestRead;
    std::optional<size_t> expectedLength_;
    // Undoes the body's Content-Encoding; none for a body taken as sent.
    std::unique_ptr<ContentDecoder> decoder_;
    std::size_t fileReadLimit_ = platform::unlimitedSize;
    bool fileTooLarge_ = false;
    int redirects_ = 0;
    RunScope::Registration runEnd_;
};

void Load::begin(const HttpRequestDescription& description) {
    allowInsecure_ = request_->allowInsecureRequest();
    if (auto scope = RunScope::of(context_.get())) {
        // A run that is cleaned up takes its transfers with it.
        std::weak_ptr<Load> weak = weak_from_this();
        runEnd_ = scope->addCleanUp([weak] {
            if (auto load = weak.lock()) load->stop();
        });
    }
    armTimeout(description.timeoutSeconds);

    // The URL was checked when the description was made; only its scheme is wanted here.
    const char* peeked = g_uri_peek_scheme(description.url.c_str());
    const std::string_view scheme = peeked ? peeked : "";
    if (scheme == "http" || scheme == "https") {
        send(description);
    } else if (scheme == "file") {
        loadFile(description.url);
    } else if (scheme == "data") {
        request_->setResponseRecord(std::nullopt);
        auto self = shared_from_this();
        std::variant<std::vector<uint8_t>, std::string> outcome;
        try {
            outcome = decodeDataURL(description.url);
        } catch (const LocalizedError& error) {
            outcome = error.description();
        } catch (const std::bad_alloc&) {
            outcome = RequestBridgeError::notEnoughMemory().description();
        }
        platform::MainQueue::async([self, outcome = std::move(outcome)]() mutable {
            if (auto* failure = std::get_if<std::string>(&outcome)) return self->fail(*failure);
            self->finish(std::move(std::get<std::vector<uint8_t>>(outcome)));
        });
    } else {
        auto self = shared_from_this();
        platform::MainQueue::async([self] { self->fail(kUnsupportedURL); });
    }
}

void Load::armTimeout(double seconds) {
    timeout_ = adoptGRef(g_timeout_source_new(timeoutMilliseconds(seconds)));
    g_source_set_callback(
        timeout_.get(),
        [](gpointer data) -> gboolean {
            if (auto load = static_cast<std::weak_ptr<Load>*>(data)->lock()) load->timeOut();
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Load>(weak_from_this()), [](gpointer data) { delete static_cast<std::weak_ptr<Load>*>(data); });
    g_source_attach(timeout_.get(), g_main_context_get_thread_default());
}

void Load::timeOut() {
    if (done_) return;
    timedOut_ = true;
    g_cancellable_cancel(cancellable_.get());  // an answer to it may settle the load at once
    if (done_) return;
    // libsoup does not answer the cancel of every transfer (a CONNECT request waits for
    // good), so the time-out settles the load itself, with the record the answer so far
    // gives: the headers while the body is read, none before they came.
    if (message_ && stream_) request_->setResponseRecord(responseRecord(message_.get()));
    else if (message_) request_->setResponseRecord(std::nullopt);
    fail(kTimedOut);
}

void Load::send(const HttpRequestDescription& description) {
    // libsoup sends whatever URL it is given as HTTP, so a hop the script's redirect
    // function chose is refused here as begin() refuses a first one of another scheme.
    if (!isHTTPURL(description.url)) return fail(kUnsupportedURL);
    if (!isToken(description.method)) return fail("The request method is not a valid HTTP method.");
    GRef<GUri> uri = adoptGRef(g_uri_parse(description.url.c_str(), kHttpURIFlags, nullptr));
    if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get()))
        return fail(RequestBridgeError::cannotCreateURL().description());
    message_ = adoptGRef(soup_message_new_from_uri(description.method.c_str(), uri.get()));
    // For the count of the body's bytes as sent, which tells a body cut short.
    if (message_) soup_message_add_flags(message_.get(), SOUP_MESSAGE_COLLECT_METRICS);
    sent_ = HttpRequestDescription{description.url, description.method, {}, description.body, description.timeoutSeconds};
    setHeaderField(sent_.headers, "User-Agent", HttpSessions::userAgent());
    setHeaderField(sent_.headers, "Accept", "*/*");
    for (const auto& [name, value] : description.headers) {
        // A field that would split the request into two is not sent.
        if (!isToken(name) || !isSafeHeaderValue(value)) continue;
        setHeaderField(sent_.headers, name, value);
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message_.get());
    for (const auto& [name, value] : sent_.headers) {
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Cookie") == 0) {
            g_signal_connect_data(message_.get(), "starting", G_CALLBACK(&ScriptCookie::apply),
                                  new ScriptCookie{value, uri},
                                  [](gpointer data, GClosure*) { delete static_cast<ScriptCookie*>(data); },
                                  G_CONNECT_AFTER);
        }
    }
    // The body's encoding is undone here (see ContentDecoder), so libsoup's decoder
    // neither asks for one nor decodes; brotli, which only libsoup reads, is not asked for.
    soup_message_disable_feature(message_.get(), SOUP_TYPE_CONTENT_DECODER);
    if (!soup_message_headers_get_one(headers, "Accept-Encoding"))
        soup_message_headers_replace(headers, "Accept-Encoding", "gzip, deflate");
    if (description.body) {
        GRef<GBytes> bytes = adoptGRef(g_bytes_new(description.body->data(), description.body->size()));
        soup_message_set_request_body_from_bytes(message_.get(), nullptr, bytes.get());
    }
    // With a redirect function the script decides each hop (followRedirect).
    if (request_->hasRedirectHandler()) soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
    if (allowInsecure_) {
        // Only messages of the insecure session wave certificates through, on every
        // hop, because the request that started the load allowed it.
        g_signal_connect(message_.get(), "accept-certificate",
                         G_CALLBACK(+[](SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean {
                             return TRUE;
                         }),
                         nullptr);
    }
    soup_session_send_async(
        HttpSessions::shared().session(allowInsecure_), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) { take(data)->didSend(result); }, hold(shared_from_this()));
}

void Load::didSend(GAsyncResult* result) {
    GErrorHolder error;
    stream_ = adoptGRef(soup_session_send_finish(HttpSessions::shared().session(allowInsecure_), result, error.out()));
    if (done_) return;
    if (!stream_) {
        request_->setResponseRecord(std::nullopt);
        return fail(error.get());
    }
    // libsoup reads a connection the server closes before the end of the body as the
    // end, unless the connection was to be kept open: the length tells.
    expectedLength_ = expectedBodyLength(message_.get());
    decoder_ = ContentDecoder::forEncoding(
        soup_message_headers_get_list(soup_message_get_response_headers(message_.get()), "Content-Encoding"));
    const guint status = soup_message_get_status(message_.get());
    if (isFollowedRedirect(status) &&
        soup_message_headers_get_one(soup_message_get_response_headers(message_.get()), "Location")) {
        if (request_->hasRedirectHandler()) return followRedirect();
        if ((status == 307 || status == 308) && followRefusedRedirect()) return;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message_.get());
    const bool lengthKnown = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH;
    const goffset length = lengthKnown ? soup_message_headers_get_content_length(headers) : 0;
    chunkSize_ = lengthKnown ? size_t(std::clamp<goffset>(length + 1, kSmallestRead, kLargestRead)) : kLargestRead / 4;
    if (lengthKnown && !decoder_) {
        // A length past the limit fails at once: a body sent as it is holds as many bytes.
        if (expectedLength_ && *expectedLength_ > kMaximumBody) {
            request_->setResponseRecord(responseRecord(message_.get()));
            return fail(RequestBridgeError::tooLargeToLoad("The response").description());
        }
        // Reserved up front so a large body is never copied while it grows.
        try {
            body_.reserve(size_t(std::clamp<goffset>(length, 0, goffset(kMaximumBody))));
        } catch (const std::bad_alloc&) {
            request_->setResponseRecord(responseRecord(message_.get()));
            return fail(RequestBridgeError::notEnoughMemory().description());
        }
        preferLargePages(body_.data(), body_.capacity());
    } else {
        // A body of unknown size gets room for the most a load holds, from the address
        // space alone: its pages are used only as the body fills them, and the body is
        // never copied while it grows, which would hold the old room and the new at once,
        // nearly twice the limit. Where the system refuses such room, the body grows.
        try {
            body_.reserve(kMaximumBody);
        } catch (const std::bad_alloc&) {
        }
    }
    readNext();
}

void Load::followRedirect() {
    SoupMessageHeaders* responseHeaders = soup_message_get_response_headers(message_.get());
    const guint status = soup_message_get_status(message_.get());
    GErrorHolder error;
    GRef<GUri> next = adoptGRef(g_uri_parse_relative(soup_message_get_uri(message_.get()),
                                                     soup_message_headers_get_one(responseHeaders, "Location"),
                                                     kHttpURIFlags, error.out()));
    if (!next) return fail(error.get());

    const HttpRequestDescription proposed = proposedHop(next.get(), status);
    request_->setResponseRecord(responseRecord(message_.get()));
    JSCContext* ctx = context_.get();
    OwnedValue answer = request_->callRedirectHandler(ctx, RequestBridge::fromDescription(proposed));
    if (done_) return;  // the run ended while the function ran
    if (!answer || jsc_value_is_undefined(answer.get()) || jsc_value_is_null(answer.get())) {
        // Not followed: the redirect answer itself is the result.
        return readNext();
    }
    HttpRequestDescription chosen;
    try {
        auto nextRequest = typeCheck<std::shared_ptr<RequestBridge>>(answer.get());
        chosen = nextRequest->makeURLRequest();
    } catch (const std::exception& e) {
        // Written where diagnostics go: the headless tools answer their callers on
        // standard output, which this line would corrupt.
        std::fprintf(stderr, "%s\n", e.what());
        return fail(e.what());
    }
    if (++redirects_ > kMaximumRedirects) return fail(kTooManyRedirects);
    stream_.reset();  // the redirect's own body is not wanted
    send(chosen);
}

HttpRequestDescription Load::proposedHop(GUri* next, guint status) const {
    // The proposed hop, as a client proposes it: 303, and 301/302 after a POST, turn
    // into a GET without a body; otherwise method and body carry over. The fields are
    // those this hop was sent with, not the ones libsoup added on the wire: its Host
    // names this hop's server, not the next one.
    HttpRequestDescription proposed;
    GCharPtr nextText(g_uri_to_string(next));
    proposed.url = nextText.get();
    proposed.method = sent_.method;
    const bool becomesGet = (status == 303 && proposed.method != "HEAD") ||
                            ((status == 301 || status == 302) && proposed.method == "POST");
    proposed.headers = sent_.headers;
    if (becomesGet) {
        proposed.method = "GET";
        std::erase_if(proposed.headers, [](const auto& field) {
            return g_ascii_strcasecmp(field.first.c_str(), "Content-Type") == 0 ||
                   g_ascii_strcasecmp(field.first.c_str(), "Content-Length") == 0;
        });
    } else {
        proposed.body = sent_.body;
    }
    // The script's own cookies stay with the server it addressed (see ScriptCookie).
    if (!sameOrigin(soup_message_get_uri(message_.get()), next)) {
        std::erase_if(proposed.headers,
                      [](const auto& field) { return g_ascii_strcasecmp(field.first.c_str(), "Cookie") == 0; });
    }
    proposed.timeoutSeconds = request_->timeoutInterval();
    return proposed;
}

// libsoup follows a 307 or 308 only for methods it deems idempotent: a POST got the
// redirect itself as its answer, and its body never reached the new address. Such a
// hop is followed here as libsoup follows the others: with the method and the body,
// and without the script's credentials when it leads to another server. False when it
// cannot be followed (a Location of another scheme): the redirect is then the answer.
bool Load::followRefusedRedirect() {
    GRef<GUri> next = adoptGRef(g_uri_parse_relative(
        soup_message_get_uri(message_.get()),
        soup_message_headers_get_one(soup_message_get_response_headers(message_.get()), "Location"), kHttpURIFlags,
        nullptr));
    if (!next) return false;
    GCharPtr nextText(g_uri_to_string(next.get()));
    if (!isHTTPURL(nextText.get())) return false;
    HttpRequestDescription hop = proposedHop(next.get(), soup_message_get_status(message_.get()));
    if (!sameOrigin(soup_message_get_uri(message_.get()), next.get())) {
        std::erase_if(hop.headers, [](const auto& field) {
            return g_ascii_strcasecmp(field.first.c_str(), "Authorization") == 0;
        });
    }
    if (++redirects_ > kMaximumRedirects) {
        fail(kTooManyRedirects);
        return true;
    }
    stream_.reset();  // the redirect's own body is not wanted
    send(hop);
    return true;
}

void Load::readNext() {
    if (!chunk_) chunk_ = std::make_unique_for_overwrite<uint8_t[]>(chunkSize_);
    g_input_stream_read_async(
        stream_.get(), chunk_.get(), chunkSize_, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* stream, GAsyncResult* result, gpointer data) { take(data)->didRead(G_INPUT_STREAM(stream), result); },
        hold(shared_from_this()));
}

// `stream` is the one read: a load that settled meanwhile has let go of its own.
void Load::didRead(GInputStream* stream, GAsyncResult* result) {
    GErrorHolder error;
    const gssize count = g_input_stream_read_finish(stream, result, error.out());
    if (done_) return;
    if (count < 0) {
        request_->setResponseRecord(responseRecord(message_.get()));
        return fail(error.get());
    }
    if (count == 0) {
        request_->setResponseRecord(responseRecord(message_.get()));
        // Counted as sent: a decoded body has another length, a small compressed one
        // even a shorter one.
        SoupMessageMetrics* metrics = soup_message_get_metrics(message_.get());
        if (expectedLength_ && metrics &&
            size_t(soup_message_metrics_get_response_body_bytes_received(metrics)) < *expectedLength_)
            return fail(kConnectionLost);
        if (!take({}, true)) return;
        // Room taken for a body of unknown size goes back where the body used little of it.
        if (body_.capacity() > 2 * body_.size() + kLargestRead) body_.shrink_to_fit();
        return finish(std::move(body_));
    }
    if (take({chunk_.get(), size_t(count)}, false)) readNext();
}

bool Load::take(std::span<const uint8_t> bytes, bool atEnd) {
    std::string failure;
    try {
        if (decoder_) decoder_->decode(bytes, atEnd, body_, kMaximumBody);
        else appendWithinLimit(body_, bytes, kMaximumBody);
        return true;
    } catch (const ContentDecoder::TooLarge&) {
        failure = RequestBridgeError::tooLargeToLoad("The response").description();
    } catch (const LocalizedError& error) {
        failure = error.description();
    } catch (const std::bad_alloc&) {
        failure = RequestBridgeError::notEnoughMemory().description();
    }
    // What was read so far goes at once, not when the load object goes.
    std::vector<uint8_t>().swap(body_);
    request_->setResponseRecord(responseRecord(message_.get()));
    fail(failure);
    return false;
}

void Load::loadFile(const std::string& url) {
    request_->setResponseRecord(std::nullopt);
    GRef<GFile> file = adoptGRef(g_file_new_for_uri(url.c_str()));
    // A FIFO would hold a worker thread and the script's promise for ever, and a device
    // would fill memory: only regular files. A generated one that reports no size (like
    // /proc/self/pagemap, the whole address space) is read up to a bound. Missing files
    // and folders get GIO's own errors below.
    GRef<GFileInfo> info = adoptGRef(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_SPECIAL) {
        GCharPtr name(g_file_get_parse_name(file.get()));
        return fail(std::string("The file ") + name.get() + " cannot be loaded: it is not a regular file.");
    }
    if (info && g_file_info_get_size(info.get()) > goffset(kMaximumBody))
        return fail(RequestBridgeError::tooLargeToLoad("The file").description());
    fileReadLimit_ = info && g_file_info_get_size(info.get()) == 0 ? platform::mostOfASizelessFile : kMaximumBody;
    g_file_load_partial_contents_async(
        file.get(), cancellable_.get(),
        [](const char*, goffset size, gpointer data) -> gboolean {
            auto& load = *static_cast<std::shared_ptr<Load>*>(data);
            if (std::uint64_t(size) <= load->fileReadLimit_) return TRUE;
            load->fileTooLarge_ = true;
            return FALSE;
        },
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto load = take(data);
            char* contents = nullptr;
            gsize length = 0;
            GErrorHolder error;
            if (!g_file_load_partial_contents_finish(G_FILE(source), result, &contents, &length, nullptr, error.out()))
                return load->fail(error.get());
            GCharPtr owned(contents);
            if (load->fileTooLarge_)
                return load->fail(load->fileReadLimit_ == kMaximumBody
                                      ? RequestBridgeError::tooLargeToLoad("The file").description()
                                      : std::string(platform::FileTooLargeError(load->fileReadLimit_).what()));
            auto* bytes = reinterpret_cast<const uint8_t*>(contents);
            try {
                load->finish(std::vector<uint8_t>(bytes, bytes + length));
            } catch (const std::bad_alloc&) {
                load->fail(RequestBridgeError::notEnoughMemory().description());
            }
        },
        hold(shared_from_this()));
}

void Load::fail(GError* error) {
    if (timedOut_ && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return fail(kTimedOut);
    if (platform::handshakeWasRefused(message_.get())) return fail(kUnacceptableCertificate);
    fail(error && error->message ? std::string(error->message) : std::string("The request failed."));
}

void Load::fail(const std::string& description) {
    if (done_) return;
    if (completion_) {
        auto completion = std::move(completion_);
        stop();
        completion(description);
        return;
    }
    promise_.reject(LocalizedError(description));
    stop();
}

void Load::finish(std::vector<uint8_t> bytes) {
    if (done_) return;
    if (completion_) {
        Fetched fetched{std::move(bytes), "text/html", ""};
        if (message_) {
            GHashTable* params = nullptr;
            const char* type = soup_message_headers_get_content_type(soup_message_get_response_headers(message_.get()), &params);
            const char* charset = params ? static_cast<const char*>(g_hash_table_lookup(params, "charset")) : nullptr;
            if (type) fetched.mimeType = type;
            if (charset) fetched.charset = charset;
            if (params) g_hash_table_destroy(params);
        }
        auto completion = std::move(completion_);
        stop();
        completion(std::move(fetched));
        return;
    }
    settleWith(std::move(bytes));
    stop();
}

void Load::settleWith(std::vector<uint8_t> bytes) {
    // Text and JSON take copies of a body that may be the largest a load holds.
    try {
        settleAs(std::move(bytes));
    } catch (const std::bad_alloc&) {
        promise_.reject(RequestBridgeError::notEnoughMemory());
    } catch (const LocalizedError& error) {
        promise_.reject(error);
    }
}

std::string Load::jsonUnreadable() const {
    // An error page is the usual body that is no JSON: the status says why at once.
    const guint status = message_ ? soup_message_get_status(message_.get()) : 0;
    if (status == 0 || (status >= 200 && status < 300)) return kJSONUnreadable;
    std::string text = std::string(kJSONUnreadable, std::strlen(kJSONUnreadable) - 1) + "; the server answered with status " +
                       std::to_string(status);
    if (const char* phrase = soup_status_get_phrase(status); phrase && *phrase && std::strcmp(phrase, "Unknown Error") != 0)
        text += std::string(" ") + phrase;
    return text + ".";
}

void Load::settleAs(std::vector<uint8_t> bytes) {
    JSCContext* ctx = context_.get();
    switch (transform_) {
    case RequestBridge::Transform::data:
        promise_.resolve(toJS(ctx, DataBridge::make(std::move(bytes))));
        return;
    case RequestBridge::Transform::string: {
        auto text = DataBridge(std::move(bytes)).toRawString();
        if (!text) return promise_.reject(RequestBridgeError::cannotParseResponseToString());
        promise_.resolve(js::string(ctx, *text));
        return;
    }
    case RequestBridge::Transform::json: {
        size_t offset = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        std::string text(bytes.begin() + offset, bytes.end());
        if (text.empty() || !g_utf8_validate_len(text.data(), text.size(), nullptr) ||
            text.find('\0') != std::string::npos)
            return promise_.reject(LocalizedError(jsonUnreadable()));
        // Parsed by the script's own engine, so key order and numbers come out as the
        // script would read them; a parse error is ours to report, not the run's.
        jsc_context_push_exception_handler(ctx, [](JSCContext*, JSCException*, gpointer) {}, nullptr, nullptr);
        OwnedValue value = js::adopt(jsc_value_new_from_json(ctx, text.c_str()));
        jsc_context_pop_exception_handler(ctx);
        jsc_context_clear_exception(ctx);
        // Only an object or an array at the top, as the platform's parser reads JSON.
        if (!value || !jsc_value_is_object(value.get()))
            return promise_.reject(LocalizedError(jsonUnreadable()));
        promise_.resolve(value);
        return;
    }
    case RequestBridge::Transform::image: {
        std::optional<platform::PlatformImage> image;
        auto hooks = ExecutorHooks::of(ctx);
        auto limit = hooks ? hooks->maximumReadImageSize() : std::nullopt;
        if (limit) {
            image = ImageDownsampler::downsampledImage(bytes, int(std::max(limit->width, limit->height)));
        } else {
            image = platform::PlatformImage::fromData(bytes);
        }
        if (!image) return promise_.reject(RequestBridgeError::cannotParseResponseToImage());
        promise_.resolve(toJS(ctx, ImageBridge::make(*image)));
        return;
    }
    }
}

void Load::stop() {
    if (done_) return;
    done_ = true;
    g_cancellable_cancel(cancellable_.get());
    if (timeout_) g_source_destroy(timeout_.get());
    stream_.reset();
    runEnd_.reset();
}

}  // namespace

unsigned timeoutMilliseconds(double seconds) {
    if (std::isnan(seconds) || seconds <= 0) return kDefaultTimeoutMs;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= double(G_MAXUINT) ? G_MAXUINT : unsigned(ms);
}

void start(std::shared_ptr<RequestBridge> request, HttpRequestDescription description,
           RequestBridge::Transform transform, JSCContext* ctx, Promise<OwnedValue> promise) {
    auto load = std::make_shared<Load>(std::move(request), transform, ctx, std::move(promise));
    load->begin(description);
}

void fetch(std::shared_ptr<RequestBridge> request, HttpRequestDescription description, JSCContext* ctx,
           FetchCompletion completion) {
    auto load = std::make_shared<Load>(std::move(request), ctx, std::move(completion));
    load->begin(description);
}

}  // namespace HttpLoad

}  // namespace velmora
