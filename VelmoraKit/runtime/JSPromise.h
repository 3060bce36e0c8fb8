#pragma once
// A promise made in a given context by native code that holds the context itself
// (a callback's context rather than a member's return value).
//
//   static JSValueRef fetch(CallContext& call) {
//       auto promise = JSPromise<std::string>::make(call.context());
//       startWork([promise](Result<std::string> r) { promise->complete(r); });  // on the main thread
//       return promise->backingPromise();
//   }
//
// Bridge members return Promise<T> instead (Promise.h), which needs no context. Both
// share one implementation: a pending JSPromise is dropped when its run is cleaned up
// and later settlements do nothing. A JSPromise keeps its script promise, and with it
// the context, until it is released, so hold it only in the pending work (never
// inside an object the same context owns). Settle it on the main thread.

#include "VelmoraKit/runtime/Promise.h"

#include <exception>
#include <memory>
#include <string>

namespace velmora {

class JSPromiseBase {
public:
    virtual ~JSPromiseBase() = default;
    // What the bridge returns to the script; undefined when the context's Promise was
    // replaced by something that is not a constructor (the script then gets the error).
    JSValueRef backingPromise() const { return backingPromise_; }
    const std::string& uuid() const { return core_->uuid(); }
    JSCContext* context() const { return context_; }

    void resolveWithValue(const JSValueRef& value) {
        core_->resolve([value](JSCContext* ctx) { return value ? value : js::undefined(ctx); });
    }
    // Rejects with a new Error of the promise's context carrying `description`.
    void rejectWithDescription(const std::string& description) { core_->reject(description); }
    void reject(const std::exception_ptr& error) { rejectWithDescription(describeError(error)); }

protected:
    explicit JSPromiseBase(JSCContext* ctx);
    const std::shared_ptr<PromiseCore>& core() const { return core_; }

private:
    JSCContext* context_;  // kept alive by backingPromise_
    std::shared_ptr<PromiseCore> core_;
    JSValueRef backingPromise_;
};

template <typename T>
class JSPromise : public JSPromiseBase {
public:
    // Creates the promise in `ctx` (the context of the script's current call).
    static std::shared_ptr<JSPromise> make(JSCContext* ctx) { return std::shared_ptr<JSPromise>(new JSPromise(ctx)); }
    void resolve(const T& value) {
        core()->resolve([value](JSCContext* ctx) { return toJS<T>(ctx, value); });
    }
    void complete(const platform::Result<T>& result) {
        if (result.isSuccess()) resolve(result.value());
        else reject(result.error());
    }

private:
    explicit JSPromise(JSCContext* ctx) : JSPromiseBase(ctx) {}
};

// A promise without a result value; scripts receive an empty object.
template <>
class JSPromise<void> : public JSPromiseBase {
public:
    static std::shared_ptr<JSPromise> make(JSCContext* ctx) { return std::shared_ptr<JSPromise>(new JSPromise(ctx)); }
    void resolve() {
        core()->resolve([](JSCContext* ctx) { return js::adopt(jsc_value_new_object(ctx, nullptr, nullptr)); });
    }

private:
    explicit JSPromise(JSCContext* ctx) : JSPromiseBase(ctx) {}
};

}  // namespace velmora
