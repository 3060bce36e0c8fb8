#pragma once
// The script log: the lines a run wrote, with the moment each arrived, and how they
// read (with or without timestamps) and are coloured. The run screen's log view shows
// what this assembles; the log button shows the count, tinted by the worst level.

#include "Velmora/editor/model/EditorAppearance.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct LogMessage {
    enum class Level { info, warning, error };
    std::string dateTime;  // "yyyy-MM-dd HH:mm:ss", local time of arrival
    std::string content;   // as received; may hold line breaks
    Level level = Level::info;
};

// One coloured piece of the log's text.
struct LogRun {
    std::string text;
    EditorLogColor color;
    bool operator==(const LogRun&) const = default;
};

struct LogButtonState {
    bool visible = false;
    std::string title;
    // "destructive" after an error, "warning" after a warning, none otherwise.
    std::optional<std::string> colorName;
    bool operator==(const LogButtonState&) const = default;
};

class ScriptLog {
public:
    // Set by the run screen when it adds a warning or an error; cleared with the lines.
    bool containsWarningMessage = false;
    bool containsErrorMessage = false;

    const std::vector<LogMessage>& messages() const { return messages_; }
    // Appends a line stamped with `now`. A view appends its runs after a "\n" unless it
    // is the first line.
    const LogMessage& addMessage(std::string content, LogMessage::Level level, std::time_t now = std::time(nullptr));
    // Empties the log and both flags, as a new run does.
    void clear();

    // The runs of one line: "date: " in the level's date colour (when timestamps are
    // on), then the content in its content colour.
    static std::vector<LogRun> runs(const LogMessage& message, bool showTimestamps);
    // Every line, separated by one "\n", none before the first or after the last.
    std::vector<LogRun> allRuns(bool showTimestamps) const;
    // The same as plain text (what sharing the log shares).
    std::string text(bool showTimestamps) const;

    LogButtonState buttonState() const;

    static std::string formatDateTime(std::time_t time);

private:
    std::vector<LogMessage> messages_;
};

}  // namespace velmora
