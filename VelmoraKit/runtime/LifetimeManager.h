#pragma once
// The objects kept alive for the rest of one script run (alert builders, table rows
// whose handlers scripts set). It is state of the run's scope, so the run's clean-up
// releases them and nothing kept by one run survives into the next:
//
//   if (auto scope = RunScope::of(ctx)) scope->state<LifetimeManager>()->keepAlive(row);

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

class LifetimeManager {
public:
    void keepAlive(std::shared_ptr<void> object);
    // Releases everything kept.
    void removeAll();
    std::size_t count() const;
    std::vector<std::shared_ptr<void>> objectsKeptAlive() const;

    // The run was cleaned up.
    void runDidEnd() { removeAll(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<void>> objects_;
};

}  // namespace velmora
