#pragma once
// Previews a script-built widget through the current run context and gives the
// script a promise that settles when the preview is over. One presenter per list
// widget keeps that widget from being previewed twice at a time.

#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/Promise.h"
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

class WidgetPresenter : public std::enable_shared_from_this<WidgetPresenter> {
public:
    bool isPresented() const { return isPresented_; }

    // The promise of the preview, fulfilled when it is dismissed. While a preview is
    // up, throws "The widget is already presented.". Without a run context nothing is
    // shown and the promise stays pending. A run context that refuses throws its
    // error; the presenter is free again at once.
    Promise<void> present(const WidgetData& data, WidgetFamily family);

private:
    bool isPresented_ = false;
};

}  // namespace velmora
