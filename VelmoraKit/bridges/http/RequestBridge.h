#pragma once
// `Request`: an HTTP (or file:, data:) request a script configures and loads. Each
// load sends the fields as they are when it starts and settles its own promise with
// the body as Data, text, a parsed JSON value or an Image; `response` then describes
// the HTTP answer of whichever load finished last.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class DataBridge;
class ImageBridge;
class RunScope;

class RequestBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static RequestBridgeError cannotAddContentWithNameToMultipartBody(const std::string& name) {
        return RequestBridgeError("Cannot add '" + name + "' to the multipart body.");
    }
    static RequestBridgeError cannotAddFileToMultipartBecauseFileCouldNotBeRead(const std::string& path) {
        return RequestBridgeError("Cannot add file to the multipart request because the file could not be read: '" +
                                  path + "'");
    }
    static RequestBridgeError cannotCreateURL() { return RequestBridgeError("The URL is invalid."); }
    static RequestBridgeError dataUnavailable() { return RequestBridgeError("No data is available."); }
    static RequestBridgeError cannotParseResponseToString() {
        return RequestBridgeError("Cannot parse response to a string.");
    }
    static RequestBridgeError cannotParseResponseToImage() {
        return RequestBridgeError("Cannot parse response to an image.");
    }
    static RequestBridgeError cannotCreateMultipartBody() { return RequestBridgeError("Cannot create multipart body."); }
    // `what` ("The response", "The file") past the most one load holds, which it names.
    static RequestBridgeError tooLargeToLoad(const std::string& what);
    static RequestBridgeError notEnoughMemory() {
        return RequestBridgeError("There is not enough memory to hold the response.");
    }
    static RequestBridgeError invalidBase64InDataURL() {
        return RequestBridgeError("The data URL's Base64 text is not valid.");
    }
    static RequestBridgeError cannotAddImageToMultipartBecauseMIMETypeIsUnsupported() {
        return RequestBridgeError(
            "Cannot add the image to the multipart request. Only JPEG and PNG files are supported.");
    }
};

// Header fields in the order set; names compared without regard to case.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;
// Sets `name` to `value`, replacing a field of that name in any case.
void setHeaderField(HeaderFields& fields, const std::string& name, const std::string& value);

// What a load sends, taken from a Request's fields when the load starts.
struct HttpRequestDescription {
    std::string url;  // parsed and valid
    std::string method;
    HeaderFields headers;
    std::optional<std::vector<uint8_t>> body;
    double timeoutSeconds = 60;
};

class RequestBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(RequestBridge)
public:
    struct MultipartContent {
        enum class Kind { parameter, file };
        Kind kind = Kind::parameter;
        std::string name;
        std::string value;  // parameter
        std::vector<uint8_t> data;  // file
        std::string mimeType;
        std::string filename;
    };
    enum class Transform { data, string, json, image };

    static std::shared_ptr<RequestBridge> make(std::string url);
    // A Request describing a request that is about to be sent (a redirect's next hop).
    static std::shared_ptr<RequestBridge> fromDescription(const HttpRequestDescription& description);
    ~RequestBridge() override;

    static void declare(ClassBuilder<RequestBridge>& c);

    std::string url() const { return url_; }
    // A value of another type stores the default (the empty text, no headers, no
    // body, 60 seconds, false), without an error.
    void setURL(OrDefault<std::string> url) { url_ = std::move(url.value); }
    std::string method() const { return method_; }
    void setMethod(OrDefault<std::string> method) { method_ = std::move(method.value); }
    std::map<std::string, std::string> headers() const;
    void setHeaders(OrDefault<std::map<std::string, std::string>> fields);
    OwnedValue body() const;
    void setBody(Lenient<NativeValue> body);
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(Defaulted<double> seconds) { timeoutInterval_ = seconds; }
    OwnedValue onRedirect() const;
    void setOnRedirect(Callback handler);
    OwnedValue response() const;
    bool allowInsecureRequest() const { return allowInsecureRequest_; }
    void setAllowInsecureRequest(Defaulted<bool> allow) { allowInsecureRequest_ = allow; }

    Promise<OwnedValue> load(CallContext& call);
    Promise<OwnedValue> loadString(CallContext& call);
    Promise<OwnedValue> loadJSON(CallContext& call);
    Promise<OwnedValue> loadImage(CallContext& call);

    void addParameterToMultipart(std::string name, std::string value);
    void addFileDataToMultipart(std::shared_ptr<DataBridge> data, std::string mimeType, std::string name,
                                std::string filename);
    void addFileToMultipart(std::string filePath, std::string name, Lenient<std::string> filename);
    void addImageToMultipart(std::shared_ptr<ImageBridge> image, std::string name, std::optional<std::string> filename);

    // The request a load sends: the URL parsed, the headers merged over
    // `additionalHeaders`, the body or the multipart parts. Throws cannotCreateURL or
    // an error of the multipart body.
    HttpRequestDescription makeURLRequest(const HeaderFields& additionalHeaders = {}) const;
    static std::vector<uint8_t> makeMultipartBody(const std::vector<MultipartContent>& contents,
                                                  const std::string& boundary);

    // Empty until the first multipart part is added.
    const std::string& boundary() const { return boundary_; }
    bool hasRedirectHandler() const { return redirectHandlerSet_; }
    // Calls the script's redirect function in `ctx` with a Request for the proposed
    // next hop; the function's result, or null when it threw or is gone.
    OwnedValue callRedirectHandler(JSCContext* ctx, const std::shared_ptr<RequestBridge>& proposed);
    // What `response` describes from now on: nothing, or the record `build` makes. A
    // load hands over how to build it rather than the record, because most scripts
    // never read `response` and building it is a good part of what a small load costs;
    // it is built once, when first read. `build` must capture whatever could change
    // meanwhile (the cookie jar) when it is made.
    void setResponseRecord(std::nullopt_t) { response_.reset(); buildResponse_ = nullptr; }
    void setResponseRecord(std::function<NativeDictionary()> build) { response_.reset(); buildResponse_ = std::move(build); }

private:
    RequestBridge() = default;
    Promise<OwnedValue> startLoad(CallContext& call, Transform transform);
    void addMultipartContent(MultipartContent part);

    std::string url_;
    std::string method_ = "GET";
    HeaderFields headers_;
    std::optional<NativeValue> body_;
    mutable std::optional<NativeDictionary> response_;
    mutable std::function<NativeDictionary()> buildResponse_;
    bool allowInsecureRequest_ = false;
    double timeoutInterval_ = 60;
    bool redirectHandlerSet_ = false;
    std::string boundary_;
    bool isMultipart_ = false;
    std::vector<MultipartContent> multipartContents_;
    // The redirect function lives in the run's scope (a script value must not live in
    // an object its own context owns); this names the run whose scope holds it.
    std::weak_ptr<RunScope> redirectScope_;
};

}  // namespace velmora
