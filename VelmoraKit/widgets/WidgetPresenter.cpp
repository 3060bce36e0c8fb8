#include "VelmoraKit/widgets/WidgetPresenter.h"

namespace velmora {

namespace {
struct ResolvingFunctions {
    JSValueRef resolve, reject;
};

JSCValue* storeResolvingFunctions(GPtrArray* args, gpointer data) {
    auto* slots = static_cast<ResolvingFunctions*>(data);
    if (args && args->len >= 2) {
        slots->resolve = JSValueRef(static_cast<JSCValue*>(args->pdata[0]));
        slots->reject = JSValueRef(static_cast<JSCValue*>(args->pdata[1]));
    }
    return jsc_value_new_undefined(jsc_context_get_current());
}
}  // namespace

PendingPromise::PendingPromise(JSCContext* ctx) : context_(ctx) {
    ResolvingFunctions slots;
    JSValueRef executor = js::adopt(jsc_value_new_function_variadic(
        ctx, nullptr, G_CALLBACK(storeResolvingFunctions), &slots, nullptr, JSC_TYPE_VALUE));
    JSValueRef constructor = js::adopt(jsc_context_get_value(ctx, "Promise"));
    promise_ = js::adopt(jsc_value_constructor_call(constructor.get(), JSC_TYPE_VALUE, executor.get(), G_TYPE_NONE));
    resolve_ = slots.resolve;
    reject_ = slots.reject;
}

void PendingPromise::resolve() {
    if (settled_ || !resolve_) return;
    settled_ = true;
    JSValueRef result = js::adopt(jsc_value_function_call(resolve_.get(), G_TYPE_NONE));
}

void PendingPromise::reject(const std::string& message) {
    if (settled_ || !reject_) return;
    settled_ = true;
    JSValueRef error = js::newError(context_, message);
    JSValueRef result = js::adopt(jsc_value_function_call(reject_.get(), JSC_TYPE_VALUE, error.get(), G_TYPE_NONE));
}

JSValueRef WidgetPresenter::present(JSCContext* ctx, const WidgetData& data, WidgetFamily family) {
    auto promise = std::make_shared<PendingPromise>(ctx);
    if (isPresented_) {
        auto error = WidgetPresenterError::widgetIsAlreadyPresented();
        promise->reject(error.description());
        js::throwError(ctx, error.description());
        return promise->promise();
    }
    isPresented_ = true;
    auto hooks = ExecutorHooks::current();
    if (!hooks) {
        isPresented_ = false;
        return promise->promise();
    }
    std::weak_ptr<WidgetPresenter> weak = weak_from_this();
    auto didDismiss = [weak, promise] {
        if (auto self = weak.lock()) self->isPresented_ = false;
        promise->resolve();
    };
    try {
        hooks->presentPreview(std::make_shared<WidgetData>(data), family, didDismiss);
    } catch (const std::exception& error) {
        isPresented_ = false;
        promise->reject(error.what());
        js::throwError(ctx, error.what());
    }
    return promise->promise();
}

}  // namespace velmora
