#include "Velmora/editor/CodeTextView.h"
#include "VelmoraKit/localization/Localizable.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace velmora {

namespace {

GtkSourceStyleSchemeManager* schemeManager() {
    static GtkSourceStyleSchemeManager* manager = [] {
        GtkSourceStyleSchemeManager* m = gtk_source_style_scheme_manager_get_default();
        auto dir = std::filesystem::path(platform::resourcesDirectory()) / "editor" / "styles";
        gtk_source_style_scheme_manager_prepend_search_path(m, dir.c_str());
        return m;
    }();
    return manager;
}

}  // namespace

bool isFontFamilyInstalled(std::string_view family) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    GCharPtr held(reinterpret_cast<char*>(families));  // the array only: the families are the map's
    for (int i = 0; i < count; ++i)
        if (family == pango_font_family_get_name(families[i])) return true;
    return false;
}

CodeTextView::CodeTextView() {
    gtk_source_init();
    buffer_ = adoptGRef(gtk_source_buffer_new(nullptr));
    GtkSourceLanguage* language = gtk_source_language_manager_get_language(
        gtk_source_language_manager_get_default(), "js");
    gtk_source_buffer_set_language(buffer_.get(), language);
    gtk_source_buffer_set_highlight_syntax(buffer_.get(), TRUE);
    gtk_source_buffer_set_highlight_matching_brackets(buffer_.get(), TRUE);

    view_ = GTK_SOURCE_VIEW(gtk_source_view_new_with_buffer(buffer_.get()));
    gtk_source_view_set_auto_indent(view_, FALSE);
    gtk_source_view_set_indent_on_tab(view_, FALSE);
    gtk_source_view_set_insert_spaces_instead_of_tabs(view_, FALSE);
    // The current line is marked in the gutter only (LineNumberGutter): no band across the code.
    gtk_source_view_set_highlight_current_line(view_, FALSE);
    gtk_source_view_set_smart_home_end(view_, GTK_SOURCE_SMART_HOME_END_DISABLED);
    GtkTextView* text = GTK_TEXT_VIEW(view_);
    gtk_text_view_set_monospace(text, TRUE);
    gtk_text_view_set_top_margin(text, 8);
    gtk_text_view_set_bottom_margin(text, 8);
    // Code keeps clear of the window's edge, and of the line numbers when they show.
    gtk_text_view_set_left_margin(text, 12);
    gtk_widget_add_css_class(GTK_WIDGET(view_), "velmora-code");
    gtk_accessible_update_property(GTK_ACCESSIBLE(view_), GTK_ACCESSIBLE_PROPERTY_LABEL, localized(Localizable::scriptEditorSourceTitle()).c_str(), -1);
    lineNumbers_ = std::make_unique<LineNumberGutter>(view_);
    // The line numbers' gutter, and the text view's child that holds it, are named as the
    // numbers they show, not after their types.
    GtkWidget* gutter = GTK_WIDGET(gtk_source_view_get_gutter(view_, GTK_TEXT_WINDOW_LEFT));
    const std::string lineNumbers = localized(Localizable::editorSettingsShowsLineNumbersTitle());
    for (GtkWidget* named : {gutter, gtk_widget_get_parent(gutter)})
        if (named && named != GTK_WIDGET(view_))
            gtk_accessible_update_property(GTK_ACCESSIBLE(named), GTK_ACCESSIBLE_PROPERTY_LABEL, lineNumbers.c_str(), -1);
    gtk_text_view_set_input_hints(text, GtkInputHints(GTK_INPUT_HINT_NO_SPELLCHECK | GTK_INPUT_HINT_NO_EMOJI));

    css_ = Gtk::CssProvider::create();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view_)),
                                   GTK_STYLE_PROVIDER(css_->gobj()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // Capture phase: the rules see the keys before the view's input method does.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType state,
                                    gpointer self) -> gboolean {
                         return static_cast<CodeTextView*>(self)->onKeyPressed(keyval, keycode,
                                                                               Gdk::ModifierType(state));
                     }),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(view_), keys);

    // The current line is marked (and its number bold) only while the user edits: the
    // mark is where typing goes, and without the keys it would point nowhere.
    GtkEventController* focus = focus_ = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer numbers) {
                         static_cast<LineNumberGutter*>(numbers)->setEditing(true);
                     }),
                     lineNumbers_.get());
    g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer numbers) {
                         static_cast<LineNumberGutter*>(numbers)->setEditing(false);
                     }),
                     lineNumbers_.get());
    gtk_widget_add_controller(GTK_WIDGET(view_), focus);

    g_signal_connect(buffer_.get(), "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer self) {
                         auto* view = static_cast<CodeTextView*>(self);
                         view->lineNumbers_->textChanged();
                         if (view->onTextChanged) view->onTextChanged();
                     }),
                     this);
    g_signal_connect(buffer_.get(), "notify::cursor-position", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         auto* view = static_cast<CodeTextView*>(self);
                         view->cursorDidMove();
                         view->lineNumbers_->cursorMoved();
                         if (view->onSelectionChanged) view->onSelectionChanged();
                     }),
                     this);

    scroller_.set_child(*Glib::wrap(GTK_WIDGET(view_)));
    scroller_.set_vexpand(true);
    scroller_.set_hexpand(true);
    applySettings(EditorSettings{}, EditorTheme::light);
}

CodeTextView::~CodeTextView() {
    g_signal_handlers_disconnect_by_data(buffer_.get(), this);
    // The view loses the keys as it leaves the window, after the gutter's column has gone.
    g_signal_handlers_disconnect_by_data(focus_, lineNumbers_.get());
    stopWatchingFrames();
    // The view and its line-number gutter hold each other, and GTK disposes a widget only
    // when its last reference goes: taken out of the scroller, the view would stay in
    // memory with its buffer for every editor ever opened. Disposing it breaks the cycle.
    GRef<GtkWidget> view(GTK_WIDGET(view_));
    gtk_scrolled_window_set_child(scroller_.gobj(), nullptr);
    // The gutter's renderers go first: a gutter finalized with them still in it warns.
    GtkSourceGutter* gutter = gtk_source_view_get_gutter(GTK_SOURCE_VIEW(view.get()), GTK_TEXT_WINDOW_LEFT);
    while (GtkWidget* renderer = gtk_widget_get_first_child(GTK_WIDGET(gutter)))
        gtk_source_gutter_remove(gutter, GTK_SOURCE_GUTTER_RENDERER(renderer));
    // A completion request the editor answered as it closed lets go of its context on a
    // later turn of the main loop, and the context then takes its marks out of the
    // buffer: disposed before that, the view would take them first. The view is disposed
    // once the work already due has run (the buffer goes with the view's reference).
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer view) {
            g_object_run_dispose(G_OBJECT(view));
            return G_SOURCE_REMOVE;
        },
        view.release(), g_object_unref);
}

std::string CodeTextView::text() const {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(GTK_TEXT_BUFFER(buffer_.get()), &start, &end);
    GCharPtr chars(gtk_text_buffer_get_text(GTK_TEXT_BUFFER(buffer_.get()), &start, &end, TRUE));
    return chars.get();
}

void CodeTextView::setText(const std::string& newText) {
    if (newText == text())
        return;
    std::string valid = newText;
    if (!g_utf8_validate(valid.data(), gssize(valid.size()), nullptr)) {
        GCharPtr fixed(g_utf8_make_valid(valid.data(), gssize(valid.size())));
        valid = fixed.get();
    }
    gtk_text_buffer_begin_irreversible_action(GTK_TEXT_BUFFER(buffer_.get()));
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(buffer_.get()), valid.data(), gint(valid.size()));
    gtk_text_buffer_end_irreversible_action(GTK_TEXT_BUFFER(buffer_.get()));
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(GTK_TEXT_BUFFER(buffer_.get()), &start);
    gtk_text_buffer_place_cursor(GTK_TEXT_BUFFER(buffer_.get()), &start);
}

void CodeTextView::setEditable(bool editable) {
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view_), editable);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view_), editable);
    gtk_widget_set_focusable(GTK_WIDGET(view_), editable);
}

bool CodeTextView::isEditable() const {
    return gtk_text_view_get_editable(GTK_TEXT_VIEW(view_));
}

void CodeTextView::applySettings(const EditorSettings& settings, EditorTheme theme) {
    theme_ = theme;
    editing_ = LineEditing(settings.indentationText);
    EditorFontFace face = editorFontFace(settings.font, &isFontFamilyInstalled);
    EditorThemeColors colors = editorThemeColors(theme);
    std::ostringstream css;
    css << "textview.velmora-code { font-family: \"" << face.family << "\"; font-weight: " << face.weight
        << "; font-size: " << settings.fontSize << "px; caret-color: " << colors.caret
        // The windows' texts draw without contextual alternates; code keeps the ligatures
        // of its font, for which a user may well have picked it.
        << "; font-feature-settings: normal; }\n"
        << "textview.velmora-code > text { background-color: " << colors.background << "; }\n"
        << "textview.velmora-code gutter { font-size: " << settings.lineNumberFontSize
        << "px; min-width: " << settings.gutterWidth << "px; background-color: " << colors.lineNumbersBackground
        << "; color: " << colors.lineNumbers << "; }\n";
    css_->load_from_data(css.str());
    lineNumbers_->setLook(settings.gutterWidth, colors.lineNumbersSelectedBackground);
    lineNumbers_->setShown(settings.showLineNumbers);
    gtk_source_view_set_tab_width(view_, settings.indentationText == U"\t" ? 4 : guint(settings.indentationText.size()));
    GtkSourceStyleScheme* scheme =
        gtk_source_style_scheme_manager_get_scheme(schemeManager(), std::string(styleName(theme)).c_str());
    if (scheme)
        gtk_source_buffer_set_style_scheme(buffer_.get(), scheme);
}

void CodeTextView::setBottomInset(int inset) {
    bottomInset_ = std::max(inset, 0);
    // A line's worth more than the inset, so the last line never ends flush with it.
    const int margin = bottomInset_ + 8;
    if (gtk_text_view_get_bottom_margin(GTK_TEXT_VIEW(view_)) != margin) gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view_), margin);
}

void CodeTextView::cursorDidMove() {
    // The view scrolls the cursor into its whole height, the part under the inset too,
    // and with animations on it glides there over several frames: the cursor is moved up
    // out from under the inset once a frame shows it there, for as long as the view is
    // still scrolling.
    if (!bottomInset_) return;
    framesToWatch_ = 2;
    lastScrollValue_ = gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_)));
    watchNextFrame();
}

void CodeTextView::watchNextFrame() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view_));
    if (!clock) return;
    if (!afterPaint_) {
        waitingClock_ = clock;
        afterPaint_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](CodeTextView* self) {
                                                   self->keepCursorClear();
                                               }),
                                               this);
    }
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void CodeTextView::stopWatchingFrames() {
    if (afterPaint_) g_signal_handler_disconnect(waitingClock_, afterPaint_);
    afterPaint_ = 0;
    waitingClock_ = nullptr;
}

void CodeTextView::keepCursorClear() {
    GtkTextView* text = GTK_TEXT_VIEW(view_);
    GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view_));
    GtkTextIter cursor;
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_.get());
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    GdkRectangle location, visible;
    gtk_text_view_get_iter_location(text, &cursor, &location);
    gtk_text_view_get_visible_rect(text, &visible);
    // A little more than the inset, as the bottom margin gives the last line.
    const int clearBottom = visible.y + visible.height - bottomInset_ - 8;
    const int below = location.y + location.height - clearBottom;
    // A cursor that shows under the inset is moved up; setting the value also ends the
    // view's own glide, which was headed for the same line with the inset ignored.
    if (bottomInset_ && below > 0 && location.y < visible.y + visible.height) {
        stopWatchingFrames();
        gtk_adjustment_set_value(vertical, gtk_adjustment_get_value(vertical) + below);
        return;
    }
    // Still scrolling (or not started yet): the next frame is looked at too. A view that
    // stands still with the cursor out of sight was scrolled away from it by the user.
    const double value = gtk_adjustment_get_value(vertical);
    const bool scrolling = value != lastScrollValue_;
    lastScrollValue_ = value;
    if (scrolling || --framesToWatch_ > 0) watchNextFrame();
    else stopWatchingFrames();
}

bool CodeTextView::run(const Rule& rule) {
    // A read-only view (a script that could not be opened) takes no edits from the
    // commands either.
    if (!isEditable())
        return false;
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_.get());
    GtkTextIter selStart, selEnd;
    gtk_text_buffer_get_selection_bounds(buffer, &selStart, &selEnd);
    // A selection made backwards (the cursor at its start) stays so: extending it with
    // Shift and the arrows goes on from the same end after the edit.
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    const bool cursorAtStart = !gtk_text_iter_equal(&selStart, &selEnd) && gtk_text_iter_equal(&cursor, &selStart);
    GtkTextIter from = selStart, to = selEnd;
    gtk_text_iter_set_line_offset(&from, 0);
    gtk_text_iter_backward_char(&from);  // the line break before, when there is one
    if (!gtk_text_iter_ends_line(&to))
        gtk_text_iter_forward_to_line_end(&to);
    gtk_text_iter_forward_char(&to);  // the character after the line's end
    GCharPtr chars(gtk_text_buffer_get_text(buffer, &from, &to, TRUE));
    std::u32string excerpt = toUtf32(chars.get());
    size_t base = size_t(gtk_text_iter_get_offset(&from));
    TextRange selection{size_t(gtk_text_iter_get_offset(&selStart)) - base,
                        size_t(gtk_text_iter_get_offset(&selEnd)) - base};
    auto edit = rule(excerpt, selection);
    if (!edit)
        return false;
    gtk_text_buffer_begin_user_action(buffer);
    for (const auto& replacement : edit->replacements) {
        GtkTextIter a, b;
        gtk_text_buffer_get_iter_at_offset(buffer, &a, gint(base + replacement.range.start));
        gtk_text_buffer_get_iter_at_offset(buffer, &b, gint(base + replacement.range.end));
        gtk_text_buffer_delete(buffer, &a, &b);
        std::string utf8 = toUtf8(replacement.text);
        gtk_text_buffer_insert(buffer, &a, utf8.data(), gint(utf8.size()));
    }
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, gint(base + edit->selection.start));
    gtk_text_buffer_get_iter_at_offset(buffer, &b, gint(base + edit->selection.end));
    if (cursorAtStart)
        gtk_text_buffer_select_range(buffer, &a, &b);
    else
        gtk_text_buffer_select_range(buffer, &b, &a);
    gtk_text_buffer_end_user_action(buffer);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(view_), gtk_text_buffer_get_insert(buffer));
    return true;
}

bool CodeTextView::onKeyPressed(guint keyval, guint, Gdk::ModifierType state) {
    if (!isEditable())
        return false;
    auto modifiers = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                              Gdk::ModifierType::SUPER_MASK | Gdk::ModifierType::SHIFT_MASK);
    const bool choosesCompletion = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_Tab ||
                                   keyval == GDK_KEY_KP_Tab;
    if (choosesCompletion && modifiers == Gdk::ModifierType{} && isCompletionShowing && isCompletionShowing())
        return false;
    if ((keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) && modifiers == Gdk::ModifierType{})
        return run([this](auto text, auto range) { return editing_.typing(text, range, U"\n"); });
    if ((keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab) && modifiers == Gdk::ModifierType{} && onTab)
        return onTab();
    // Shift+Tab takes a level of indentation off the lines; left to the view, it would
    // put a tab in the place of the selected text.
    if ((keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab) &&
        modifiers == Gdk::ModifierType::SHIFT_MASK) {
        unindent();
        return true;
    }
    if (keyval == GDK_KEY_braceright)
        return run([this](auto text, auto range) { return editing_.typing(text, range, U"}"); });
    return false;
}

void CodeTextView::indent() {
    run([this](auto text, auto range) { return editing_.indent(text, range); });
}

void CodeTextView::unindent() {
    run([this](auto text, auto range) { return editing_.unindent(text, range); });
}

void CodeTextView::toggleComment() {
    run([this](auto text, auto range) { return editing_.toggleComment(text, range); });
}

void CodeTextView::insertPair(std::u32string_view opening, std::u32string_view closing, bool insertsOpening) {
    run([&](auto text, auto range) { return editing_.insertPair(text, range, opening, closing, insertsOpening); });
}

}  // namespace velmora
