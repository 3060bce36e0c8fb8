#include "Velmora/ui/Presentation.h"

#include "platform/GRef.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velmora::ui {

namespace {

// Presentations by the window they were presented on (one per window, like a modal).
std::map<Gtk::Window*, std::weak_ptr<Presentation>>& presentations() {
    static std::map<Gtk::Window*, std::weak_ptr<Presentation>> map;
    return map;
}

constexpr int kSheetWidth = 540, kSheetHeight = 620;
constexpr int kFormWidth = 480, kFormHeight = 420;

}  // namespace

std::shared_ptr<Presentation> present(Gtk::Window& parent, std::shared_ptr<Screen> screen, PresentationStyle style,
                                      std::function<void()> didDismiss) {
    std::shared_ptr<Presentation> shown(new Presentation());
    shown->parent_ = &parent;
    shown->didDismiss_ = std::move(didDismiss);
    shown->keepAlive_ = shown;
    shown->stack_ = std::make_unique<NavigationStack>(std::move(screen));
    auto& window = shown->window_;
    auto& stack = *shown->stack_;
    stack.setBarIsTitleBar(true);
    // The stack's bar becomes the window's title bar, so the close button sits in it.
    stack.remove(stack.bar());
    window.set_titlebar(stack.bar());
    window.set_child(stack);
    window.set_title(stack.top().title());
    window.set_transient_for(parent);
    // Part of the app, so the app's activation follows this window too.
    if (auto app = parent.get_application()) window.set_application(app);
    window.set_modal(true);
    window.set_hide_on_close(true);
    window.add_css_class("presented");
    // A sheet is never wider or taller than the window it is presented on.
    auto within = [&parent](int width, int height) {
        return std::pair(parent.get_width() > 0 ? std::min(width, parent.get_width()) : width,
                         parent.get_height() > 0 ? std::min(height, parent.get_height()) : height);
    };
    switch (style) {
    case PresentationStyle::sheet: {
        const auto [width, height] = within(kSheetWidth, kSheetHeight);
        window.set_default_size(width, height);
        break;
    }
    case PresentationStyle::formSheet: {
        const auto [width, height] = within(kFormWidth, kFormHeight);
        window.set_default_size(width, height);
        break;
    }
    case PresentationStyle::fullScreen:
        window.set_default_size(std::max(parent.get_width(), kSheetWidth), std::max(parent.get_height(), kSheetHeight));
        break;
    }
    std::weak_ptr<Presentation> weak = shown;
    window.signal_close_request().connect(
        [weak] {
            auto self = weak.lock();
            if (!self) return false;
            // Refused: the window stays, and the screen is left as it was.
            if (!self->dismissed_ && self->shouldDismiss && !self->shouldDismiss()) return true;
            self->finish();
            return false;
        },
        false);
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType(0)), Gtk::CallbackAction::create([weak](Gtk::Widget&, const Glib::VariantBase&) {
            auto self = weak.lock();
            if (self && (!self->shouldDismiss || self->shouldDismiss())) self->dismiss();
            return true;
        })));
    window.add_controller(shortcuts);
    presentations()[&parent] = shown;
    window.present();
    return shown;
}

Presentation::~Presentation() {
    auto& map = presentations();
    if (auto it = map.find(parent_); it != map.end() && it->second.expired()) map.erase(it);
}

void Presentation::dismiss() {
    if (dismissed_) return;
    finish();
}

void Presentation::finish() {
    if (dismissed_) return;
    dismissed_ = true;
    // Whatever this window presented goes with it.
    if (auto* above = presentedOn(window_)) above->dismiss();
    dismissedWindow_ = withdrawWindow(window_);
    auto& map = presentations();
    if (auto it = map.find(parent_); it != map.end() && it->second.lock().get() == this) map.erase(it);
    auto callback = std::move(didDismiss_);
    didDismiss_ = nullptr;
    // Let go of the window after the signal that closed it has finished with it.
    auto self = std::move(keepAlive_);
    Glib::signal_idle().connect_once([self] {});
    if (callback) callback();
}

Presentation* presentedOn(Gtk::Window& window) {
    auto& map = presentations();
    auto it = map.find(&window);
    if (it == map.end()) return nullptr;
    auto shown = it->second.lock();
    return shown && !shown->isDismissed() ? shown.get() : nullptr;
}

Gtk::Window& topWindow(Gtk::Window& window) {
    Gtk::Window* top = &window;
    for (int depth = 0; depth < 32; ++depth) {
        if (Presentation* above = presentedOn(*top)) {
            top = &above->window();
            continue;
        }
        // Alerts are shown above a window without a presentation of their own. Only
        // windows made in C++ count: gtkmm's own list would make a C++ wrapper for each
        // window made in C (GTK's file chooser dialogs) and never delete it.
        Gtk::Window* next = nullptr;
        GListPtr<> toplevels(gtk_window_list_toplevels());
        for (GList* item = toplevels.get(); item; item = item->next) {
            auto* candidate = dynamic_cast<Gtk::Window*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(item->data)));
            if (candidate && candidate != top && candidate->get_visible() && candidate->get_transient_for() == top)
                next = candidate;
        }
        if (!next) break;
        top = next;
    }
    return *top;
}

void dismissPresented(Gtk::Window& window, std::function<void()> then) {
    if (Presentation* above = presentedOn(window)) above->dismiss();
    if (then) then();
}

}  // namespace velmora::ui
