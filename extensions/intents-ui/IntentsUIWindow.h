#pragma once
// The window of the intents UI: the stored Siri UI specification's view, at the size
// the resolver chose for it.

#include "VelmoraKit/intents/SiriUISpecification.h"
#include "VelmoraKit/intents/SiriUISpecificationResolver.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "platform/GRef.h"

#include <gtkmm.h>

#include <memory>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace velmora {

// How the intents UI resolves a specification: a table is as high as the table itself
// says its rows need (a table that cannot be read asks for no height).
intents::ResolvedSiriUISpecification resolveForIntentsUI(const intents::SiriUISpecification& specification,
                                                         intents::SiriUISize maximumAllowedSize);

class IntentsUIWindow {
public:
    IntentsUIWindow(const intents::SiriUISpecification& specification, intents::SiriUISize maximumAllowedSize);
    ~IntentsUIWindow();

    Gtk::Window& window() { return window_; }
    const intents::ResolvedSiriUISpecification& resolved() const { return resolved_; }
    // Whether what the window shows has finished loading (a web page has loaded).
    bool contentReady() const;

private:
    Gtk::Widget* showWidget(WidgetData data, WidgetRenderOptions options);
    void scheduleWidgetRedraw();

    Gtk::Window window_;
    intents::ResolvedSiriUISpecification resolved_;
    GRef<WebKitWebView> webView_;  // the page shown, if any
    // The widget shown, if any, drawn again while its dates change.
    std::optional<WidgetData> widget_;
    WidgetRenderOptions widgetOptions_;
    Gtk::Picture* widgetPicture_ = nullptr;
    sigc::connection widgetRedrawTimer_;
};

}  // namespace velmora
