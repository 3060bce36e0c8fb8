#include "Velmora/apprun/TablePreviewScreen.h"

#include "Velmora/ui/CloseButton.h"
#include "desktop/windows/ScriptTableView.h"

namespace velmora {

TablePreviewScreen::TablePreviewScreen(std::shared_ptr<UITableBridge> table, Host host) : host_(std::move(host)) {
    // The view may outlive the screen for as long as its window: it holds the host, not
    // the screen.
    table_ = &windows::ScriptTableView::create(std::move(table), {[host = host_](std::function<void()> then) {
                                    host.afterDismissal(std::move(then));
                                    host.dismiss();
                                }});
    // The screen holds the view's widget until it goes, whether or not it is shown.
    widget_ = GRef<GtkWidget>(GTK_WIDGET(g_object_ref_sink(table_->widget())), adopt);
    view_ = Glib::wrap(widget_.get());
    ui::addCloseButton(*this, close_, host_.dismiss);
}

TablePreviewScreen::~TablePreviewScreen() = default;

void TablePreviewScreen::reloadRows() { table_->reloadRows(); }

}  // namespace velmora
