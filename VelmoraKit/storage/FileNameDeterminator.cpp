/*
 * Turns a base name into a file name that is free in a folder. One search loop produces the
 * candidates in order and asks a predicate about each: nextFileName only looks whether an item is
 * there, while claimNextFileName creates the file and so keeps the name. The determinator for
 * scripts wraps this with a fixed extension and folder.
 */
#include "VelmoraKit/storage/FileNameDeterminator.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/ScriptFileNames.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

namespace velmora {
namespace {

struct NumberedName {
    std::string stem;
    std::int64_t number;
};

// "<stem> <digits>" with the digits fitting a signed 64-bit number.
std::optional<NumberedName> splitNumbered(const std::string& name) {
    std::size_t end = name.size();
    std::size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    // A blank must stand before the digits: "Notes 7" splits into "Notes" and 7, while "Notes7"
    // and "7" stay whole.
    if (start == end || start == 0 || name[start - 1] != ' ') return std::nullopt;
    std::int64_t number = 0;
    auto [ptr, error] = std::from_chars(name.data() + start, name.data() + end, number);
    // Digits too large for 64 bits end here, so the name counts as unnumbered and gets a number of
    // its own added.
    if (error != std::errc() || ptr != name.data() + end) return std::nullopt;
    return NumberedName{name.substr(0, start - 1), number};
}

}  // namespace

FileNameDeterminator::FileNameDeterminator(std::string baseFileName, std::string fileExtension,
                                           std::filesystem::path directoryURL)
    : baseFileName_(std::move(baseFileName)), fileExtension_(std::move(fileExtension)), directoryURL_(std::move(directoryURL)) {}

template <typename Accept>
std::string FileNameDeterminator::search(Accept accept) const {
    // A file name holds at most 255 bytes. A longer candidate (a long name given by
    // another program, with a number added) could never be created: its stem is cut to
    // fit, not within a character of several bytes.
    auto candidate = [&](const std::string& stem, const std::string& suffix) {
        // With "js" and " 12" this is 3 + 1 + 2 = 6 bytes, which leaves 249 for the stem. The
        // comparison below keeps the unsigned subtraction from wrapping when the extension alone
        // fills the limit.
        const std::size_t added = suffix.size() + 1 + fileExtension_.size();
        return (added < longestFileName ? wholeCharactersWithin(stem, longestFileName - added) : stem) + suffix + "." +
               fileExtension_;
    };
    std::string stem;
    std::int64_t number;
    if (auto numbered = splitNumbered(baseFileName_)) {
        // "Notes 3" is tried as "Notes 3.js" first, then as "Notes 4.js".
        stem = numbered->stem;
        number = numbered->number;
    } else {
        auto plain = candidate(baseFileName_, "");
        if (accept(plain)) return plain;
        stem = baseFileName_;
        number = 1;
    }
    for (;;) {
        auto name = candidate(stem, " " + std::to_string(number));
        if (accept(name)) return name;
        if (number == std::numeric_limits<std::int64_t>::max())
            throw FileNameDeterminatorError("No free file name is left for \"" + baseFileName_ + "\".");
        ++number;
    }
}

std::string FileNameDeterminator::nextFileName() const {
    return search([&](const std::string& name) {
        // lstat does not follow links, so a dangling link still occupies its name.
        struct stat info {};
        // An item whose existence cannot be determined counts as free.
        return ::lstat((directoryURL_ / name).c_str(), &info) != 0;
    });
}

std::string FileNameDeterminator::claimNextFileName() const {
    return search([&](const std::string& name) {
        int fd = ::open((directoryURL_ / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // Only a taken name moves the search on. An error such as a missing folder would meet the
        // further candidates too, so it ends the search.
        if (errno == EEXIST) return false;
        throw std::filesystem::filesystem_error("Could not create the file", directoryURL_ / name,
                                                std::error_code(errno, std::generic_category()));
    });
}

ScriptNameError::ScriptNameError(const std::string& name)
    : std::runtime_error("The name \"" + shownNameWithVisibleControls(name) +
                         "\" holds a character that changes the direction of text, so it could read as another name.") {}

ScriptDocumentNameDeterminator::ScriptDocumentNameDeterminator(std::string baseFileName)
    : fileNameDeterminator_(std::move(baseFileName), "js", ScriptDocumentLocator::preferredDirectoryURL()) {
    // Reads the name back from the member, since the parameter has been moved from.
    if (containsDirectionControl(fileNameDeterminator_.baseFileName()))
        throw ScriptNameError(fileNameDeterminator_.baseFileName());
}

}  // namespace velmora
