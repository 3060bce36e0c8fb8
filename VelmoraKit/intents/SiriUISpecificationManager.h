#pragma once
// Keeps the one file through which a Siri run hands what it presented to the intents UI
// process: <app group>/Library/siri_ui_specification. Every operation runs in call order
// on the manager's own queue and completes there.

#include "VelmoraKit/intents/SiriUISpecification.h"
#include "VelmoraKit/core/SerialWorkQueue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace velmora::intents {

class SiriUISpecificationManager {
public:
    using WriteCompletion = std::function<void(std::optional<std::string> error)>;
    using ReadCompletion = std::function<void(std::variant<SiriUISpecification, std::string> result)>;
    using RemoveCompletion = std::function<void(std::optional<std::string> error)>;

    static std::filesystem::path fileLocation();
    // What reading answers when no file is stored.
    static constexpr const char* kNothingStoredMessage =
        "There is nothing to show: no script run by an intent has presented a result since the last one was shown.";

    void write(SiriUISpecification specification, WriteCompletion completion);
    void read(ReadCompletion completion);
    void remove(RemoveCompletion completion = nullptr);

private:
    SerialWorkQueue queue_;
};

}  // namespace velmora::intents
