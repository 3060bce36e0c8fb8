#pragma once
// The one process-wide list of objects kept alive for the rest of a script run (alert
// builders, table rows whose handlers scripts set); the run's executor empties it when
// it cleans up.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

class LifetimeManager {
public:
    // Created once, on first use, even when several threads ask at once.
    static LifetimeManager& shared();

    void keepAlive(std::shared_ptr<void> object);
    // Releases everything kept (what the executor does at each clean-up).
    void removeAll();
    std::size_t count() const;
    std::vector<std::shared_ptr<void>> objectsKeptAlive() const;

private:
    LifetimeManager() = default;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<void>> objects_;
};

}  // namespace velmora
