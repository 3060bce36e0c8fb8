/*
 * Turns each new search text into one step on a single-worker queue and reports it to a weakly
 * held delegate. Each request goes through enqueue(), which cancels the steps recorded before it
 * and wraps the new work in an operation that checks for cancellation as it starts. The mutex
 * guards the delegate, the previous query and the list of cancellable operations; it is released
 * before the delegate is called, so a delegate may read the previous query or enqueue again. The
 * previous query changes only inside a running step, so text that was typed but skipped never
 * counts as something to refine.
 */
#include "VelmoraKit/search/QueuedSearchResultsUpdating.h"

#include "platform/GRef.h"

#include <glib.h>

#include <thread>

namespace velmora {

namespace {

// Decomposes to NFD, so a composed é and an e followed by U+0301 become the same bytes and plain
// string comparison works. GLib answers null for invalid UTF-8; such text is compared as it
// stands.
std::string canonical(const std::string& text) {
    GCharPtr normalized(g_utf8_normalize(text.c_str(), gssize(text.size()), G_NORMALIZE_NFD));
    return normalized ? std::string(normalized.get()) : text;
}

// An operation whose block learns about its own operation, to ask it whether it was
// cancelled.
class SearchStep : public platform::Operation {
public:
    using Body = std::function<void(const platform::Operation&)>;
    explicit SearchStep(Body body) : body_(std::move(body)) {}

protected:
    // Hands the body its own operation, so the body need not hold a shared pointer to the object
    // that owns it, a cycle that would never be freed.
    void main() override { body_(*this); }

private:
    Body body_;
};

}  // namespace

bool hasCanonicalPrefix(const std::string& query, const std::string& prefix) {
    auto q = canonical(query);
    auto p = canonical(prefix);
    // compare() clips the range to the length of q, so a query shorter than the prefix is simply
    // unequal.
    if (q.compare(0, p.size(), p) != 0) return false;
    if (q.size() == p.size()) return true;
    // The prefix must end on a character boundary: a following combining mark would
    // make the last character of the prefix a different character.
    gunichar next = g_utf8_get_char_validated(q.c_str() + p.size(), gssize(q.size() - p.size()));
    // Bytes that do not decode to a character cannot be a combining mark, so they leave the match
    // standing.
    if (next == gunichar(-1) || next == gunichar(-2)) return true;
    // With the prefix "e", the query "é" is refused because U+0301 follows the e, while "et" is
    // accepted.
    return !g_unichar_ismark(next);
}

std::shared_ptr<QueuedSearchResultsUpdating> QueuedSearchResultsUpdating::create() {
    return std::shared_ptr<QueuedSearchResultsUpdating>(new QueuedSearchResultsUpdating());
}

QueuedSearchResultsUpdating::QueuedSearchResultsUpdating()
    : queue_(std::make_unique<platform::OperationQueue>(1, "search")) {}

QueuedSearchResultsUpdating::~QueuedSearchResultsUpdating() {
    cancelAll();
    // The last step may drop the last reference from the queue's own worker; the
    // queue's destructor waits for its workers, so it must not run on one of them.
    if (queue_ && queue_->isCurrentQueue()) std::thread([queue = std::move(queue_)] {}).detach();
}

void QueuedSearchResultsUpdating::setDelegate(std::weak_ptr<QueuedSearchResultsUpdatingDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void QueuedSearchResultsUpdating::updateSearchResults(const std::optional<std::string>& searchText) {
    if (!searchText || searchText->empty()) enqueueClearSearch();
    else enqueueSearch(*searchText, false);
}

std::optional<std::string> QueuedSearchResultsUpdating::previousQuery() const {
    std::lock_guard lock(mutex_);
    return previousQuery_;
}

// The list is swapped out under the lock and cancelled outside it, so nothing that cancel() sets
// off meets a held mutex. Steps that are already gone fail to lock and are passed over.
void QueuedSearchResultsUpdating::cancelAll() {
    std::vector<std::weak_ptr<platform::Operation>> operations;
    {
        std::lock_guard lock(mutex_);
        operations.swap(operations_);
    }
    for (auto& weak : operations)
        if (auto op = weak.lock()) op->cancel();
}

void QueuedSearchResultsUpdating::enqueue(
    std::function<void(QueuedSearchResultsUpdating&, const platform::Operation&)> step) {
    cancelAll();
    auto self = shared_from_this();
    auto operation = std::make_shared<SearchStep>(
        [self, step = std::move(step)](const platform::Operation& op) {
            if (op.isCancelled()) return;
            step(*self, op);
        });
    {
        std::lock_guard lock(mutex_);
        // Recorded before it is queued, so a later cancelAll() finds the step even if the worker
        // takes it at once.
        operations_.push_back(operation);
    }
    queue_->addOperation(operation);
}

// After "ca", the query "cat" is a refinement; after "cat", "ca" is not. With ignoresPreviousQuery
// the step always reports no refinement, yet still stores its query for the next one to be
// compared with.
void QueuedSearchResultsUpdating::enqueueSearch(const std::string& query, bool ignoresPreviousQuery) {
    enqueue([query, ignoresPreviousQuery](QueuedSearchResultsUpdating& self, const platform::Operation& op) {
        std::shared_ptr<QueuedSearchResultsUpdatingDelegate> delegate;
        bool isRefinement = false;
        {
            std::lock_guard lock(self.mutex_);
            if (!ignoresPreviousQuery && self.previousQuery_) isRefinement = hasCanonicalPrefix(query, *self.previousQuery_);
            // Second check: a step overtaken meanwhile leaves the previous query alone.
            if (op.isCancelled()) return;
            self.previousQuery_ = query;
            // The shared pointer keeps the delegate alive through the call below, even if its
            // owner lets go meanwhile.
            delegate = self.delegate_.lock();
        }
        if (delegate) delegate->queuedSearchResultsUpdating(self, query, isRefinement);
    });
}

// With the previous query gone, the next search has nothing to extend and is reported as a full
// search.
void QueuedSearchResultsUpdating::enqueueClearSearch() {
    enqueue([](QueuedSearchResultsUpdating& self, const platform::Operation&) {
        std::shared_ptr<QueuedSearchResultsUpdatingDelegate> delegate;
        {
            std::lock_guard lock(self.mutex_);
            self.previousQuery_.reset();
            delegate = self.delegate_.lock();
        }
        if (delegate) delegate->queuedSearchResultsUpdatingClearSearch(self);
    });
}

void QueuedSearchResultsUpdating::waitUntilIdle() {
    queue_->waitUntilAllOperationsAreFinished();
}

}  // namespace velmora
