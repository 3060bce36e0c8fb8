#pragma once
// One load of a Request: sends it (HTTP through libsoup, file: through GIO, data:
// decoded in place), follows redirects, reads the body and settles the load's own
// promise. A load keeps its Request and promise alive until it settles; a time-out
// or the end of the script's run cancels it.

#include "VelmoraKit/bridges/http/RequestBridge.h"
#include "VelmoraKit/runtime/Promise.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

namespace HttpLoad {

// Starts the load for a script of `ctx`; `description` was built from `request` already.
void start(std::shared_ptr<RequestBridge> request, HttpRequestDescription description,
           RequestBridge::Transform transform, JSCContext* ctx, Promise<OwnedValue> promise);

// A body a load read for native code, with the content type and character set its
// answer named (none for an answer that named none).
struct Fetched {
    std::vector<uint8_t> body;
    std::string mimeType;
    std::string charset;
};
// The body, or the description of why the load failed (a time-out, a body past the
// bound, a refused certificate: the texts a script's load rejects with).
using FetchCompletion = std::function<void(std::variant<Fetched, std::string> outcome)>;

// The same load as `start`, bounds, decoder and time-out included, for native code that
// shows the body rather than handing it to the script: `completion` runs once on the
// main thread, unless the run of `ctx` ends first.
void fetch(std::shared_ptr<RequestBridge> request, HttpRequestDescription description, JSCContext* ctx,
           FetchCompletion completion);

// The time-out a load uses for a Request's `timeoutInterval`, in milliseconds: the
// 60 s default for a value that is not a positive number.
unsigned timeoutMilliseconds(double seconds);

}  // namespace HttpLoad

}  // namespace velmora
