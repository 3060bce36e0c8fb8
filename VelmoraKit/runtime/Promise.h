#pragma once
// The standard way a bridge member answers later: it returns a Promise<T>, the
// script receives a Promise of its calling context, and the bridge settles it from
// the main queue when the work is done.
//
//   Promise<std::string> TextFileBridge::read(std::string path) {
//       Promise<std::string> promise;
//       queue.addOperation(work, [promise](const platform::Result<std::string>& r) {
//           promise.complete(r);   // on the main thread
//       });
//       return promise;
//   }
//
// ClassBuilder creates the script's promise when the member returns (a settlement
// made before that is applied then). `resolve` converts its value like any other
// return value (ToJS.h); `reject` rejects with an Error carrying the error's text.
// Copies of a Promise are handles of the same promise; only the first settlement
// counts.
//
// A pending promise is registered with its run's scope: when the run is cleaned up it
// is dropped, which releases the context, and any later settlement does nothing. The
// handle holds no script value after it was settled or dropped, so it may outlive the
// run in any callback. Settle on the main thread only.

#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/runtime/ToJS.h"
#include "platform/Result.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

// A value of the engine's C API (see EngineAPI.h, which only the runtime's sources
// include).
struct OpaqueJSValue;

namespace velmora {

// A type whose values a promise hands to the script straight as engine values, without
// a GLib wrapper per value, specialises this with `available` true and
//   static const OpaqueJSValue* convert(JSCContext* ctx, const T& value);
// which makes the value in `ctx` (a raw value the engine keeps only while it is on the
// stack; it is used at once), and
//   static OwnedValue convertThroughGLib(JSCContext* ctx, const T& value);
// which makes the same value where scripts run on the GLib API (EngineInternals.h).
template <typename T>
struct ToEngineValue {
    static constexpr bool available = false;
};

// The state all handles of one promise share.
class PromiseCore : public std::enable_shared_from_this<PromiseCore> {
public:
    using MakeValue = std::function<OwnedValue(JSCContext*)>;
    using MakeEngineValue = std::function<const OpaqueJSValue*(JSCContext*)>;

    // Creates the script's promise in `ctx` and returns it. When `ctx` has no usable
    // Promise constructor, raises an Error in `ctx` and returns undefined. Binding a
    // second time returns the same promise; a dropped core returns undefined.
    OwnedValue bind(JSCContext* ctx);
    // Fulfils with the value `makeValue` builds in the promise's context; a value
    // that cannot be built rejects with its error's text.
    void resolve(MakeValue makeValue);
    // The same with a value made by the engine's C API (see ToEngineValue).
    void resolveWithEngineValue(MakeEngineValue makeValue);
    void reject(const std::string& description);
    // Forgets the script's promise without settling it (its run was cleaned up).
    void drop();

    // Neither settled nor dropped.
    bool isPending() const { return (phase_ == Phase::unbound && !early_) || phase_ == Phase::bound; }
    // Made when the promise is bound: the name of the global that carried its executor.
    const std::string& uuid() const { return uuid_; }

private:
    enum class Phase { unbound, bound, settled, dropped };
    struct Settlement {
        bool fulfilled;
        MakeValue makeValue;
        MakeEngineValue makeEngineValue;
        std::string description;
    };
    void settle(Settlement settlement);
    void apply(const Settlement& settlement);
    // The same where scripts run on the GLib API.
    OwnedValue bindThroughGLib(JSCContext* ctx);
    void applyThroughGLib(const Settlement& settlement);
    // What binding does once the script's promise is made.
    OwnedValue finishBinding();
    void release();

    Phase phase_ = Phase::unbound;
    std::string uuid_;
    std::optional<Settlement> early_;  // settled before it was bound
    GRef<JSCContext> context_;
    OwnedValue promise_;
    // The resolving functions, protected from the engine's collector while bound;
    // where scripts run on the GLib API, held as its values instead.
    const OpaqueJSValue* resolve_ = nullptr;
    const OpaqueJSValue* reject_ = nullptr;
    OwnedValue resolveFunction_;
    OwnedValue rejectFunction_;
    // The context's settler while the run keeps it (null otherwise): looked up once,
    // when the promise is made, not again when it settles.
    OpaqueJSValue* settler_ = nullptr;
    RunScope::Registration registration_;
};

template <typename T>
class Promise {
public:
    Promise() : core_(std::make_shared<PromiseCore>()) {}

    void resolve(T value) const {
        if constexpr (ToEngineValue<T>::available) {
            if (engine::internalsUsable())
                core_->resolveWithEngineValue(
                    [value = std::move(value)](JSCContext* ctx) { return ToEngineValue<T>::convert(ctx, value); });
            else
                core_->resolve(
                    [value = std::move(value)](JSCContext* ctx) { return ToEngineValue<T>::convertThroughGLib(ctx, value); });
        } else
            core_->resolve([value = std::move(value)](JSCContext* ctx) { return toJS<T>(ctx, value); });
    }
    void reject(const std::exception& error) const { core_->reject(errorText(error)); }
    void reject(const std::exception_ptr& error) const { core_->reject(describeError(error)); }
    void complete(const platform::Result<T>& result) const {
        if (result.isSuccess()) resolve(result.value());
        else reject(result.error());
    }
    bool isPending() const { return core_->isPending(); }

    // What ClassBuilder does with a returned promise.
    OwnedValue bind(JSCContext* ctx) const { return core_->bind(ctx); }

private:
    std::shared_ptr<PromiseCore> core_;
};

// Fulfils with undefined.
template <>
class Promise<void> {
public:
    Promise() : core_(std::make_shared<PromiseCore>()) {}

    void resolve() const {
        core_->resolve([](JSCContext* ctx) { return js::undefined(ctx); });
    }
    void reject(const std::exception& error) const { core_->reject(errorText(error)); }
    void reject(const std::exception_ptr& error) const { core_->reject(describeError(error)); }
    bool isPending() const { return core_->isPending(); }
    OwnedValue bind(JSCContext* ctx) const { return core_->bind(ctx); }

private:
    std::shared_ptr<PromiseCore> core_;
};

template <typename T>
struct ToJS<Promise<T>> {
    static OwnedValue convert(JSCContext* ctx, const Promise<T>& promise) { return promise.bind(ctx); }
};

}  // namespace velmora
