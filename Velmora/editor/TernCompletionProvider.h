#pragma once
// The completions at the cursor: GtkSourceView's completion popup over the analysis the
// toolbar's row shows. The popup asks through the row, so both show the same answer of
// tern, and each answer the row gets while the popup is open replaces the popup's list.
// A function shows its parameters after its name. Choosing a completion inserts it as
// choosing it in the row does.

#include "Velmora/editor/AutoCompletionBar.h"
#include "platform/GRef.h"

#include <gtksourceview/gtksource.h>

#include <functional>

namespace velmora {

class TernCompletionProvider {
public:
    // Inserts a completion over the word that starts at the analysis's `start`; false
    // when the text has moved on so that it no longer fits.
    using Apply = std::function<bool(const TernCompletion&, long start)>;
    // Asks the row for the completions at the cursor of the view's text.
    using Request = std::function<void()>;

    TernCompletionProvider(GtkSourceView* view, AutoCompletionBar& bar, Request request, Apply apply);
    ~TernCompletionProvider();
    TernCompletionProvider(const TernCompletionProvider&) = delete;
    TernCompletionProvider& operator=(const TernCompletionProvider&) = delete;

    // Whether the completion list shows at the cursor.
    bool isShowing() const;
    void hide() { gtk_source_completion_hide(completion_); }
    // Closes the list and answers the popup's waiting request as cancelled, now, while
    // the view and its buffer still exist: the popup's request holds its context, which
    // cleans up in the buffer when it goes.
    void cancel();

    // The row has a new analysis (or none).
    void analysisDidChange();

    // The provider's GObject, which calls back into the two below.
    struct Object;
    void requestAnalysis() const {
        if (request_) request_();
    }
    bool apply(const TernCompletion& completion, long start) const { return apply_ && apply_(completion, start); }

private:
    GtkSourceView* view_;
    AutoCompletionBar& bar_;
    Request request_;
    Apply apply_;
    GRef<Object> provider_;
    GtkSourceCompletion* completion_ = nullptr;
};

}  // namespace velmora
