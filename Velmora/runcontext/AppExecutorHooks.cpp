/*
 * Shows a script's alerts and tables over the window its delegate names, and passes log messages
 * and completion on to that delegate. The delegate is held weakly and locked for each use: without
 * it presenting throws, while logging and completion do nothing. Answers from alerts and sheets
 * carry the number of the showing they belong to, so a replaced one cannot answer for its
 * successor. What a table's dismissing taps and selections ask for is queued and runs once its
 * presentation has gone.
 */
#include "Velmora/runcontext/AppExecutorHooks.h"

#include "Velmora/runcontext/TablePreviewScreen.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/AlertBuilderModel.h"
#include "VelmoraKit/runtime/LifetimeManager.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <jsc/jsc.h>

namespace velmora {

namespace {

class NoPresentingScreen : public LocalizedError {
public:
    NoPresentingScreen() : LocalizedError("There is no screen to present on.") {}
};

// The normal style leaves the switch and takes the final return, as would a value outside the
// enum.
ui::AlertWindow::Style windowStyle(AlertBuilderModel::ActionStyle style) {
    switch (style) {
    case AlertBuilderModel::ActionStyle::cancel: return ui::AlertWindow::Style::cancel;
    case AlertBuilderModel::ActionStyle::destructive: return ui::AlertWindow::Style::destructive;
    case AlertBuilderModel::ActionStyle::normal: break;
    }
    return ui::AlertWindow::Style::defaultAction;
}

// Alerts as the kit's modal AlertWindow; sheets as a popover menu anchored on the
// presenting window's content. A window or menu that goes without a button answers -1.
class AppAlertBuilder : public AlertBuilderModel, public std::enable_shared_from_this<AppAlertBuilder> {
public:
    explicit AppAlertBuilder(std::weak_ptr<AppExecutorHooksDelegate> delegate)
        : AlertBuilderModel(localized(Localizable::appCancelButtonTitle()), true), delegate_(std::move(delegate)) {}

protected:
    // Throws before anything changes when there is no window. Otherwise the result comes through
    // the callbacks: answer with the button's index, or cancel when the window or menu went
    // without one.
    void show(const Presentation& presentation) override {
        auto delegate = delegate_.lock();
        Gtk::Window* parent = delegate ? delegate->presentationWindow() : nullptr;
        if (!parent) throw NoPresentingScreen();
        // Callbacks copy this number and act only while it is still current. If the first showing
        // is 1, dismissShown makes it 2 and the next showing 3, so a late click from the first is
        // dropped.
        const uint64_t generation = ++generation_;
        // Weak, so that waiting callbacks do not keep the builder alive. shared_from_this needs
        // the builder to be owned by a shared_ptr already, as createAlertBuilder arranges.
        std::weak_ptr<AppAlertBuilder> weakSelf = shared_from_this();
        // The menu needs a widget to be anchored on; a sheet over a window without content is
        // shown as an alert window instead.
        if (presentation.style == Style::sheet && parent->get_child()) {
            std::vector<ui::SheetAction> actions;
            for (size_t i = 0; i < presentation.buttons.size(); ++i) {
                actions.push_back({presentation.buttons[i].title, windowStyle(presentation.buttons[i].style), [weakSelf, generation, i] {
                                       if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->answer(i);
                                   }});
            }
            auto& popover = ui::presentActionSheet(*parent->get_child(), actions);
            popover.signal_closed().connect([weakSelf, generation] {
                if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->sheet_ = nullptr;
                // An item's action runs right after the menu closes; only a menu closed
                // without a choice is still unanswered on the next idle.
                Glib::signal_idle().connect_once([weakSelf, generation] {
                    // This is reached after a choice too if the generation still stands, so cancel
                    // has to leave an alert that was already answered as it is.
                    if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->cancel();
                });
            });
            sheet_ = &popover;
            return;
        }
        auto alert = ui::AlertWindow::create(presentation.title.value_or(""), presentation.message.value_or(""));
        for (const auto& field : presentation.fields) {
            auto& entry = alert->addTextField(field.placeholder.value_or(""), field.text.value_or(""));
            entry.set_visibility(!field.isSecure);
            entry.set_input_hints(Gtk::InputHints::NO_SPELLCHECK);
        }
        // The index counts from 0 in the order of presentation.buttons, the same as in the sheet:
        // the second button answers 1.
        for (size_t i = 0; i < presentation.buttons.size(); ++i) {
            alert->addAction(presentation.buttons[i].title, windowStyle(presentation.buttons[i].style),
                             [weakSelf, generation, i](const std::vector<std::string>& texts) {
                                 if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->answer(i, texts);
                             });
        }
        std::weak_ptr<ui::AlertWindow> weakAlert = alert;
        // The handler sits on the alert's own window, so a strong pointer here would let the alert
        // keep itself alive.
        alert->window().property_visible().signal_changed().connect([weakSelf, weakAlert, generation] {
            auto alert = weakAlert.lock();
            // The property changes on showing as well as on hiding; only hiding goes on from here.
            if (!alert || alert->window().get_visible()) return;
            // Read now, since the alert may be gone by the time the idle callback runs.
            auto texts = alert->texts();
            // A button's handler runs right after the window hides; a window closed
            // without one is still unanswered on the next idle.
            Glib::signal_idle().connect_once([weakSelf, generation, texts] {
                if (auto self = weakSelf.lock(); self && self->generation_ == generation) self->cancel(texts);
            });
        });
        alert_ = alert;
        alert->present(ui::topWindow(*parent));
    }

    // The number goes up before anything closes: closing can set off the handlers connected in
    // show, which would otherwise cancel on behalf of a screen that was replaced.
    void dismissShown() override {
        ++generation_;  // the replaced screen's late answers are ignored
        if (auto alert = alert_.lock(); alert && !alert->isClosed()) alert->cancel();
        if (sheet_) sheet_->popdown();
        // Cleared by hand, because the menu's closed handler now finds a newer generation and
        // leaves the pointer alone.
        sheet_ = nullptr;
    }

private:
    std::weak_ptr<AppExecutorHooksDelegate> delegate_;
    std::weak_ptr<ui::AlertWindow> alert_;
    // Not owned; set only while a sheet is open, so that dismissShown never reaches a menu that
    // has closed.
    Gtk::PopoverMenu* sheet_ = nullptr;
    uint64_t generation_ = 0;
};

}  // namespace

Gtk::Window* AppExecutorHooks::window() const {
    auto owner = delegate.lock();
    return owner ? owner->presentationWindow() : nullptr;
}

std::shared_ptr<ExecutorHooksAlertBuilder> AppExecutorHooks::createAlertBuilder() {
    // The builder copies the delegate as it is now; one set on the hooks later does not reach it.
    auto builder = std::make_shared<AppAlertBuilder>(delegate);
    // The alert lives until the run ends even when the script drops it while it shows.
    if (JSCContext* ctx = jsc_context_get_current())
        if (auto scope = RunScope::of(ctx)) scope->state<LifetimeManager>()->keepAlive(builder);
    return builder;
}

// The screen gets two callbacks, one to dismiss itself and one to queue work for afterwards. A row
// that dismisses on selection queues its handler and then dismisses; the closing callback below
// runs that handler, then didDismiss.
void AppExecutorHooks::presentPreview(const std::shared_ptr<UITableBridge>& table, bool fullscreen, Dismissed didDismiss) {
    Gtk::Window* parent = window();
    if (!parent) throw NoPresentingScreen();
    // Runs queued by a selection or tap that dismissed, then the table's own callback.
    auto afterDismissal = std::make_shared<std::vector<std::function<void()>>>();
    // The screen needs its dismiss callback before the presentation exists, so both share this
    // holder, filled in at the end; until then dismissing does nothing. The inner pointer is weak
    // so that the screen does not hold its own presentation.
    auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
    TablePreviewScreen::Host host{
        [presentation] {
            if (auto shown = presentation->lock()) shown->dismiss();
        },
        [afterDismissal](std::function<void()> work) { afterDismissal->push_back(std::move(work)); },
    };
    auto screen = std::make_shared<TablePreviewScreen>(table, std::move(host));
    screen->setTitle("Table");
    std::weak_ptr<TablePreviewScreen> weakScreen = screen;
    // The screen owns the table, so a strong pointer to the screen here would form a cycle.
    // Presenting the same table again replaces this callback, and reloads then reach the newer
    // screen.
    table->didReload = [weakScreen] {
        if (auto screen = weakScreen.lock()) screen->reloadRows();
    };
    auto shown = ui::present(ui::topWindow(*parent), screen,
                             fullscreen ? ui::PresentationStyle::fullScreen : ui::PresentationStyle::sheet,
                             [afterDismissal, didDismiss] {
                                 // Taken out of the shared list first, so that a step which queues
                                 // more work cannot invalidate the loop over it.
                                 auto work = std::move(*afterDismissal);
                                 afterDismissal->clear();
                                 for (auto& step : work) step();
                                 dismiss(didDismiss);
                             });
    *presentation = shown;
}

void AppExecutorHooks::completeScript() {
    if (auto owner = delegate.lock()) owner->appExecutorHooksDidCompleteScript();
}

void AppExecutorHooks::logMessage(const std::string& message) {
    if (auto owner = delegate.lock()) owner->appExecutorHooksLog(message);
}

// Warnings and errors reach the delegate through the same call as plain messages, with nothing to
// mark their level.
void AppExecutorHooks::logWarningMessage(const std::string& message) {
    if (auto owner = delegate.lock()) owner->appExecutorHooksLog(message);
}

void AppExecutorHooks::logErrorMessage(const std::string& message) {
    if (auto owner = delegate.lock()) owner->appExecutorHooksLog(message);
}

FeatureAllowance AppExecutorHooks::featureAllowanceForFileBookmarks() {
    if (runsInActionExtension) return FeatureAllowance::disallowed("File bookmarks are not supported in the share sheet.");
    return FeatureAllowance::allowed();
}

// Throws for every request alike. It is declared noreturn, so no path through it may return.
void AppExecutorHooks::refuse(RunContextRequest) {
    throw LocalizedError("This is not available in the app yet.");
}

}  // namespace velmora
