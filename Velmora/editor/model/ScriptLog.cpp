#include "Velmora/editor/model/ScriptLog.h"

#include <glib.h>

#include <memory>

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

bool breaksParagraph(gunichar c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string ScriptLog::shownText(const std::string& text) {
    std::string valid = text;
    if (!g_utf8_validate(valid.data(), gssize(valid.size()), nullptr)) {
        std::unique_ptr<char, decltype(&g_free)> fixed(g_utf8_make_valid(valid.data(), gssize(valid.size())), g_free);
        valid = fixed.get();
    }
    std::string shown;
    std::size_t inLine = 0, hidden = 0;
    auto endHidden = [&] {
        if (hidden) shown += " … (" + std::to_string(hidden) + " more characters)";
        hidden = 0;
    };
    for (const char* p = valid.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const std::size_t bytes = std::size_t(g_utf8_next_char(p) - p);
        if (breaksParagraph(c)) {
            endHidden();
            inLine = 0;
            shown.append(p, bytes);
        } else if (inLine < kMaximumShownLineCharacters) {
            ++inLine;
            shown.append(p, bytes);
        } else {
            ++hidden;
        }
    }
    endHidden();
    return shown;
}

std::string ScriptLog::formatDateTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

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
    if (messages_.empty()) return {};
    LogButtonState state{true, std::to_string(messages_.size()), std::nullopt};
    if (containsErrorMessage) state.colorName = "destructive";
    else if (containsWarningMessage) state.colorName = "warning";
    return state;
}

}  // namespace velmora
