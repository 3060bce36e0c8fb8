#include "VelmoraKit/storage/FileVariablesManager.h"

#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/StreamReader.h"
#include "platform/FileDescriptor.h"
#include "platform/FileCoordinator.h"
#include "platform/OpenForWriting.h"
#include "platform/SecurityScope.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

namespace velmora {
namespace {

constexpr const char* firstHeaderLine = "// Variables used by Velmora.";
constexpr const char* secondHeaderLine = "// These must be at the very top of the file. Do not edit.";
constexpr std::size_t maximumPairsPerLine = 40;

bool isWhiteSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// [A-z\-]: the ASCII range from "A" to "z" (which takes in [ \ ] ^ _ `) and "-".
bool isKeyCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'z') || c == '-';
}

// [0-9A-Za-z\-,\s_]
bool isValueCharacter(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == ',' ||
           c == '_' || isWhiteSpace(c);
}

std::string describe(FileVariablesManagerError::Kind kind, const std::string& variable) {
    if (kind == FileVariablesManagerError::Kind::missingVariable)
        return "The script header lacks the variable \"" + variable + "\".";
    return "The script header could not be encoded as UTF-8.";
}

std::string trimmed(const std::string& text) {
    std::size_t start = 0, end = text.size();
    while (start < end && isWhiteSpace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && isWhiteSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// Splits at every line break: line feed, vertical tab, form feed, carriage return, next
// line (U+0085), line separator (U+2028) and paragraph separator (U+2029).
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r')
            breakLength = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            breakLength = 3;
        if (breakLength) {
            lines.push_back(std::move(current));
            current.clear();
            i += breakLength - 1;
        } else {
            current += text[i];
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

std::string normalisingLineEndings(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

struct ParsedText {
    std::vector<std::string> lines;
    std::size_t consumed = 0;
    VariableDictionary variables;
};

ParsedText parse(const std::string& text) {
    ParsedText parsed;
    parsed.lines = splitLines(normalisingLineEndings(text));
    std::size_t next = 0;
    HeaderReader reader([&]() -> std::optional<std::string> {
        if (next >= parsed.lines.size()) return std::nullopt;
        return parsed.lines[next++];
    });
    auto [consumed, variables] = reader.read();
    parsed.consumed = consumed.size();
    parsed.variables = std::move(variables);
    return parsed;
}

std::string bodyOf(const ParsedText& parsed) {
    std::string body;
    for (std::size_t i = parsed.consumed; i < parsed.lines.size(); ++i) {
        if (i > parsed.consumed) body += '\n';
        body += parsed.lines[i];
    }
    return body;
}

}  // namespace

FileVariablesManagerError::FileVariablesManagerError(Kind kind, std::string variable)
    : std::runtime_error(describe(kind, variable)), kind_(kind), variable_(std::move(variable)) {}

bool HeaderReader::isCommentLine(const std::string& line) {
    if (line.compare(0, 2, "//") == 0) return true;
    return line.size() >= 3 && isWhiteSpace(static_cast<unsigned char>(line[0])) && line.compare(1, 2, "//") == 0;
}

VariableDictionary HeaderReader::pairs(const std::string& line) {
    // Every match of "(?:([A-z\-]+): ([0-9A-Za-z\-,\s_]+);)+", scanning left to right:
    // neither class holds the character that ends its run (":" and ";"), so each run is
    // taken whole and a repeated group keeps the captures of its last repetition.
    VariableDictionary result;
    const std::size_t size = line.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    // One "key: value;" at `i`; the end of it, or npos. `keyEnd` tells where the run
    // of key characters from `i` ended.
    std::size_t keyEnd = 0;
    auto pairAt = [&](std::size_t i, std::string& key, std::string& value) -> std::size_t {
        std::size_t k = i;
        while (k < size && isKeyCharacter(at(k))) ++k;
        keyEnd = k;
        if (k == i || k + 1 >= size || line[k] != ':' || line[k + 1] != ' ') return std::string::npos;
        std::size_t v = k + 2;
        std::size_t valueStart = v;
        while (v < size && isValueCharacter(at(v))) ++v;
        if (v == valueStart || v >= size || line[v] != ';') return std::string::npos;
        key = line.substr(i, k - i);
        value = line.substr(valueStart, v - valueStart);
        return v + 1;
    };
    std::size_t i = 0;
    while (i < size) {
        std::string key, value;
        std::size_t end = pairAt(i, key, value);
        if (end == std::string::npos) {
            // A match starting inside the same run of key characters would end that run
            // at the same place and fail the same way, so the search goes on after it.
            i = std::max(i + 1, keyEnd);
            continue;
        }
        for (;;) {
            std::string nextKey, nextValue;
            std::size_t nextEnd = pairAt(end, nextKey, nextValue);
            if (nextEnd == std::string::npos) break;
            key = std::move(nextKey);
            value = std::move(nextValue);
            end = nextEnd;
        }
        result[key] = value;
        i = end;
    }
    return result;
}

std::pair<std::vector<std::string>, VariableDictionary> HeaderReader::read() {
    VariableDictionary variables;
    std::vector<std::string> consumed;
    bool hasSeenVariables = false;
    while (auto line = iterator_()) {
        if (!isCommentLine(*line)) break;
        auto linePairs = pairs(*line);
        if (hasSeenVariables && linePairs.empty()) break;
        consumed.push_back(std::move(*line));
        if (!linePairs.empty()) {
            for (auto& [key, value] : linePairs) variables[key] = value;
            hasSeenVariables = true;
        }
    }
    return {std::move(consumed), std::move(variables)};
}

VariableDictionary FileVariablesManager::variableDictionary(const FileVariables& variables) {
    VariableDictionary dictionary;
    dictionary["icon-color"] = variables.iconColorName();
    dictionary["icon-glyph"] = variables.iconGlyphName();
    if (variables.alwaysRunInApp()) dictionary["always-run-in-app"] = "true";
    auto inputs = variables.actionExtensionInputs();
    if (!inputs.empty()) {
        std::string joined;
        for (auto input : inputs) {
            if (!joined.empty()) joined += ", ";
            joined += rawValue(input);
        }
        dictionary["share-sheet-inputs"] = joined;
    }
    return dictionary;
}

std::string FileVariablesManager::header(const FileVariables& variables) {
    std::vector<std::string> lines;
    std::string current;
    // std::map iterates its keys in ascending order.
    for (auto& [key, value] : variableDictionary(variables)) {
        if (!current.empty()) current += ' ';
        current += key + ": " + value + ";";
        if (static_cast<std::size_t>(g_utf8_strlen(current.c_str(), static_cast<gssize>(current.size()))) >
            maximumPairsPerLine) {
            lines.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    std::string text = std::string(firstHeaderLine) + "\n" + secondHeaderLine + "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += "// " + lines[i];
    }
    return text + "\n";
}

std::shared_ptr<FileVariables> FileVariablesManager::fileVariables(const VariableDictionary& dictionary) {
    auto color = dictionary.find("icon-color");
    if (dictionary.empty() || color == dictionary.end())
        throw FileVariablesManagerError(FileVariablesManagerError::Kind::missingVariable, "icon-color");
    auto glyph = dictionary.find("icon-glyph");
    if (glyph == dictionary.end())
        throw FileVariablesManagerError(FileVariablesManagerError::Kind::missingVariable, "icon-glyph");
    bool alwaysRunInApp = false;
    if (auto it = dictionary.find("always-run-in-app"); it != dictionary.end())
        alwaysRunInApp = it->second == "true" || it->second == "1";
    std::vector<ActionExtensionInput> inputs;
    if (auto it = dictionary.find("share-sheet-inputs"); it != dictionary.end()) {
        std::size_t start = 0;
        const std::string& list = it->second;
        for (;;) {
            auto comma = list.find(',', start);
            auto piece = trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (auto input = actionExtensionInputFromRawValue(piece)) inputs.push_back(*input);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return std::make_shared<FileVariables>(glyph->second, color->second, alwaysRunInApp, std::move(inputs));
}

FileVariablesWithBody FileVariablesManager::fileVariablesWithBody(const std::string& text) {
    auto parsed = parse(text);
    auto variables = fileVariables(parsed.variables);
    return {std::move(variables), bodyOf(parsed)};
}

std::string FileVariablesManager::scriptBody(const std::string& text) {
    return bodyOf(parse(text));
}

VariableDictionary FileVariablesManager::readVariables(const std::filesystem::path& fileURL) {
    platform::SecurityScopedAccess access(fileURL);
    VariableDictionary variables;
    std::exception_ptr failure;
    {
        platform::FileCoordinator coordinator;
        coordinator.coordinateReading(fileURL, platform::FileCoordinator::readingNone,
                                      [&](const std::filesystem::path& url) {
                                          try {
                                              StreamReader reader(url, StreamReader::Encoding::utf8, 4096);
                                              HeaderReader headerReader([&] { return reader.nextLine(HeaderReader::longestFileLine); });
                                              variables = headerReader.read().second;
                                              reader.close();
                                          } catch (...) {
                                              failure = std::current_exception();
                                          }
                                      });
    }
    if (failure) std::rethrow_exception(failure);
    return variables;
}

namespace {

// The variables of the file's header when it is complete; none for a file without one,
// with an incomplete or unreadable one, or that cannot be opened (the write then fails
// with its own error).
std::shared_ptr<FileVariables> completeHeaderOf(const std::filesystem::path& url) {
    try {
        auto fd = platform::openRegularFile(url, O_RDONLY | O_NOFOLLOW);
        StreamReader reader(fd.release(), url, StreamReader::Encoding::utf8, 4096);
        HeaderReader headerReader([&] { return reader.nextLine(HeaderReader::longestFileLine); });
        return FileVariablesManager::fileVariables(headerReader.read().second);
    } catch (...) {
        return nullptr;
    }
}

// Puts the header in front of the file under its coordinated write; with `onlyWhenMissing`
// a file that has a complete header by then is left alone and its variables answered.
std::shared_ptr<FileVariables> prependHeader(const FileVariables& variables, const std::filesystem::path& fileURL,
                                             bool onlyWhenMissing) {
    platform::SecurityScopedAccess access(fileURL);
    std::shared_ptr<FileVariables> found;
    std::exception_ptr failure;
    {
        platform::FileCoordinator coordinator;
        coordinator.coordinateWriting(fileURL, platform::FileCoordinator::writingNone, [&](const std::filesystem::path& url) {
            try {
                if (onlyWhenMissing && (found = completeHeaderOf(url))) return;
                // A file a program is still writing (a shell's redirection, a copy, or
                // a run of this process) is not rewritten under it: its next write would
                // land over the header, or the rewrite would cut off what it writes
                // after the read. Its closing is a change the listing hears of, and lists
                // it again.
                if (onlyWhenMissing && platform::isOpenForWriting(url)) return;
                auto headerText = FileVariablesManager::header(variables);
                if (!g_utf8_validate(headerText.data(), static_cast<gssize>(headerText.size()), nullptr))
                    throw FileVariablesManagerError(FileVariablesManagerError::Kind::failedCreatingHeaderData);
                // An existing regular file only, never through a link: a linked script
                // belongs to someone else, and a FIFO or device is no script. The
                // rewrite goes through a sidecar, so a write cut short loses nothing,
                // and copies the old content in pieces: a file of any size that lands
                // in the scripts folder is not held in memory, twice, to get a header.
                RecoverableSave::prepend(url, headerText, RecoverableSave::LinkPolicy::refuseLinks);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    if (failure) std::rethrow_exception(failure);
    return found ? found : std::make_shared<FileVariables>(variables);
}

}  // namespace

void FileVariablesManager::writeHeader(const FileVariables& variables, const std::filesystem::path& fileURL) {
    prependHeader(variables, fileURL, false);
}

std::shared_ptr<FileVariables> FileVariablesManager::writeHeaderIfMissing(const FileVariables& variables,
                                                                          const std::filesystem::path& fileURL) {
    return prependHeader(variables, fileURL, true);
}

}  // namespace velmora
