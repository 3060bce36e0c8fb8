/*
 * Feeds GtkSourceView's completion popup with the analyses that the toolbar's row receives. A
 * request from the popup becomes a pending GTask and asks the owner for an analysis; when the row
 * reports one, analysisDidChange rebuilds the full list and answers the task with the proposals
 * that fit the typed word. Further typing filters that same list again, and an analysis that
 * arrives with no request waiting replaces the list of an open popup. The GObject can outlive its
 * C++ owner, so the callbacks that reach back test the owner pointer first.
 */
#include "Velmora/editor/TernCompletionProvider.h"

#include "Velmora/editor/model/TernCompletionParser.h"
#include "platform/GRef.h"

#include <string>
#include <utility>

// The GObject types GtkSourceView's completion works with: a proposal holds one
// completion of an analysis; the provider answers the popup's requests for its owner.

struct VelmoraTernProposal {
    // Must stay the first field: GObject treats a pointer to the instance as a pointer to its
    // parent, and the casts below rely on the same layout.
    GObject parent_instance;
    // Owned by the proposal: analysisDidChange allocates the copy and finalize deletes it, so a
    // proposal the popup still holds does not depend on the analysis it came from.
    velmora::TernCompletion* completion;
    // The start given by the same analysis as the completion, kept here so that activate does not
    // pair a completion with a later analysis's start.
    long start;
};
struct VelmoraTernProposalClass {
    GObjectClass parent_class;
};

struct velmora::TernCompletionProvider::Object {
    GObject parent_instance;
    // Null once the owner is gone: the completion may keep the provider a while longer.
    velmora::TernCompletionProvider* owner;
    // The popup's request waiting for the next analysis.
    GTask* pending;
    // Every completion of the latest analysis; the popup shows those the typed word starts.
    GListStore* all;
    // The popup's context while it shows, to hand it each new analysis.
    GWeakRef context;
};
using VelmoraTernCompletionProvider = velmora::TernCompletionProvider::Object;
struct VelmoraTernCompletionProviderClass {
    GObjectClass parent_class;
};

namespace {

// Nothing to fill in: display and activate read the completion directly from the proposal's
// struct.
void proposalInterfaceInit(GtkSourceCompletionProposalInterface*) {}
void providerInterfaceInit(GtkSourceCompletionProviderInterface* iface);

}  // namespace

// The macros declare the static init and class_init functions and define get_type and the
// parent_class pointer, so the functions below must keep exactly these name prefixes and stay
// outside the anonymous namespace.
G_DEFINE_TYPE_WITH_CODE(VelmoraTernProposal, velmora_tern_proposal, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_SOURCE_TYPE_COMPLETION_PROPOSAL, proposalInterfaceInit))
G_DEFINE_TYPE_WITH_CODE(VelmoraTernCompletionProvider, velmora_tern_completion_provider, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_SOURCE_TYPE_COMPLETION_PROVIDER, providerInterfaceInit))

static void velmora_tern_proposal_init(VelmoraTernProposal*) {}

// Frees its own field first and chains up last, because the object must not be touched after the
// parent's finalize.
static void velmora_tern_proposal_finalize(GObject* object) {
    delete reinterpret_cast<VelmoraTernProposal*>(object)->completion;
    G_OBJECT_CLASS(velmora_tern_proposal_parent_class)->finalize(object);
}

static void velmora_tern_proposal_class_init(VelmoraTernProposalClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = velmora_tern_proposal_finalize;
}

// GObject hands over zeroed memory, so owner and pending start as null without being set. The weak
// reference needs its explicit init, matched by the clear in finalize, because GLib keeps track of
// its address.
static void velmora_tern_completion_provider_init(VelmoraTernCompletionProvider* self) {
    self->all = g_list_store_new(velmora_tern_proposal_get_type());
    g_weak_ref_init(&self->context, nullptr);
}

static void velmora_tern_completion_provider_finalize(GObject* object) {
    auto* self = reinterpret_cast<VelmoraTernCompletionProvider*>(object);
    if (self->pending) {
        g_task_return_new_error(self->pending, G_IO_ERROR, G_IO_ERROR_CANCELLED, "The editor is gone.");
        g_clear_object(&self->pending);
    }
    g_clear_object(&self->all);
    g_weak_ref_clear(&self->context);
    G_OBJECT_CLASS(velmora_tern_completion_provider_parent_class)->finalize(object);
}

static void velmora_tern_completion_provider_class_init(VelmoraTernCompletionProviderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = velmora_tern_completion_provider_finalize;
}

namespace {

using velmora::GCharPtr;
using velmora::GRef;
using velmora::TernCompletion;

VelmoraTernCompletionProvider* providerOf(GtkSourceCompletionProvider* provider) {
    return reinterpret_cast<VelmoraTernCompletionProvider*>(provider);
}

const VelmoraTernProposal* proposalOf(GtkSourceCompletionProposal* proposal) {
    return reinterpret_cast<const VelmoraTernProposal*>(proposal);
}

// Whether `name` continues `typed`, ignoring case as the analysis matches.
bool continuesTyped(const std::string& name, const char* typed) {
    if (!typed || !*typed) return true;
    // Both sides are folded, so "GetE" fits "getElementById": "gete" is a prefix of
    // "getelementbyid".
    GCharPtr foldedName(g_utf8_casefold(name.c_str(), -1));
    GCharPtr foldedTyped(g_utf8_casefold(typed, -1));
    return g_str_has_prefix(foldedName.get(), foldedTyped.get());
}

// The proposals of `all` that continue the word the context's user typed.
GRef<GListStore> proposalsFor(VelmoraTernCompletionProvider* self, GtkSourceCompletionContext* context) {
    GCharPtr word(gtk_source_completion_context_get_word(context));
    // A separate list, so that `all` stays whole: after typing "ge" and deleting the "e", the
    // names starting with "g" are found again without a new analysis.
    GRef<GListStore> shown(g_list_store_new(velmora_tern_proposal_get_type()), velmora::adopt);
    const guint count = g_list_model_get_n_items(G_LIST_MODEL(self->all));
    for (guint i = 0; i < count; ++i) {
        // g_list_model_get_item returns a reference of its own, which adopt takes over; appending
        // adds another for the shown list.
        GRef<GObject> item(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(self->all), i)), velmora::adopt);
        if (continuesTyped(reinterpret_cast<VelmoraTernProposal*>(item.get())->completion->name, word.get()))
            g_list_store_append(shown.get(), item.get());
    }
    return shown;
}

void populateAsync(GtkSourceCompletionProvider* provider, GtkSourceCompletionContext* context, GCancellable* cancellable,
                   GAsyncReadyCallback callback, gpointer data) {
    auto* self = providerOf(provider);
    // The task takes a reference to the provider, and the provider keeps the task: a cycle that
    // lasts until the task is answered and released.
    GTask* task = g_task_new(provider, cancellable, callback, data);
    if (self->pending) {
        // A newer request replaces it: the popup no longer waits for the older one.
        g_task_return_new_error(self->pending, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Replaced by a newer request.");
        g_clear_object(&self->pending);
    }
    // Stored together with the context before the analysis is asked for, since an answer arriving
    // within that call would otherwise find no request to complete.
    self->pending = task;
    g_weak_ref_set(&self->context, context);
    // The answer comes with the row's next analysis, which this asks for.
    if (self->owner) self->owner->requestAnalysis();
}

GListModel* populateFinish(GtkSourceCompletionProvider*, GAsyncResult* result, GError** error) {
    // Passes the list's reference on to the caller, or sets the error when the task ended as
    // cancelled.
    return static_cast<GListModel*>(g_task_propagate_pointer(G_TASK(result), error));
}

// Filters from `all` rather than from the model passed in, which may already lack names that fit
// again once the word gets shorter.
void refilter(GtkSourceCompletionProvider* provider, GtkSourceCompletionContext* context, GListModel*) {
    auto shown = proposalsFor(providerOf(provider), context);
    gtk_source_completion_context_set_proposals_for_provider(context, provider, G_LIST_MODEL(shown.get()));
}

void display(GtkSourceCompletionProvider*, GtkSourceCompletionContext* context, GtkSourceCompletionProposal* proposal,
             GtkSourceCompletionCell* cell) {
    const TernCompletion& completion = *proposalOf(proposal)->completion;
    switch (gtk_source_completion_cell_get_column(cell)) {
    case GTK_SOURCE_COMPLETION_COLUMN_TYPED_TEXT: {
        GCharPtr word(gtk_source_completion_context_get_word(context));
        // The highlighter expects a query that is already case-folded; a missing word becomes an
        // empty one.
        GCharPtr folded(g_utf8_casefold(word ? word.get() : "", -1));
        std::unique_ptr<PangoAttrList, decltype(&pango_attr_list_unref)> highlight(
            gtk_source_completion_fuzzy_highlight(completion.name.c_str(), folded.get()), &pango_attr_list_unref);
        gtk_source_completion_cell_set_text_with_attributes(cell, completion.name.c_str(), highlight.get());
        break;
    }
    case GTK_SOURCE_COMPLETION_COLUMN_AFTER:
        gtk_source_completion_cell_set_text(cell, velmora::TernCompletionParser::parameterList(completion).c_str());
        break;
    case GTK_SOURCE_COMPLETION_COLUMN_DETAILS:
        gtk_source_completion_cell_set_text(cell, velmora::TernCompletionParser::documentation(completion).c_str());
        break;
    default:
        gtk_source_completion_cell_set_text(cell, nullptr);
        break;
    }
}

void activate(GtkSourceCompletionProvider* provider, GtkSourceCompletionContext*, GtkSourceCompletionProposal* proposal) {
    auto* self = providerOf(provider);
    const auto* chosen = proposalOf(proposal);
    // The proposal's own start goes along, so the owner can reject a completion whose word has
    // moved on; with the owner gone, the choice does nothing.
    if (self->owner) self->owner->apply(*chosen->completion, chosen->start);
}

char* title(GtkSourceCompletionProvider*) { return g_strdup("JavaScript"); }

void providerInterfaceInit(GtkSourceCompletionProviderInterface* iface) {
    iface->get_title = title;
    iface->populate_async = populateAsync;
    iface->populate_finish = populateFinish;
    iface->refilter = refilter;
    iface->display = display;
    iface->activate = activate;
}

}  // namespace

namespace velmora {

TernCompletionProvider::TernCompletionProvider(GtkSourceView* view, AutoCompletionBar& bar, Request request, Apply apply)
    : view_(view), bar_(bar), request_(std::move(request)), apply_(std::move(apply)) {
    provider_ = adoptGRef(static_cast<Object*>(g_object_new(velmora_tern_completion_provider_get_type(), nullptr)));
    // Set before the provider is registered, so that the first request already finds its owner.
    provider_->owner = this;
    completion_ = gtk_source_view_get_completion(view_);
    // The first row is chosen at once, as the toolbar's Tab takes the first completion.
    g_object_set(completion_, "select-on-show", TRUE, "show-icons", FALSE, nullptr);
    gtk_source_completion_add_provider(completion_, GTK_SOURCE_COMPLETION_PROVIDER(provider_.get()));
}

TernCompletionProvider::~TernCompletionProvider() {
    // Cut first, so that whatever the popup calls while it is being closed no longer reaches an
    // object under destruction.
    provider_->owner = nullptr;
    cancel();
    gtk_source_completion_remove_provider(completion_, GTK_SOURCE_COMPLETION_PROVIDER(provider_.get()));
}

// Empties the slot before answering, so that a callback run by the answer finds no pending
// request. Answering also ends the reference cycle between task and provider, and forgetting the
// context makes a later analysisDidChange stop after refilling its list.
void TernCompletionProvider::cancel() {
    if (auto task = adoptGRef(std::exchange(provider_->pending, nullptr)))
        g_task_return_new_error(task.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED, "The editor is closing.");
    g_weak_ref_set(&provider_->context, nullptr);
    hide();
}

bool TernCompletionProvider::isShowing() const {
    // The completion has no getter for it: its list is a popover the view holds, shown
    // while the list is. (Its "show" and "hide" signals are requests, not reports.)
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view_)); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child) && g_str_has_prefix(G_OBJECT_TYPE_NAME(child), "GtkSourceCompletion"))
            return true;
    return false;
}

void TernCompletionProvider::analysisDidChange() {
    // Refilled even when no popup waits, as refilter reads it later. Without an analysis it stays
    // empty, and a waiting request is then answered with an empty list instead of being left open.
    g_list_store_remove_all(provider_->all);
    if (const auto& analysis = bar_.analysis()) {
        for (const auto& completion : analysis->completionsResult.completions) {
            auto proposal = adoptGRef(static_cast<VelmoraTernProposal*>(g_object_new(velmora_tern_proposal_get_type(), nullptr)));
            proposal->completion = new TernCompletion(completion);
            proposal->start = analysis->completionsResult.start;
            g_list_store_append(provider_->all, proposal.get());
        }
    }
    // Turns the weak reference into a strong one, which keeps the context alive for the rest of
    // the method; null means the context is gone or cancel has cleared it.
    GRef<GtkSourceCompletionContext> context(
        static_cast<GtkSourceCompletionContext*>(g_weak_ref_get(&provider_->context)), adopt);
    if (!context) return;
    auto shown = proposalsFor(provider_.get(), context.get());
    // A waiting request takes the list as its answer; only when none waits is the open popup's
    // list replaced directly. Taking the task out of the slot keeps it from being answered twice.
    if (auto task = adoptGRef(std::exchange(provider_->pending, nullptr))) {
        // The task gets a reference of its own and drops it with g_object_unref if nobody collects
        // the result.
        g_task_return_pointer(task.get(), g_object_ref(shown.get()), g_object_unref);
    } else if (isShowing()) {
        gtk_source_completion_context_set_proposals_for_provider(context.get(), GTK_SOURCE_COMPLETION_PROVIDER(provider_.get()),
                                                                 G_LIST_MODEL(shown.get()));
    }
}

}  // namespace velmora
