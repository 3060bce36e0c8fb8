/*
 * Keeps the lines of a run in order of arrival and turns them into coloured pieces. runs() colours
 * one line, allRuns() joins the lines, and text() strips the colours from that same result, so
 * plain and coloured text cannot differ. The two flags are set from outside and feed
 * buttonState().
 */
#include "Velmora/editor/model/ScriptLog.h"

namespace velmora {

namespace {

EditorLogColor dateColor(LogMessage::Level level) {
    switch (level) {
    case LogMessage::Level::warning: return EditorLogColor::warningDate;
    case LogMessage::Level::error: return EditorLogColor::errorDate;
    default: return EditorLogColor::infoDate;
    }
}

EditorLogColor contentColor(LogMessage::Level level) {
    switch (level) {
    case LogMessage::Level::warning: return EditorLogColor::warningContent;
    case LogMessage::Level::error: return EditorLogColor::errorContent;
    default: return EditorLogColor::infoContent;
    }
}

}  // namespace

std::string ScriptLog::formatDateTime(std::time_t time) {
    // localtime_r fills this local struct, so no static buffer is shared between threads.
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

// The level does not set the warning or error flag. The returned reference points into the vector,
// so the next addMessage() or clear() can invalidate it.
const LogMessage& ScriptLog::addMessage(std::string content, LogMessage::Level level, std::time_t now) {
    messages_.push_back({formatDateTime(now), std::move(content), level});
    return messages_.back();
}

void ScriptLog::clear() {
    containsWarningMessage = false;
    containsErrorMessage = false;
    messages_.clear();
}

std::vector<LogRun> ScriptLog::runs(const LogMessage& message, bool showTimestamps) {
    std::vector<LogRun> result;
    if (showTimestamps) result.push_back({message.dateTime + ": ", dateColor(message.level)});
    result.push_back({message.content, contentColor(message.level)});
    return result;
}

std::vector<LogRun> ScriptLog::allRuns(bool showTimestamps) const {
    std::vector<LogRun> result;
    for (size_t i = 0; i < messages_.size(); ++i) {
        if (i) result.push_back({"\n", EditorLogColor::infoContent});
        auto line = runs(messages_[i], showTimestamps);
        result.insert(result.end(), line.begin(), line.end());
    }
    return result;
}

std::string ScriptLog::text(bool showTimestamps) const {
    std::string result;
    for (const auto& run : allRuns(showTimestamps)) result += run.text;
    return result;
}

LogButtonState ScriptLog::buttonState() const {
    // An empty log hides the button, whatever the flags say.
    if (messages_.empty()) return {};
    LogButtonState state{true, std::to_string(messages_.size()), std::nullopt};
    // An error outranks a warning: three lines with both flags set give the title "3" and
    // "destructive".
    if (containsErrorMessage) state.colorName = "destructive";
    else if (containsWarningMessage) state.colorName = "warning";
    return state;
}

}  // namespace velmora
