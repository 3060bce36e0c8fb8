/*
 * Runs one preview through the current call's hooks, guarded by a flag that the dismissal callback
 * or a throw lowers.
 */
#include "VelmoraKit/widgets/WidgetPresenter.h"

namespace velmora {

Promise<void> WidgetPresenter::present(const WidgetData& data, WidgetFamily family) {
    if (isPresented_) throw WidgetPresenterError::widgetIsAlreadyPresented();
    Promise<void> promise;
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return promise;
    // Raised before the hand-over, so a dismissal that arrives during the call is not overwritten
    // afterwards.
    isPresented_ = true;
    std::weak_ptr<WidgetPresenter> weak = weak_from_this();
    auto didDismiss = [weak, promise] {
        if (auto self = weak.lock()) self->isPresented_ = false;
        promise.resolve();
    };
    try {
        hooks->presentPreview(std::make_shared<WidgetData>(data), family, didDismiss);
    } catch (...) {
        isPresented_ = false;
        throw;
    }
    return promise;
}

}  // namespace velmora
