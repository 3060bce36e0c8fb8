/*
 * Shows the analyzer's completions as a row of buttons and reports the chosen one. A request takes
 * a new generation number and goes to the analyzer; its answer hops to the main queue, where it is
 * applied only if the bar still lives and the number is still current. Applying stores the
 * analysis, rebuilds the row from it and then notifies the owner.
 */
#include "Velmora/editor/AutoCompletionBar.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/ui/Screen.h"
#include "platform/MainQueue.h"

namespace velmora {

AutoCompletionBar::AutoCompletionBar(std::filesystem::path bundle)
    : analyzer_(std::make_unique<TernCodeAnalyzer>(std::move(bundle))) {
    // With no vertical scrolling, the bar takes the height of its row.
    scroller_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    scroller_.set_has_frame(false);
    scroller_.set_hexpand(true);
    scroller_.add_css_class("velmora-completions");
    row_.set_halign(Gtk::Align::CENTER);
    row_.set_margin_start(10);
    row_.set_margin_end(10);
    scroller_.set_child(row_);
    fade_.setChild(scroller_);
    fade_.widget().set_hexpand(true);
    ui::setAccessibleLabel(scroller_, localized(Localizable::scriptEditorCompletionsTitle()));
    analyzer_->prepare();
}

AutoCompletionBar::~AutoCompletionBar() {
    // The token goes before the join, so answers posted while the worker winds down find it
    // expired when the main queue runs them.
    alive_.reset();
    analyzer_.reset();  // joins the worker
}

void AutoCompletionBar::updateSuggestions(const std::string& text, size_t selectionStart, size_t selectionEnd) {
    const unsigned generation = ++generation_;
    std::weak_ptr<AutoCompletionBar*> token = alive_;
    analyzer_->analysis(text, selectionStart, selectionEnd,
                        [token, generation](std::optional<TernAnalyzerError>, std::optional<TernAnalysis> analysis) {
                            // On the analyzer's thread: only hop to the main queue.
                            platform::MainQueue::async([token, generation, analysis = std::move(analysis)]() mutable {
                                // Checked on the main queue, not on the worker, because the row
                                // and the generation change there. If request 5 follows request 4,
                                // the answer to 4 finds generation 5 and is dropped.
                                auto alive = token.lock();
                                if (!alive || (*alive)->generation_ != generation) return;
                                (*alive)->apply(std::move(analysis));
                            });
                        });
}

void AutoCompletionBar::clearSuggestions() {
    // Answers on their way carry the older number, so this alone makes them stale.
    ++generation_;
    analysis_.reset();
    reload();
}

// A missing analysis empties the row and still notifies. The callback comes last so that it sees
// the new analysis and row.
void AutoCompletionBar::apply(std::optional<TernAnalysis> analysis) {
    analysis_ = std::move(analysis);
    reload();
    if (onUpdate) onUpdate();
}

// Rebuilds from nothing: the old children are removed first, so without an analysis the row stays
// empty.
void AutoCompletionBar::reload() {
    while (auto* child = row_.get_first_child()) row_.remove(*child);
    if (!analysis_) return;
    const auto& completions = analysis_->completionsResult.completions;
    for (size_t i = 0; i < completions.size(); ++i) {
        // A line goes before each name but the first: three names get two lines.
        if (i) {
            auto* separator = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
            separator->set_margin_top(8);
            separator->set_margin_bottom(8);
            row_.append(*separator);
        }
        auto* button = Gtk::make_managed<Gtk::Button>(completions[i].name);
        button->add_css_class("flat");
        button->add_css_class("velmora-completion");
        // What the member takes and what it does, from the documentation's summary.
        if (const auto& c = completions[i]; c.type || c.doc) {
            std::string about = c.type.value_or("");
            // The line break is added only after a type, so documentation alone starts on the
            // first line.
            if (c.doc) about += (about.empty() ? "" : "\n") + *c.doc;
            button->set_tooltip_text(about);
            gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, about.c_str(), -1);
        }
        // The editor keeps the keys while a name is chosen.
        button->set_focusable(false);
        button->set_focus_on_click(false);
        // The button keeps only its index, so the index is checked against the analysis held at
        // the time of the click.
        button->signal_clicked().connect([this, i] {
            if (!analysis_ || i >= analysis_->completionsResult.completions.size() || !onSelect) return;
            // A copy, because onSelect takes a reference and may itself clear or replace the
            // analysis that holds the original.
            auto completion = analysis_->completionsResult.completions[i];
            onSelect(completion, analysis_->completionsResult.start, analysis_->completionsResult.end);
        });
        row_.append(*button);
    }
}

}  // namespace velmora
