/*
 * Takes one run at a time from idle to running to finished and back to idle. The calls go begin,
 * any number of logError, finish, then fadeEnded, each carrying the number begin returned. finish
 * leaves running_ set, so begin keeps refusing until fadeEnded or reset clears it.
 */
#include "Velmora/scriptlist/model/ScriptListRunController.h"

namespace velmora {

std::optional<std::uint64_t> ScriptListRunController::begin(std::optional<std::size_t> tile)
{
    if (running_)
        return std::nullopt;
    ++generation_;
    running_ = true;
    finished_ = false;
    runningItem_ = tile;
    errors_.clear();
    return generation_;
}

void ScriptListRunController::logError(std::uint64_t generation, const std::string& line)
{
    // Lines that come after finish are dropped, since the alert text has already been built from
    // errors_.
    if (running_ && !finished_ && generation == generation_)
        errors_.push_back(line);
}

std::optional<ScriptListRunController::EndAlert> ScriptListRunController::finish(
    std::uint64_t generation, const std::optional<std::string>& exceptionMessage)
{
    if (!running_ || finished_ || generation != generation_)
        return std::nullopt;
    finished_ = true;
    if (exceptionMessage)
        return EndAlert{AlertKind::exception, *exceptionMessage};
    if (errors_.empty())
        return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += errors_[i];
    }
    return EndAlert{AlertKind::errorsLogged, joined};
}

void ScriptListRunController::fadeEnded(std::uint64_t generation)
{
    // A fade reported before finish is ignored, so runningItem_ stays set until the run's end has
    // been reported.
    if (generation != generation_ || !finished_)
        return;
    running_ = false;
    runningItem_.reset();
}

void ScriptListRunController::reset()
{
    // A new generation, so reports still on their way from the abandoned run are stale.
    ++generation_;
    running_ = false;
    finished_ = false;
    runningItem_.reset();
    errors_.clear();
}

}  // namespace velmora
