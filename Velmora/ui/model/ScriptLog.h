#pragma once
// The log of a run: the lines it wrote, each with its level and the moment it arrived,
// and how they read (with or without timestamps) and are coloured. The kit's log view
// shows what this assembles; the script screen's log button shows the count, tinted by
// the worst level.

#include "VelmoraKit/core/LogLevel.h"

#include <array>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct LogMessage {
    // The runtime's own levels: a line keeps its level from the script to the screen.
    using Level = LogLevel;
    std::string dateTime;  // "yyyy-MM-dd HH:mm:ss", local time of arrival
    std::string content;   // as received; may hold line breaks
    Level level = Level::info;
};

// The colour roles of the log's text: each level's date and content.
enum class LogColor { infoDate, infoContent, warningDate, warningContent, errorDate, errorContent };
// A CSS colour for each role, in the order of LogColor.
using LogPalette = std::array<std::string, 6>;

// How the lines read.
struct LogLineStyle {
    // "yyyy-MM-dd HH:mm:ss: " before each line.
    bool showsTimestamps = true;
    bool operator==(const LogLineStyle&) const = default;
};

// One coloured piece of the log's text.
struct LogRun {
    std::string text;
    LogColor color;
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
    // Set when a warning or an error is added; cleared with the lines.
    bool containsWarningMessage = false;
    bool containsErrorMessage = false;

    // A deque: a flood of lines grows it without moving the lines already there.
    const std::deque<LogMessage>& messages() const { return messages_; }
    // Appends a line stamped with `now`. A view appends its runs after a "\n" unless it
    // is the first line.
    const LogMessage& addMessage(std::string content, LogMessage::Level level, std::time_t now = std::time(nullptr));
    // Empties the log and both flags, as a new run does.
    void clear();

    // The runs of one line: "date: " in the level's date colour (when timestamps show),
    // then the content in the level's content colour.
    static std::vector<LogRun> runs(const LogMessage& message, const LogLineStyle& style);
    // Every line, separated by one "\n", none before the first or after the last.
    std::vector<LogRun> allRuns(const LogLineStyle& style) const;
    // The same as plain text (what sharing the log shares).
    std::string text(const LogLineStyle& style) const;

    LogButtonState buttonState() const;

    static std::string formatDateTime(std::time_t time);

private:
    std::deque<LogMessage> messages_;
    std::time_t formattedTime_ = 0;
    std::string formattedDateTime_;
};

}  // namespace velmora
