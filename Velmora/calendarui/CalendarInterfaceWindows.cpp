#include "Velmora/calendarui/CalendarInterfaceWindows.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/calendarui/model/EventEditorForm.h"
#include "Velmora/ui/Screen.h"
#include "desktop/windows/ScrollBars.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace velmora {

namespace {

Gtk::Label* addRow(Gtk::Grid& grid, int row, const Glib::ustring& name, Gtk::Widget& field) {
    auto* label = Gtk::make_managed<Gtk::Label>(name);
    label->set_xalign(1);
    label->add_css_class("dim-label");
    grid.attach(*label, 0, row);
    field.set_hexpand(true);
    grid.attach(field, 1, row);
    ui::setAccessibleLabel(field, name);
    return label;
}

// `content` in a scroller that takes the window's height, so a long text or list
// scrolls in a window that fits on screen.
void scrollVertically(Gtk::ScrolledWindow& scroller, Gtk::Widget& content) {
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller.set_vexpand(true);
    scroller.set_child(content);
    windows::nameScrollBars(scroller.gobj());
}

// A drop-down is built of GTK's own widgets, and GTK reads a widget nobody named out by
// its type. The button that opens the list, the list and its frame are named as the
// field; each row, in the button and in the list, by the calendar it shows (rows are
// made as the list shows, so they are named as they are bound); the arrow is hidden:
// the button's role already says that it opens a list.
void nameDropDownParts(Gtk::DropDown& dropDown, const Glib::ustring& field) {
    // Rows as GTK's own: the calendar's title, and in the list a tick on the chosen one,
    // which the list's selection already tells a screen reader.
    auto rows = Gtk::SignalListItemFactory::create();
    rows->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_hexpand(true);
        auto* tick = Gtk::make_managed<Gtk::Image>();
        tick->set_from_icon_name("object-select-symbolic");
        box->append(*label);
        box->append(*tick);
        item->set_child(*box);
    });
    rows->signal_bind().connect([&dropDown](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* box = item->get_child();
        auto shown = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!box || !shown) return;
        auto* label = static_cast<Gtk::Label*>(box->get_first_child());
        auto* tick = static_cast<Gtk::Image*>(label->get_next_sibling());
        label->set_text(shown->get_string());
        if (auto* rowWidget = box->get_parent())
            gtk_accessible_update_relation(GTK_ACCESSIBLE(rowWidget->gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                           label->gobj(), nullptr, -1);
        const bool inList = box->get_ancestor(GTK_TYPE_POPOVER) != nullptr;
        tick->set_visible(inList);
        ui::hideFromScreenReaders(*tick);  // after showing it: showing gives it back to them
        if (!inList) return;
        // Followed until the row is unbound or goes: the connection lives on the row.
        GtkListItem* row = item->gobj();
        auto mark = [&dropDown, row, tick] {
            tick->set_opacity(dropDown.get_selected() == gtk_list_item_get_position(row) ? 1 : 0);
        };
        mark();
        auto* following = new sigc::connection(dropDown.property_selected().signal_changed().connect(mark));
        g_object_set_data_full(G_OBJECT(item->gobj()), "velmora-tick", following, [](gpointer connection) {
            auto* held = static_cast<sigc::connection*>(connection);
            held->disconnect();
            delete held;
        });
    });
    rows->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        g_object_set_data(G_OBJECT(item->gobj()), "velmora-tick", nullptr);
    });
    dropDown.set_factory(rows);  // the list's rows too, as no list factory of its own is set

    ui::setAccessibleLabel(dropDown, field);
    const std::string name = field;
    std::function<void(GtkWidget*)> nameWithin = [&](GtkWidget* widget) {
        for (GtkWidget* part = gtk_widget_get_first_child(widget); part; part = gtk_widget_get_next_sibling(part)) {
            const std::string_view type = G_OBJECT_TYPE_NAME(part);
            if (type == "GtkBuiltinIcon")
                gtk_accessible_update_state(GTK_ACCESSIBLE(part), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
            else if (GTK_IS_BUTTON(part) || GTK_IS_POPOVER(part) || GTK_IS_LIST_VIEW(part) || type == "GtkPopoverContent")
                gtk_accessible_update_property(GTK_ACCESSIBLE(part), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
            if (GTK_IS_STACK(part)) {
                // The button shows the chosen row (or none) as a page of a stack.
                GListModel* pages = G_LIST_MODEL(gtk_stack_get_pages(GTK_STACK(part)));
                for (guint i = 0; i < g_list_model_get_n_items(pages); ++i) {
                    auto* page = static_cast<GtkStackPage*>(g_list_model_get_item(pages, i));
                    gtk_stack_page_set_title(page, name.c_str());
                    g_object_unref(page);
                }
                g_object_unref(pages);
            }
            nameWithin(part);
        }
    };
    nameWithin(GTK_WIDGET(dropDown.gobj()));
}

Gtk::Button* barButton(ui::Screen& screen, const Glib::ustring& label, bool end, const char* cssClass = nullptr) {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    if (cssClass) button->add_css_class(cssClass);
    if (end) screen.addEndButton(*button);
    else screen.addStartButton(*button);
    return button;
}

// Shows one event; Done (or closing the window) ends the request.
class EventViewerScreen : public ui::Screen {
public:
    explicit EventViewerScreen(const std::shared_ptr<CalendarInterfacePresenter>& presenter)
        : ui::Screen(localized(Localizable::calendarUIEventDetailsTitle())), presenter_(presenter) {
        const EventRecord record = presenter->event ? presenter->event->record : EventRecord{};
        box_.set_margin(18);
        box_.set_spacing(8);
        title_.set_text(record.title.value_or(localized(Localizable::calendarUINewEventTitle())));
        title_.add_css_class("title-2");
        title_.set_xalign(0);
        title_.set_wrap(true);
        box_.append(title_);
        const auto line = [&](const std::string& text, const std::string& description) {
            if (text.empty()) return;
            auto* label = Gtk::make_managed<Gtk::Label>(text);
            label->set_xalign(0);
            label->set_wrap(true);
            ui::setAccessibleLabel(*label, description);
            box_.append(*label);
        };
        line(record.location.value_or(""), localized(Localizable::calendarUILocationTitle()));
        line(describeEventTime(record), localized(Localizable::calendarUITimeTitle()));
        line(record.notes.value_or(""), localized(Localizable::calendarUINotesTitle()));
        scrollVertically(scroller_, box_);
        auto* done = barButton(*this, localized(Localizable::appDoneButtonTitle()), true, "suggested-action");
        done->signal_clicked().connect([this] {
            if (auto p = presenter_) p->viewerDidComplete();
        });
    }
    Gtk::Widget& view() override { return scroller_; }

private:
    // Held while the window shows, as a window keeps its delegate: the request's outcome
    // still reaches the script when the handler has gone.
    std::shared_ptr<CalendarInterfacePresenter> presenter_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
    Gtk::Label title_;
};

// Edits an event, or a new one: Save writes it to the store; Delete removes it; Cancel
// (or closing the window) leaves the store as it was.
class EventEditorScreen : public ui::Screen {
public:
    explicit EventEditorScreen(const std::shared_ptr<CalendarInterfacePresenter>& presenter)
        : ui::Screen(localized(presenter->event ? Localizable::calendarUIEditEventTitle() : Localizable::calendarUINewEventTitle())), presenter_(presenter) {
        original_ = presenter->event ? presenter->event->record : EventRecord{};
        const EventEditorForm form = presenter->event ? EventEditorForm::of(original_)
                                                      : EventEditorForm::forNewEvent(std::chrono::time_point_cast<Date::duration>(
                                                            std::chrono::system_clock::now()));
        grid_.set_margin(18);
        grid_.set_row_spacing(8);
        grid_.set_column_spacing(12);
        title_.set_text(form.title);
        title_.set_placeholder_text(localized(Localizable::calendarUITitleTitle()));
        location_.set_text(form.location);
        location_.set_placeholder_text(localized(Localizable::calendarUILocationTitle()));
        allDay_.set_active(form.isAllDay);
        allDay_.set_halign(Gtk::Align::START);
        start_.set_text(form.start);
        end_.set_text(form.end);
        notes_.get_buffer()->set_text(form.notes);
        notes_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        // Long notes scroll in a box of bounded height: the rows below them (a problem
        // with the form, Delete) stay on screen.
        notesScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        notesScroller_.set_min_content_height(80);
        notesScroller_.set_max_content_height(240);
        notesScroller_.set_propagate_natural_height(true);
        notesScroller_.set_has_frame(true);
        notesScroller_.set_child(notes_);
        windows::nameScrollBars(notesScroller_.gobj());
        int row = 0;
        addRow(grid_, row++, localized(Localizable::calendarUITitleTitle()), title_);
        addRow(grid_, row++, localized(Localizable::calendarUILocationTitle()), location_);
        addRow(grid_, row++, localized(Localizable::calendarUIAllDayTitle()), allDay_);
        addRow(grid_, row++, localized(Localizable::calendarUIStartsTitle()), start_);
        addRow(grid_, row++, localized(Localizable::calendarUIEndsTitle()), end_);
        fillCalendars(form.calendarId);
        if (!calendarIds_.empty()) addRow(grid_, row++, localized(Localizable::calendarUICalendarTitle()), calendars_);
        nameDropDownParts(calendars_, localized(Localizable::calendarUICalendarTitle()));
        addRow(grid_, row++, localized(Localizable::calendarUINotesTitle()), notesScroller_);
        ui::setAccessibleLabel(notes_, localized(Localizable::calendarUINotesTitle()));
        problem_.add_css_class("error");
        problem_.set_wrap(true);
        problem_.set_xalign(0);
        problem_.set_visible(false);
        grid_.attach(problem_, 0, row++, 2);
        // Switching to whole days keeps the dates, without their times.
        allDay_.property_active().signal_changed().connect([this] {
            for (auto* entry : {&start_, &end_})
                if (auto date = parseEventDate(entry->get_text(), !allDay_.get_active()))
                    entry->set_text(formatEventDate(*date, allDay_.get_active()));
        });
        if (presenter->event && !original_.uid.empty()) {
            auto* remove = Gtk::make_managed<Gtk::Button>(localized(Localizable::calendarUIDeleteEventTitle()));
            remove->add_css_class("destructive-action");
            remove->set_halign(Gtk::Align::START);
            remove->signal_clicked().connect([this] { deleteEvent(); });
            grid_.attach(*remove, 0, row++, 2);
        }
        barButton(*this, localized(Localizable::appCancelButtonTitle()), false)->signal_clicked().connect([this] {
            if (auto p = presenter_) p->editorDidComplete(EventEditAction::canceled, nullptr);
        });
        barButton(*this, localized(presenter->event ? Localizable::appSaveButtonTitle() : Localizable::calendarUIAddButtonTitle()),
                  true, "suggested-action")->signal_clicked().connect([this] { save(); });
    }
    Gtk::Widget& view() override { return grid_; }

private:
    void fillCalendars(const std::string& selectedId) {
        auto p = presenter_;
        if (!p || !p->store) return;
        auto names = Gtk::StringList::create({});
        try {
            for (const auto& calendar : p->store->calendars(EntityType::event)) {
                // The event's own calendar is listed even when it cannot be changed: the
                // editor shows where the event is, and a Save leaves it there (the store
                // says when it cannot change it) instead of copying it into another one.
                if (!calendar.allowsContentModifications && calendar.identifier != selectedId) continue;
                if (calendar.identifier == selectedId) selectedIndex_ = calendarIds_.size();
                calendarIds_.push_back(calendar.identifier);
                names->append(calendar.title);
            }
        } catch (const std::exception& e) {
            showProblem(e.what());
        }
        calendars_.set_model(names);
        calendars_.set_selected(guint(selectedIndex_));
    }

    void showProblem(const std::string& text) {
        problem_.set_text(text);
        problem_.set_visible(true);
    }

    EventEditorForm currentForm() const {
        EventEditorForm form;
        form.title = title_.get_text();
        form.location = location_.get_text();
        form.notes = notes_.get_buffer()->get_text();
        form.isAllDay = allDay_.get_active();
        form.start = start_.get_text();
        form.end = end_.get_text();
        const guint selected = calendars_.get_selected();
        if (selected < calendarIds_.size()) form.calendarId = calendarIds_[selected];
        return form;
    }

    void save() {
        auto p = presenter_;
        if (!p) return;
        auto outcome = currentForm().apply(original_);
        if (!outcome.record) return showProblem(outcome.problem);
        EventRecord record = std::move(*outcome.record);
        if (p->store) {
            try {
                p->store->saveEvent(record);
            } catch (const std::exception& e) {
                // The window stays open with the user's text, so nothing typed is lost.
                return showProblem(e.what());
            }
        }
        // The event the script holds is the one edited, as the script objects share it.
        std::shared_ptr<CalendarEventItem> current = p->event;
        if (current) current->record = std::move(record);
        else current = std::make_shared<CalendarEventItem>(std::move(record));
        p->editorDidComplete(EventEditAction::saved, current);
    }

    void deleteEvent() {
        auto p = presenter_;
        if (!p) return;
        if (p->store) {
            try {
                p->store->removeEvent(original_);
            } catch (const std::exception& e) {
                return showProblem(e.what());
            }
        }
        p->editorDidComplete(EventEditAction::deleted, nullptr);
    }

    // Held while the window shows, as a window keeps its delegate: the request's outcome
    // still reaches the script when the handler has gone.
    std::shared_ptr<CalendarInterfacePresenter> presenter_;
    EventRecord original_;
    Gtk::Grid grid_;
    Gtk::Entry title_, location_, start_, end_;
    Gtk::Switch allDay_;
    Gtk::ScrolledWindow notesScroller_;
    Gtk::TextView notes_;
    Gtk::DropDown calendars_;
    Gtk::Label problem_;
    std::vector<std::string> calendarIds_;
    size_t selectedIndex_ = 0;
};

// Lists the event calendars, none chosen at first; one or several may be chosen.
class CalendarChooserScreen : public ui::Screen {
public:
    explicit CalendarChooserScreen(const std::shared_ptr<CalendarInterfacePresenter>& presenter)
        : ui::Screen(localized(presenter->selectionStyle == CalendarSelectionStyle::multiple
                                        ? Localizable::calendarUIChooseCalendarsTitle()
                                        : Localizable::calendarUIChooseCalendarTitle())),
          presenter_(presenter) {
        box_.set_margin(18);
        box_.set_spacing(6);
        try {
            if (presenter->store) calendars_ = presenter->store->calendars(EntityType::event);
        } catch (const std::exception& e) {
            auto* problem = Gtk::make_managed<Gtk::Label>(e.what());
            problem->add_css_class("error");
            problem->set_wrap(true);
            box_.append(*problem);
        }
        Gtk::CheckButton* group = nullptr;
        for (const auto& calendar : calendars_) {
            auto* check = Gtk::make_managed<Gtk::CheckButton>(calendar.title);
            if (presenter->selectionStyle == CalendarSelectionStyle::single) {
                if (group) check->set_group(*group);
                else group = check;
            }
            check->set_active(false);
            checks_.push_back(check);
            box_.append(*check);
        }
        if (calendars_.empty()) {
            auto* none = Gtk::make_managed<Gtk::Label>(localized(Localizable::calendarUINoCalendars()));
            none->add_css_class("dim-label");
            box_.append(*none);
        }
        scrollVertically(scroller_, box_);
        barButton(*this, localized(Localizable::appCancelButtonTitle()), false)->signal_clicked().connect([this] {
            if (auto p = presenter_) p->chooserDidCancel();
        });
        barButton(*this, localized(Localizable::appDoneButtonTitle()), true, "suggested-action")->signal_clicked().connect([this] {
            auto p = presenter_;
            if (!p) return;
            std::vector<std::shared_ptr<CalendarItem>> selected;
            for (size_t i = 0; i < checks_.size(); ++i)
                if (checks_[i]->get_active()) selected.push_back(std::make_shared<CalendarItem>(calendars_[i]));
            p->chooserDidFinish(std::move(selected));
        });
    }
    Gtk::Widget& view() override { return scroller_; }

private:
    // Held while the window shows, as a window keeps its delegate: the request's outcome
    // still reaches the script when the handler has gone.
    std::shared_ptr<CalendarInterfacePresenter> presenter_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
    std::vector<CalendarInfo> calendars_;
    std::vector<Gtk::CheckButton*> checks_;
};

// What closing a window without its buttons means for each kind of request.
void closedByUser(CalendarInterfacePresenter& presenter) {
    switch (presenter.kind) {
    case CalendarInterfacePresenter::Kind::viewer: presenter.viewerDidComplete(); break;
    case CalendarInterfacePresenter::Kind::editor: presenter.editorDidComplete(EventEditAction::canceled, nullptr); break;
    case CalendarInterfacePresenter::Kind::calendarChooser: presenter.chooserDidCancel(); break;
    }
}

}  // namespace

bool CalendarInterfaceWindows::present(const std::shared_ptr<CalendarInterfacePresenter>& presenter) {
    Gtk::Window* parent = parent_ ? parent_() : nullptr;
    if (!parent || !presenter) return false;
    std::shared_ptr<ui::Screen> screen;
    ui::PresentationStyle style = ui::PresentationStyle::sheet;
    switch (presenter->kind) {
    case CalendarInterfacePresenter::Kind::viewer:
        screen = std::make_shared<EventViewerScreen>(presenter);
        if (presenter->presentationStyle == CalendarPresentationStyle::fullScreen) style = ui::PresentationStyle::fullScreen;
        break;
    case CalendarInterfacePresenter::Kind::editor: screen = std::make_shared<EventEditorScreen>(presenter); break;
    case CalendarInterfacePresenter::Kind::calendarChooser:
        screen = std::make_shared<CalendarChooserScreen>(presenter);
        style = ui::PresentationStyle::formSheet;
        break;
    }
    auto shown = std::make_shared<Shown>();
    const CalendarInterfacePresenter* key = presenter.get();
    // The windows object stays while one of its windows shows, so a request whose handler
    // went away still closes its window when it finishes.
    auto self = shared_from_this();
    std::weak_ptr<CalendarInterfacePresenter> weakPresenter = presenter;
    shown_[key] = shown;
    shown->presentation = ui::present(ui::topWindow(*parent), screen, style, [self, weakPresenter, shown, key] {
        self->shown_.erase(key);
        if (auto after = std::move(shown->afterDismiss)) after();
        // Closed by its close button or Escape rather than by a button of its own.
        if (!shown->dismissedByRequest)
            if (auto presenter = weakPresenter.lock()) closedByUser(*presenter);
    });
    return true;
}

void CalendarInterfaceWindows::dismiss(const std::shared_ptr<CalendarInterfacePresenter>& presenter, std::function<void()> done) {
    auto found = shown_.find(presenter.get());
    if (found == shown_.end() || found->second->presentation->isDismissed()) {
        // Already gone (the user closed it): nothing left to wait for.
        if (done) done();
        return;
    }
    auto shown = found->second;
    shown->dismissedByRequest = true;
    shown->afterDismiss = std::move(done);
    shown->presentation->dismiss();
}

std::shared_ptr<CalendarInterfaceHandler> makeCalendarInterfaceHandler(std::function<Gtk::Window*()> parent) {
    return std::make_shared<CalendarInterfaceHandler>(std::make_shared<CalendarInterfaceWindows>(std::move(parent)));
}

}  // namespace velmora
