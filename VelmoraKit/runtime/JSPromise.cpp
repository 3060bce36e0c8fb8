/*
 * Refuses a null context before binding a new core to it, then keeps the script promise that bind
 * returns.
 */
#include "VelmoraKit/runtime/JSPromise.h"

namespace velmora {

JSPromiseBase::JSPromiseBase(JSCContext* ctx)
    : context_(ctx), core_(std::make_shared<PromiseCore>()) {
    if (!ctx) throw LocalizedError("A promise can only be created while a script calls native code.");
    backingPromise_ = core_->bind(ctx);
}

}  // namespace velmora
