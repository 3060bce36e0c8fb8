#pragma once
// Runs the searches of a searchable list one at a time on a private serial queue. A
// newer query cancels every step still waiting; each step that runs tells its delegate
// whether its query merely extends the previous one, so the delegate may narrow its
// last results instead of searching everything again. Delegate calls arrive on the
// queue's worker thread.

#include "platform/OperationQueue.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class QueuedSearchResultsUpdating;

class QueuedSearchResultsUpdatingDelegate {
public:
    virtual ~QueuedSearchResultsUpdatingDelegate() = default;
    virtual void queuedSearchResultsUpdating(QueuedSearchResultsUpdating& updater, const std::string& query,
                                             bool isRefinement) = 0;
    virtual void queuedSearchResultsUpdatingClearSearch(QueuedSearchResultsUpdating& updater) = 0;
};

class QueuedSearchResultsUpdating : public std::enable_shared_from_this<QueuedSearchResultsUpdating> {
public:
    // Steps keep the updater alive until they have run, so it is always shared.
    static std::shared_ptr<QueuedSearchResultsUpdating> create();
    ~QueuedSearchResultsUpdating();

    // Held weakly: the updater never keeps its delegate alive.
    void setDelegate(std::weak_ptr<QueuedSearchResultsUpdatingDelegate> delegate);

    // A missing or empty text clears; any other text, blanks included, is a query.
    void updateSearchResults(const std::optional<std::string>& searchText);
    void enqueueSearch(const std::string& query, bool ignoresPreviousQuery);
    void enqueueClearSearch();

    // The query of the last search step that ran (none after a clear); safe to read
    // from any thread.
    std::optional<std::string> previousQuery() const;

    // Blocks until the queued steps have run (for callers that must wait, and tests).
    void waitUntilIdle();

private:
    QueuedSearchResultsUpdating();
    void enqueue(std::function<void(QueuedSearchResultsUpdating&, const platform::Operation&)> step);
    void cancelAll();

    mutable std::mutex mutex_;
    std::weak_ptr<QueuedSearchResultsUpdatingDelegate> delegate_;
    std::optional<std::string> previousQuery_;
    std::vector<std::weak_ptr<platform::Operation>> operations_;
    std::unique_ptr<platform::OperationQueue> queue_;
};

// True when `query` starts with `prefix`, comparing whole characters under canonical
// equivalence (composed and decomposed accents match), case and blanks as they stand.
bool hasCanonicalPrefix(const std::string& query, const std::string& prefix);

}  // namespace velmora
