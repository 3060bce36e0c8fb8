#include "VelmoraKit/runtime/ClassBuilder.h"

namespace velmora {

JSCValue* CallContext::argument(size_t index) {
    if (args_ && index < args_->len) return static_cast<JSCValue*>(g_ptr_array_index(args_, index));
    undefinedValues_.push_back(js::undefined(context_));
    return undefinedValues_.back().get();
}

namespace binding {

gpointer refusingConstructor(GPtrArray*, gpointer jsName) {
    JSCContext* ctx = jsc_context_get_current();
    GRef<JSCException> exception = adoptGRef(
        jsc_exception_new_with_name_printf(ctx, "TypeError", "%s is not a constructor.", static_cast<const char*>(jsName)));
    jsc_context_throw_exception(ctx, exception.get());
    return nullptr;
}

}  // namespace binding
}  // namespace velmora
