#pragma once
// The row of completions at the editor's cursor: names divided by thin lines, centred
// when they fit and scrolling sideways when they do not. It owns the analyzer; its
// answers come from the analyzer's worker thread and reach the row only through the
// main queue and a liveness token, so a bar that is gone (or a request that was
// superseded or cleared meanwhile) is never touched.

#include "Velmora/editor/model/TernCodeAnalyzer.h"
#include "Velmora/ui/FadingEdges.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class AutoCompletionBar {
public:
    explicit AutoCompletionBar(std::filesystem::path bundle = TernCodeAnalyzer::defaultBundlePath());
    ~AutoCompletionBar();
    AutoCompletionBar(const AutoCompletionBar&) = delete;
    AutoCompletionBar& operator=(const AutoCompletionBar&) = delete;

    Gtk::Widget& widget() { return fade_.widget(); }
    const ui::FadingEdges& fade() const { return fade_; }
    const std::optional<TernAnalysis>& analysis() const { return analysis_; }
    bool canAutoComplete() const { return analysis_ && !analysis_->completionsResult.completions.empty(); }

    // Asks for the completions at the selection of `text` (Unicode-scalar offsets).
    void updateSuggestions(const std::string& text, size_t selectionStart, size_t selectionEnd);
    // Empties the row without telling anyone; an answer still on its way is dropped.
    void clearSuggestions();

    // A name was chosen: the completion and the range it replaces.
    std::function<void(const TernCompletion&, long start, long end)> onSelect;
    // A new analysis (or none) is on show.
    std::function<void()> onUpdate;

private:
    void apply(std::optional<TernAnalysis> analysis);
    void reload();

    std::unique_ptr<TernCodeAnalyzer> analyzer_;
    std::optional<TernAnalysis> analysis_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 10};
    // A row wider than the bar fades out over 10 px at both ends rather than being cut.
    ui::FadingEdges fade_{10, 10};
    // Answers on their way hold only a weak reference to this, with the generation of
    // the request they answer.
    std::shared_ptr<AutoCompletionBar*> alive_ = std::make_shared<AutoCompletionBar*>(this);
    unsigned generation_ = 0;
};

}  // namespace velmora
