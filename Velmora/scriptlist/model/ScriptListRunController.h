#pragma once
// The one run the scripts tab allows at a time. Each run gets a generation; reports
// of an older run (a late end, a late error line, a late fade) never touch a newer
// one. The tab stays busy from the start until the tiles have faded back, so a tap
// during the fade is dropped too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ScriptListRunController {
public:
    enum class AlertKind { exception, errorsLogged };
    struct EndAlert {
        AlertKind kind;
        std::string message;
    };

    bool isRunningScript() const { return running_; }
    std::optional<std::size_t> runningItem() const { return runningItem_; }

    // Starts a run (of a tile, or of inline source without one); none while busy.
    std::optional<std::uint64_t> begin(std::optional<std::size_t> tile);
    void logError(std::uint64_t generation, const std::string& line);
    // The run ended: what to show, if anything. A thrown exception hides logged error
    // lines; error lines alone are shown joined by line feeds. Nothing for a stale run
    // or a run that already ended.
    std::optional<EndAlert> finish(std::uint64_t generation, const std::optional<std::string>& exceptionMessage);
    // The tiles are back to normal: the tab takes runs again.
    void fadeEnded(std::uint64_t generation);
    // Back to idle at once, whatever state the run is in.
    void reset();

private:
    std::uint64_t generation_ = 0;
    bool running_ = false;
    bool finished_ = false;
    std::optional<std::size_t> runningItem_;
    std::vector<std::string> errors_;
};

}  // namespace velmora
