#pragma once
// The script header: the comment lines at the top of every script file that hold its
// icon and options. FileVariablesManager and HeaderReader are its only writer and
// reader; every other part goes through them.
//
//   // Variables used by Velmora.
//   // These must be at the very top of the file. Do not edit.
//   // icon-color: red; icon-glyph: magic;
//   <body>

#include "VelmoraKit/storage/FileVariables.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class FileVariablesManagerError : public std::runtime_error {
public:
    enum class Kind { missingVariable, failedCreatingHeaderData };
    FileVariablesManagerError(Kind kind, std::string variable = {});
    Kind kind() const { return kind_; }
    // The missing key ("icon-color" or "icon-glyph") of missingVariable.
    const std::string& variable() const { return variable_; }

private:
    Kind kind_;
    std::string variable_;
};

using VariableDictionary = std::map<std::string, std::string>;

struct FileVariablesWithBody {
    std::shared_ptr<FileVariables> fileVariables;
    std::string body;
};

// Reads header lines from any source of lines and stops at the end of the header.
class HeaderReader {
public:
    using LineIterator = std::function<std::optional<std::string>()>;
    explicit HeaderReader(LineIterator iterator) : iterator_(std::move(iterator)) {}

    // The lines that belong to the header, in order, and the variables they hold.
    std::pair<std::vector<std::string>, VariableDictionary> read();

    // The longest line read from a file for its header: header lines are short, while
    // the first line of a script without one may be all of it (a minified bundle, a
    // file of gigabytes), which would otherwise be read whole to find it is no comment.
    static constexpr std::size_t longestFileLine = std::size_t(1) << 20;

    // "^\s?//": a comment line, optionally after one white-space character.
    static bool isCommentLine(const std::string& line);
    // Every "key: value;" pair of a line; a key repeated on the line keeps its last value.
    static VariableDictionary pairs(const std::string& line);

private:
    LineIterator iterator_;
};

struct FileVariablesManager {
    static VariableDictionary variableDictionary(const FileVariables& variables);
    static std::string header(const FileVariables& variables);
    // Throws FileVariablesManagerError(missingVariable) without "icon-color" or "icon-glyph".
    static std::shared_ptr<FileVariables> fileVariables(const VariableDictionary& dictionary);
    static FileVariablesWithBody fileVariablesWithBody(const std::string& text);
    static std::string scriptBody(const std::string& text);
    // Reads only as far as the header of the file, under coordination; throws the line
    // reader's or the coordinator's errors.
    static VariableDictionary readVariables(const std::filesystem::path& fileURL);
    // Puts the header in front of the file's content (it does not remove an old header).
    static void writeHeader(const FileVariables& variables, const std::filesystem::path& fileURL);
    // Puts the header in front of a file that has no complete header, as writeHeader does,
    // deciding with the file's write lock held: another process listing the scripts may
    // have given the file its header since the caller read it, and that file is left as
    // it is. Answers the variables of the header the file then has. Throws as writeHeader.
    static std::shared_ptr<FileVariables> writeHeaderIfMissing(const FileVariables& variables,
                                                               const std::filesystem::path& fileURL);
};

}  // namespace velmora
