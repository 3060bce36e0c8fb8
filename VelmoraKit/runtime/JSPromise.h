#pragma once
// A promise of the script's context that a bridge returns at once and settles later
// from native code (a network reply, a picker, a query).
//
//   static JSValueRef fetch(CallContext& call) {
//       auto promise = JSPromise<std::string>::make(call.context());
//       startWork([promise](Result<std::string> r) { promise->complete(r); });  // on the main thread
//       return promise->backingPromise();
//   }
//
// A JSPromise keeps its context alive until it is released, so hold it only in the
// pending work (never inside an object the same context owns). Settle it on the main
// thread; work done elsewhere posts back through platform::MainQueue.

#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/ToJS.h"
#include "platform/Result.h"

#include <exception>
#include <memory>
#include <string>

namespace velmora {

class JSPromiseBase {
public:
    virtual ~JSPromiseBase() = default;
    // What the bridge returns to the script; undefined when the context's Promise was
    // replaced by something that is not a constructor (the script then gets the error).
    JSValueRef backingPromise() const { return backingPromise_ ? backingPromise_ : js::undefined(context_.get()); }
    const std::string& uuid() const { return uuid_; }
    JSCContext* context() const { return context_.get(); }

    void resolveWithValue(const JSValueRef& value);
    // Rejects with a new Error of the promise's context carrying `description`.
    void rejectWithDescription(const std::string& description);
    void reject(const std::exception_ptr& error) { rejectWithDescription(describeError(error)); }

protected:
    explicit JSPromiseBase(JSCContext* ctx);

private:
    GRef<JSCContext> context_;
    std::string uuid_;
    JSValueRef backingPromise_;
    JSValueRef resolveFunction_;
    JSValueRef rejectFunction_;
};

template <typename T>
class JSPromise : public JSPromiseBase {
public:
    // Creates the promise in `ctx` (the context of the script's current call).
    static std::shared_ptr<JSPromise> make(JSCContext* ctx) { return std::shared_ptr<JSPromise>(new JSPromise(ctx)); }
    void resolve(const T& value) { resolveWithValue(toJS(context(), value)); }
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
    void resolve() { resolveWithValue(js::adopt(jsc_value_new_object(context(), nullptr, nullptr))); }

private:
    explicit JSPromise(JSCContext* ctx) : JSPromiseBase(ctx) {}
};

}  // namespace velmora
