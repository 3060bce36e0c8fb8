/*
 * Holds what a script sets on a Request and turns it into the description that HttpLoad sends. The
 * load methods share startLoad, which has makeURLRequest check the URL, merge the headers and
 * encode the body, then passes the description, a transform and a new promise to HttpLoad::start.
 * Multipart parts gather on the request as they are added, and from the first one on they are sent
 * in place of the body property. Redirect functions are kept in the state of the script run that
 * set them, under the request's address, so the setter, the caller and the destructor must agree
 * on which run that is.
 */
#include "VelmoraKit/bridges/http/RequestBridge.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/http/HttpLoad.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmora {

VELMORA_INSTALL_BRIDGE(RequestBridge)

void RequestBridge::declare(ClassBuilder<RequestBridge>& c) {
    // The response is registered with a getter only, so a script can read it but has no setter for
    // it here.
    c.constructor<&RequestBridge::make>({"url"})
        .property<&RequestBridge::url, &RequestBridge::setURL>("url")
        .property<&RequestBridge::method, &RequestBridge::setMethod>("method")
        .property<&RequestBridge::headers, &RequestBridge::setHeaders>("headers")
        .property<&RequestBridge::body, &RequestBridge::setBody>("body")
        .property<&RequestBridge::timeoutInterval, &RequestBridge::setTimeoutInterval>("timeoutInterval", byDefault(60.0))
        .handlerProperty<&RequestBridge::onRedirect, &RequestBridge::setOnRedirect>("onRedirect", {"request: @RequestBridge"})
        .property<&RequestBridge::response>("response")
        .property<&RequestBridge::allowInsecureRequest, &RequestBridge::setAllowInsecureRequest>("allowInsecureRequest",
                                                                                                byDefault(false))
        .method<&RequestBridge::load>("load")
        .method<&RequestBridge::loadString>("loadString")
        .method<&RequestBridge::loadJSON>("loadJSON")
        .method<&RequestBridge::loadImage>("loadImage")
        .method<&RequestBridge::addParameterToMultipart>("addParameterToMultipart", {"name", "value"})
        .method<&RequestBridge::addFileDataToMultipart>("addFileDataToMultipart", {"data", "mimeType", "name", "filename"})
        .method<&RequestBridge::addFileToMultipart>("addFileToMultipart", {"filePath", "name", "filename"})
        .method<&RequestBridge::addImageToMultipart>("addImageToMultipart", {"image", "name", "filename"});
}

RequestBridgeError RequestBridgeError::tooLargeToLoad(const std::string& what) {
    // Shifting right by 20 turns bytes into whole MiB: a bound of 3145728 bytes would read as 3
    // MiB.
    return RequestBridgeError(what + " is larger than " + std::to_string(DataBridge::kMaximumSize >> 20) +
                              " MiB, the most one load can hold.");
}

// Sets a field so that a name occurs once whatever its ASCII case. A match keeps its place in the
// list but takes the new spelling and value: setting "accept" to "text/plain" over "Accept:
// application/json" leaves the single field "accept: text/plain".
void setHeaderField(HeaderFields& fields, const std::string& name, const std::string& value) {
    for (auto& field : fields) {
        if (g_ascii_strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            field = {name, value};
            return;
        }
    }
    fields.emplace_back(name, value);
}

namespace {

// A random UUID makes it very unlikely that the boundary also occurs inside a part, which would
// end that part early; nothing searches the parts for it.
std::string newBoundary() {
    GCharPtr uuid(g_uuid_string_random());
    GCharPtr upper(g_ascii_strup(uuid.get(), -1));
    return std::string("Boundary-") + upper.get();
}

// The redirect functions of one run's requests. They are script values, so they live
// here, released when the run is cleaned up, and never inside the Request, which its
// script object (and so the context) owns.
struct RedirectHandlers {
    struct Handler {
        OwnedValue value;     // as the script set it, for reading back
        OwnedValue callable;  // the value, or a function throwing the engine's error for it
    };
    // Keyed by plain address, which keeps no request alive. An entry must go when its request
    // does, or a later request allocated at the same address would find a stranger's function.
    std::map<const RequestBridge*, Handler> handlers;
};

// A field or file name as web browsers write it between the quotes of a part's
// Content-Disposition: a quote or a line break, which would end the name or the header
// line and let the name add fields or whole parts of its own, is percent-escaped.
std::string quotedPartName(const std::string& name) {
    // For example, the name a"b comes out as a%22b.
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        switch (c) {
        case '"': result += "%22"; break;
        case '\r': result += "%0D"; break;
        case '\n': result += "%0A"; break;
        default: result += c;
        }
    }
    return result;
}

// A part's content type is written as it is, so it must stay on its header line.
bool isSafeContentType(const std::string& type) {
    // The byte is taken as unsigned so that those from 128 up are not seen as negative and refused
    // as control characters. A tab passes, and so does an empty type.
    return std::none_of(type.begin(), type.end(), [](unsigned char c) { return (c < 32 && c != '\t') || c == 127; });
}

}  // namespace

std::shared_ptr<RequestBridge> RequestBridge::make(std::string url) {
    auto request = std::shared_ptr<RequestBridge>(new RequestBridge());
    // The URL is stored unchecked. A malformed one shows up only in makeURLRequest, as a rejected
    // load rather than a failed construction.
    request->url_ = std::move(url);
    return request;
}

std::shared_ptr<RequestBridge> RequestBridge::fromDescription(const HttpRequestDescription& description) {
    auto request = make(description.url);
    // The remaining fields are taken over as they are, but an empty method becomes GET.
    request->method_ = description.method.empty() ? "GET" : description.method;
    request->headers_ = description.headers;
    request->timeoutInterval_ = description.timeoutSeconds;
    // Wrapped as a DataBridge, the form makeURLRequest turns back into bytes when this request is
    // loaded in its turn.
    if (description.body) request->body_ = NativeValue(std::shared_ptr<BridgeObject>(DataBridge::make(*description.body)));
    return request;
}

RequestBridge::~RequestBridge() {
    // The run may be over before the request is destroyed. Its state is touched only while the
    // scope still exists and has not ended.
    if (auto scope = redirectScope_.lock(); scope && !scope->hasEnded())
        scope->state<RedirectHandlers>()->handlers.erase(this);
}

std::map<std::string, std::string> RequestBridge::headers() const {
    std::map<std::string, std::string> result;
    for (const auto& [name, value] : headers_) result[name] = value;
    return result;
}

void RequestBridge::setHeaders(OrDefault<std::map<std::string, std::string>> fields) {
    headers_.clear();
    // The map hands over its names in byte order, capitals first, so of two names that differ only
    // in case the later one wins: "Accept" and "accept" leave just "accept" with its value.
    for (const auto& [name, text] : fields.value) setHeaderField(headers_, name, text);
}

OwnedValue RequestBridge::body() const {
    JSCContext* ctx = js::currentContext();
    if (!body_) return js::undefined(ctx);
    return toJS(ctx, *body_);
}

void RequestBridge::setBody(Lenient<NativeValue> body) {
    body_ = std::move(body);
    // A null body counts as none: it reads back as undefined and nothing is sent for it.
    if (body_ && body_->isNull()) body_.reset();
}

OwnedValue RequestBridge::onRedirect() const {
    JSCContext* ctx = js::currentContext();
    if (auto scope = redirectScope_.lock(); scope && !scope->hasEnded()) {
        auto& handlers = scope->state<RedirectHandlers>()->handlers;
        // Hands back the value exactly as the script set it, not the callable that a redirect
        // invokes.
        if (auto it = handlers.find(this); it != handlers.end()) return it->second.value;
    }
    return js::undefined(ctx);
}

void RequestBridge::setOnRedirect(Callback handler) {
    // Set even when the context belongs to no run, in which case the function itself is not
    // stored.
    redirectHandlerSet_ = true;
    if (auto scope = RunScope::of(jsc_value_get_context(handler.value.get()))) {
        // A request set again from another run must leave the old run's table before
        // redirectScope_ moves on. Afterwards nothing would lead back to that entry, and the
        // destructor would clear only the new table.
        if (auto old = redirectScope_.lock(); old && old != scope && !old->hasEnded())
            old->state<RedirectHandlers>()->handlers.erase(this);
        scope->state<RedirectHandlers>()->handlers[this] = {std::move(handler.value), std::move(handler.callable)};
        redirectScope_ = scope;
    }
}

OwnedValue RequestBridge::callRedirectHandler(JSCContext* ctx, const std::shared_ptr<RequestBridge>& proposed) {
    auto scope = redirectScope_.lock();
    // A null result means that no function could be called, because none was stored or its run is
    // over. It differs from whatever a called function returns.
    if (!scope || scope->hasEnded()) return nullptr;
    auto& handlers = scope->state<RedirectHandlers>()->handlers;
    auto it = handlers.find(this);
    if (it == handlers.end()) return nullptr;
    OwnedValue callable = it->second.callable;  // the function may replace itself
    return js::callFunction(ctx, callable.get(), {toJS(ctx, proposed)});
}

OwnedValue RequestBridge::response() const {
    JSCContext* ctx = js::currentContext();
    if (buildResponse_) {
        // The response is built on the first read and then kept, so later reads return the same
        // object. The builder is dropped only after it succeeds; if it throws, the next read tries
        // again.
        response_ = buildResponse_();
        buildResponse_ = nullptr;
    }
    if (!response_) return js::null(ctx);
    return toJS(ctx, NativeValue(*response_));
}

HttpRequestDescription RequestBridge::makeURLRequest(const HeaderFields& additionalHeaders) const {
    // Text a URL parser would take only after escaping (spaces, control characters)
    // is refused, as is anything that is not an absolute URL.
    const bool hasForbidden = std::any_of(url_.begin(), url_.end(), [](unsigned char c) { return c <= 32 || c == 127; });
    // These checks come before anything is copied or encoded, so a bad URL costs no work on the
    // body.
    if (url_.empty() || hasForbidden || !g_utf8_validate_len(url_.data(), url_.size(), nullptr) ||
        !g_uri_is_valid(url_.c_str(), G_URI_FLAGS_ENCODED, nullptr))
        throw RequestBridgeError::cannotCreateURL();

    HttpRequestDescription description;
    description.url = url_;
    description.method = method_;
    // Order decides which header wins. The load's own fields go in first, the script's replace
    // them, and the multipart type below replaces both: a script's "accept: text/plain" overrides
    // the JSON load's Accept, but its Content-Type gives way, since the receiver needs the
    // boundary to split the body.
    description.headers = additionalHeaders;
    for (const auto& [name, value] : headers_) setHeaderField(description.headers, name, value);
    description.timeoutSeconds = timeoutInterval_;
    if (isMultipart_) {
        setHeaderField(description.headers, "Content-Type", "multipart/form-data; boundary=" + boundary_);
        description.body = makeMultipartBody(multipartContents_, boundary_);
    } else if (body_ && body_->is<std::string>()) {
        const auto& text = body_->get<std::string>();
        description.body = std::vector<uint8_t>(text.begin(), text.end());
    } else if (body_ && body_->is<std::shared_ptr<BridgeObject>>()) {
        if (auto data = std::dynamic_pointer_cast<DataBridge>(body_->get<std::shared_ptr<BridgeObject>>()))
            description.body = data->backingData();
    }
    return description;
}

std::vector<uint8_t> RequestBridge::makeMultipartBody(const std::vector<MultipartContent>& contents,
                                                      const std::string& boundary) {
    // Every part opens with two dashes and the boundary, and a blank line parts its headers from
    // its content. With boundary B, a parameter a of value 1 gives the lines --B,
    // Content-Disposition: form-data; name="a", an empty line, 1, and finally --B--.
    std::vector<uint8_t> body;
    auto append = [&](const std::string& text) { body.insert(body.end(), text.begin(), text.end()); };
    const std::string crlf = "\r\n";
    for (const auto& part : contents) {
        // Texts reach here from script strings, which are always valid UTF-8.
        if (part.kind == MultipartContent::Kind::parameter) {
            append("--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + quotedPartName(part.name) + "\"" +
                   crlf + crlf + part.value + crlf);
        } else {
            append("--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + quotedPartName(part.name) +
                   "\"; filename=\"" + quotedPartName(part.filename) + "\"" + crlf + "Content-Type: " + part.mimeType +
                   crlf + crlf);
            body.insert(body.end(), part.data.begin(), part.data.end());
            // This line break belongs to the next boundary line, not to the file, so the receiver
            // gets the file's bytes unchanged.
            append(crlf);
        }
    }
    append("--" + boundary + "--" + crlf);
    return body;
}

Promise<OwnedValue> RequestBridge::startLoad(CallContext& call, Transform transform) {
    Promise<OwnedValue> promise;
    HeaderFields additional;
    if (transform == Transform::json) additional.emplace_back("Accept", "application/json");
    try {
        // Building the description can throw. Doing it inside the try turns a bad URL into a
        // rejected promise, so the script handles every such failure in one place.
        auto description = makeURLRequest(additional);
        HttpLoad::start(std::static_pointer_cast<RequestBridge>(shared_from_this()), std::move(description), transform,
                        call.context(), promise);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this handler has to stay ahead of the
        // general one to be reached.
        promise.reject(RequestBridgeError::notEnoughMemory());
    } catch (const std::exception& error) {
        promise.reject(error);
    }
    return promise;
}

void RequestBridge::addMultipartContent(MultipartContent part) {
    // Made with the first part: a request that never becomes multipart has no use for one.
    if (boundary_.empty()) boundary_ = newBoundary();
    // From here on makeURLRequest sends the parts and ignores body_, whichever of the two was set
    // first.
    isMultipart_ = true;
    multipartContents_.push_back(std::move(part));
}

// The four loads differ only in the transform handed on; the JSON one also makes startLoad ask for
// application/json.
Promise<OwnedValue> RequestBridge::load(CallContext& call) { return startLoad(call, Transform::data); }
Promise<OwnedValue> RequestBridge::loadString(CallContext& call) { return startLoad(call, Transform::string); }
Promise<OwnedValue> RequestBridge::loadJSON(CallContext& call) { return startLoad(call, Transform::json); }
Promise<OwnedValue> RequestBridge::loadImage(CallContext& call) { return startLoad(call, Transform::image); }

void RequestBridge::addParameterToMultipart(std::string name, std::string value) {
    MultipartContent part;
    part.kind = MultipartContent::Kind::parameter;
    part.name = std::move(name);
    part.value = std::move(value);
    addMultipartContent(std::move(part));
}

void RequestBridge::addFileDataToMultipart(std::shared_ptr<DataBridge> data, std::string mimeType, std::string name,
                                           std::string filename) {
    // The check runs before a part is made, so a refused type leaves the request as it was. The
    // name and filename need no such check, as quotedPartName escapes them when the body is
    // written.
    if (!isSafeContentType(mimeType)) throw RequestBridgeError::cannotAddContentWithNameToMultipartBody(name);
    MultipartContent part;
    part.kind = MultipartContent::Kind::file;
    part.data = data->backingData();
    part.mimeType = std::move(mimeType);
    part.name = std::move(name);
    part.filename = std::move(filename);
    addMultipartContent(std::move(part));
}

void RequestBridge::addFileToMultipart(std::string filePath, std::string name, Lenient<std::string> givenName) {
    // A filename that is no text fails like a file that cannot be read.
    if (givenName.isMismatch()) throw RequestBridgeError::cannotAddFileToMultipartBecauseFileCouldNotBeRead(filePath);
    // Only a regular file: a FIFO would block the run and a device would never end.
    std::string contents;
    // The file is read now, not when the load starts, so the part holds its contents as of this
    // call. Whatever goes wrong while reading is reported as the one error naming the path.
    try {
        contents = platform::readWholeFile(filePath);
    } catch (const std::exception&) {
        throw RequestBridgeError::cannotAddFileToMultipartBecauseFileCouldNotBeRead(filePath);
    }
    MultipartContent part;
    part.kind = MultipartContent::Kind::file;
    part.data.assign(contents.begin(), contents.end());
    part.mimeType = mimeTypeForFile(filePath);
    part.name = std::move(name);
    // Without a given name the last component of the path is used: /tmp/a.txt is sent as a.txt.
    part.filename = givenName ? *givenName : std::filesystem::path(filePath).filename().string();
    addMultipartContent(std::move(part));
}

void RequestBridge::addImageToMultipart(std::shared_ptr<ImageBridge> image, std::string name,
                                        std::optional<std::string> filename) {
    MultipartContent part;
    part.kind = MultipartContent::Kind::file;
    // JPEG at full quality is tried first, and PNG only when that yields nothing. The type and the
    // default filename follow the encoding used, while a filename from the script is kept whatever
    // its extension. If both fail, the error leaves before any part is added.
    if (auto jpeg = image->backingImage().jpegData(1.0)) {
        part.data = std::move(*jpeg);
        part.mimeType = "image/jpeg";
        part.filename = filename.value_or("image.jpg");
    } else if (auto png = image->backingImage().pngData()) {
        part.data = std::move(*png);
        part.mimeType = "image/png";
        part.filename = filename.value_or("image.png");
    } else {
        throw RequestBridgeError::cannotAddImageToMultipartBecauseMIMETypeIsUnsupported();
    }
    part.name = std::move(name);
    addMultipartContent(std::move(part));
}

}  // namespace velmora
