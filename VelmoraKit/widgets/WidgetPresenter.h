#pragma once
// Previews a script-built widget through the current run context and gives the
// script a promise that settles when the preview is over. One presenter per list
// widget keeps that widget from being previewed twice at a time.

#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/widgets/WidgetData.h"

#include <memory>

namespace velmora {

class WidgetPresenterError : public LocalizedError {
public:
    static WidgetPresenterError widgetIsAlreadyPresented() {
        return WidgetPresenterError("The widget is already presented.");
    }

private:
    using LocalizedError::LocalizedError;
};

// A promise of the context with its resolve and reject functions, kept by native code
// (never by an object the context owns) until the work is done.
class PendingPromise {
public:
    explicit PendingPromise(JSCContext* ctx);
    JSValueRef promise() const { return promise_; }
    void resolve();
    void reject(const std::string& message);

private:
    JSCContext* context_;
    JSValueRef promise_, resolve_, reject_;
    bool settled_ = false;
};

class WidgetPresenter : public std::enable_shared_from_this<WidgetPresenter> {
public:
    bool isPresented() const { return isPresented_; }

    // The promise of the preview. While a preview is up, raises "The widget is already
    // presented." in `ctx` and returns a rejected promise. Without a run context nothing
    // is shown and the promise stays pending. A run context that refuses raises its
    // message and rejects; the presenter is free again at once.
    JSValueRef present(JSCContext* ctx, const WidgetData& data, WidgetFamily family);

private:
    bool isPresented_ = false;
};

}  // namespace velmora
