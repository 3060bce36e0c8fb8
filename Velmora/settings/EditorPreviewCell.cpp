#include "Velmora/settings/EditorPreviewCell.h"

#include "Velmora/ui/Style.h"
#include "VelmoraKit/localization/Localizable.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <filesystem>

namespace velmora {

EditorPreviewCell::EditorPreviewCell() {
    // Display only: no typing, no cursor, no selection, no scrolling; pointer and keys
    // never reach the text.
    textView_.setEditable(false);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(textView_.sourceView()), FALSE);
    auto& scroller = textView_.widget();
    if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(&scroller))
        scrolled->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::EXTERNAL);
    scroller.set_can_target(false);
    scroller.set_can_focus(false);
    gtk_widget_set_can_focus(GTK_WIDGET(textView_.sourceView()), FALSE);
    gtk_widget_set_can_target(GTK_WIDGET(textView_.sourceView()), FALSE);
    scroller.set_vexpand(true);
    scroller.set_hexpand(true);

    // The border image is stretched around the sample by its edges (its corners keep
    // their shape) and drawn as a template in the separator colour. A missing image
    // leaves the frame empty, without a word.
    borderImageView_.add_css_class("editor-preview-border");
    borderImageView_.set_can_target(false);
    const auto file = platform::resourcePath(std::string("ui/") + EditorPreviewCellMetrics::borderImageName +
                                             "-symbolic.svg");
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        auto css = Gtk::CssProvider::create();
        css->load_from_data("box.editor-preview-border { border-style: solid; border-width: 12px; color: @borders; "
                            "border-image: -gtk-recolor(url(\"" + Gio::File::create_for_path(file)->get_uri() +
                            "\")) 12 / 12px stretch; }");
        borderImageView_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        hasBorderImage_ = true;
    }

    // The outline runs 6 points in from the frame's edge with 6-point corners: what the
    // sample draws stays inside it, its background and gutter included.
    clip_.set_child(scroller);
    clip_.add_overlay(lineNumbersBackgroundView_);
    clip_.add_overlay(lineNumbersHairlineView_);
    clip_.set_margin(6);
    clip_.set_overflow(Gtk::Overflow::HIDDEN);
    clip_.add_css_class("editor-preview-clip");
    auto clipCss = Gtk::CssProvider::create();
    clipCss->load_from_data("overlay.editor-preview-clip { border-radius: 6px; }");
    clip_.get_style_context()->add_provider(clipCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    frame_.set_child(clip_);
    frame_.add_overlay(borderImageView_);
    lineNumbersBackgroundView_.set_can_target(false);
    lineNumbersHairlineView_.set_can_target(false);
    set_child(frame_);
    // The frame only decorates the sample: named as the preview, not after its type.
    ui::setAccessibleLabel(frame_, localized(Localizable::editorSettingsPreviewTitle()));
    // The clip is a part of the same preview; unnamed, a screen reader would call it by
    // its class.
    ui::setAccessibleLabel(clip_, localized(Localizable::editorSettingsPreviewTitle()));
    set_activatable(false);
    set_size_request(-1, static_cast<int>(height));
    setSpacing(0, 0);
}

void EditorPreviewCell::setSampleScript(const std::string& sampleScript) {
    sampleScript_ = sampleScript;
    textView_.setText(sampleScript);
}

void EditorPreviewCell::setSpacing(double topSpacing, double bottomSpacing) {
    topSpacing_ = topSpacing;
    bottomSpacing_ = bottomSpacing;
    const auto layout = editorPreviewLayout(topSpacing, bottomSpacing);
    auto& scroller = textView_.widget();
    // The spacings count from the row's edges; the sample sits inside the clip's margin.
    const int inset = clip_.get_margin_top();
    const int top = std::max(0, static_cast<int>(layout.top) - inset);
    const int bottom = std::max(0, static_cast<int>(layout.bottom) - inset);
    scroller.set_margin_top(top);
    scroller.set_margin_bottom(bottom);
    scroller.set_size_request(-1, std::max(0, static_cast<int>(height) - 2 * inset - top - bottom));
}

}  // namespace velmora

namespace velmora {

EditorPreviewCell::~EditorPreviewCell() {
    appearance_.reset();
}

void EditorPreviewCell::followEditorSettings() {
    if (settingsNotificationToken_.isActive()) return;
    applyEditorSettings();
    // A change may be posted on another thread (another process's write): applied on the
    // main loop, and only while the row exists.
    settingsNotificationToken_ = SettingsStore().subscribeToChanges([weak = std::weak_ptr<EditorPreviewCell*>(alive_)] {
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->applyEditorSettings();
        });
    });
    appearance_ = ui::observeAppearance([this] { applyEditorSettings(); });
}

void EditorPreviewCell::applyEditorSettings() {
    SettingsStore store;
    const auto settings = EditorSettings::from(store);
    const EditorTheme theme = ui::isDark() ? EditorTheme::dark : EditorTheme::light;
    textView_.applySettings(settings, theme);
    // The editor draws its gutter itself; the hairline marks the gutter's edge, both
    // only while line numbers show.
    const auto colors = editorThemeColors(theme);
    lineNumbersBackgroundView_.set_visible(settings.showLineNumbers);
    lineNumbersHairlineView_.set_visible(settings.showLineNumbers);
    lineNumbersHairlineView_.set_halign(Gtk::Align::START);
    lineNumbersHairlineView_.set_size_request(1, -1);
    lineNumbersHairlineView_.set_margin_start(settings.gutterWidth);
    if (!hairlineCss_) {
        hairlineCss_ = Gtk::CssProvider::create();
        lineNumbersHairlineView_.add_css_class("editor-preview-hairline");
        lineNumbersHairlineView_.get_style_context()->add_provider(hairlineCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    hairlineCss_->load_from_data(std::string("box.editor-preview-hairline { background-color: ") +
                                 std::string(colors.lineNumbersBackground) + "; }");
    // An unchanged text is not set again, which would move the view back to its start.
    textView_.setText(editorPreviewText(sampleScript_, store.indentationText()));
}

}  // namespace velmora
