/*
 * Collects a run's lines and turns them into coloured pieces, plain text and the state of the log
 * button. addMessage stamps and stores a line and raises the flag for its level; buttonState later
 * reads those flags instead of searching the lines. Shared text is joined from the same runs the
 * view is given, so both read alike.
 */
#include "Velmora/ui/model/ScriptLog.h"

namespace velmora {

namespace {

// Levels other than warning and error take the info colours, here and in contentColor.
LogColor dateColor(LogMessage::Level level) {
    switch (level) {
    case LogMessage::Level::warning: return LogColor::warningDate;
    case LogMessage::Level::error: return LogColor::errorDate;
    default: return LogColor::infoDate;
    }
}

LogColor contentColor(LogMessage::Level level) {
    switch (level) {
    case LogMessage::Level::warning: return LogColor::warningContent;
    case LogMessage::Level::error: return LogColor::errorContent;
    default: return LogColor::infoContent;
    }
}

}  // namespace

std::string ScriptLog::formatDateTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    // The format needs 19 characters and a terminator for a four-digit year.
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

const LogMessage& ScriptLog::addMessage(std::string content, LogMessage::Level level, std::time_t now) {
    if (level == LogMessage::Level::warning) containsWarningMessage = true;
    if (level == LogMessage::Level::error) containsErrorMessage = true;
    // A flood of lines comes within a few seconds: each second is formatted once.
    if (now != formattedTime_ || formattedDateTime_.empty()) {
        // The test for an empty text matters at time 0, which equals the initial formattedTime_
        // before anything has been formatted.
        formattedTime_ = now;
        formattedDateTime_ = formatDateTime(now);
    }
    messages_.push_back({formattedDateTime_, std::move(content), level});
    // Appending to a deque leaves references to its elements valid, so this one holds until
    // clear().
    return messages_.back();
}

void ScriptLog::clear() {
    containsWarningMessage = false;
    containsErrorMessage = false;
    // The lines' room goes too: a long run's log would otherwise stay allocated.
    std::deque<LogMessage>().swap(messages_);
}

std::vector<LogRun> ScriptLog::runs(const LogMessage& message, const LogLineStyle& style) {
    std::vector<LogRun> result;
    if (style.showsTimestamps) result.push_back({message.dateTime + ": ", dateColor(message.level)});
    result.push_back({message.content, contentColor(message.level)});
    return result;
}

std::vector<LogRun> ScriptLog::allRuns(const LogLineStyle& style) const {
    std::vector<LogRun> result;
    for (size_t i = 0; i < messages_.size(); ++i) {
        // The break is a run of its own: two lines with timestamps give five runs, two for each
        // line and one between.
        if (i) result.push_back({"\n", LogColor::infoContent});
        auto line = runs(messages_[i], style);
        result.insert(result.end(), line.begin(), line.end());
    }
    return result;
}

std::string ScriptLog::text(const LogLineStyle& style) const {
    std::string result;
    for (const auto& run : allRuns(style)) result += run.text;
    return result;
}

LogButtonState ScriptLog::buttonState() const {
    if (messages_.empty()) return {};
    LogButtonState state{true, std::to_string(messages_.size()), std::nullopt};
    // An error outranks a warning, whichever came first.
    if (containsErrorMessage) state.colorName = "destructive";
    else if (containsWarningMessage) state.colorName = "warning";
    return state;
}

}  // namespace velmora
