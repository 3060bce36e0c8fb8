#pragma once
// Reads a text file line by line, a chunk at a time, so a caller that needs only the
// first lines (the script header) never reads the rest of the file.

#include "platform/FileDescriptor.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

class StreamReaderError : public std::runtime_error {
public:
    enum class Kind { invalidDelimiter, failedOpeningFile };
    StreamReaderError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    bool operator==(const StreamReaderError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

class StreamReader {
public:
    // Only UTF-8 text exists in this system; other encodings have no line feed form here.
    enum class Encoding { utf8 };

    // Opens the file; throws StreamReaderError (failedOpeningFile) when it cannot or when
    // it is no regular file (a FIFO or device, or a link to one), without blocking on it.
    StreamReader(const std::filesystem::path& fileURL, Encoding encoding = Encoding::utf8, std::size_t chunkSize = 4096);
    // Reads from a descriptor the caller opened (and, for a coordinated read, locked);
    // the reader owns it from now on and closes it.
    StreamReader(int adoptedFileHandle, const std::filesystem::path& fileURL, Encoding encoding = Encoding::utf8,
                 std::size_t chunkSize = 4096);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The next line without its line feed; none at the end of the file or for a line
    // that is not valid in the encoding. Reading after close() aborts the program.
    std::optional<std::string> nextLine();
    // The same, but a line longer than `longest` bytes ends the lines, read no further
    // than that: none is returned for it, and none after it.
    std::optional<std::string> nextLine(std::size_t longest);
    void close();

    const std::filesystem::path& fileURL() const { return fileURL_; }
    std::size_t chunkSize() const { return chunkSize_; }

private:
    std::optional<std::string> decode(std::string bytes) const;
    void prepareDelimiters();

    std::filesystem::path fileURL_;
    std::size_t chunkSize_;
    Encoding encoding_;
    platform::FileDescriptor file_;
    std::string lfDelimiter_;
    std::string crlfDelimiter_;
    std::string buffer_;
    std::size_t searchFrom_ = 0;  // where in the buffer no delimiter can start before
    std::string chunk_;
    bool hasReachedEOF_ = false;
};

}  // namespace velmora
