#pragma once
// One load of a Request: sends it (HTTP through libsoup, file: through GIO, data:
// decoded in place), follows redirects, reads the body and settles the load's own
// promise. A load keeps its Request and promise alive until it settles; a time-out
// or the end of the script's run cancels it.

#include "VelmoraKit/bridges/http/RequestBridge.h"
#include "VelmoraKit/runtime/Promise.h"

#include <memory>

namespace velmora {

namespace HttpLoad {

// Starts the load for a script of `ctx`; `description` was built from `request` already.
void start(std::shared_ptr<RequestBridge> request, HttpRequestDescription description,
           RequestBridge::Transform transform, JSCContext* ctx, Promise<JSValueRef> promise);

// The time-out a load uses for a Request's `timeoutInterval`, in milliseconds: the
// 60 s default for a value that is not a positive number.
unsigned timeoutMilliseconds(double seconds);

}  // namespace HttpLoad

}  // namespace velmora
