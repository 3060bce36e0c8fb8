/*
 * Splits a regular file into lines over a growing buffer: nextLine looks for a delimiter in
 * buffer_, and when there is none it appends one more chunk and looks again. Both constructors end
 * in prepareDelimiters, which sets up the delimiters and the chunk that reading relies on. Bytes
 * past a returned line stay in buffer_ for the next call.
 */
#include "VelmoraKit/storage/StreamReader.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora {

// A chunk size of 0 becomes 1: a read into an empty chunk would give 0 bytes and pass for the end
// of the file.
StreamReader::StreamReader(const std::filesystem::path& fileURL, Encoding encoding, std::size_t chunkSize)
    : fileURL_(fileURL), chunkSize_(chunkSize == 0 ? 1 : chunkSize), encoding_(encoding) {
    // Regular files only: a FIFO would block the open and a device never ends.
    try {
        file_ = platform::openRegularFile(fileURL, O_RDONLY);
    } catch (const std::filesystem::filesystem_error& error) {
        throw StreamReaderError(StreamReaderError::Kind::failedOpeningFile,
                                "The file " + fileURL.string() + " could not be opened: " + error.code().message());
    }
    prepareDelimiters();
}

StreamReader::StreamReader(int adoptedFileHandle, const std::filesystem::path& fileURL, Encoding encoding, std::size_t chunkSize)
    : fileURL_(fileURL), chunkSize_(chunkSize == 0 ? 1 : chunkSize), encoding_(encoding), file_(adoptedFileHandle) {
    if (!file_)
        throw StreamReaderError(StreamReaderError::Kind::failedOpeningFile, "The file " + fileURL.string() + " is not open.");
    struct stat info {};
    // The check is made on the open descriptor, not the path, so it holds for the very file that
    // will be read. file_ owns the descriptor by now, so a rejected one is closed here and not by
    // the caller.
    if (::fstat(file_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        file_.reset();
        throw StreamReaderError(StreamReaderError::Kind::failedOpeningFile,
                                "The file " + fileURL.string() + " is not a regular file.");
    }
    prepareDelimiters();
}

void StreamReader::prepareDelimiters() {
    switch (encoding_) {
        case Encoding::utf8:
            lfDelimiter_ = "\n";
            crlfDelimiter_ = "\r\n";
            break;
    }
    if (lfDelimiter_.empty() || crlfDelimiter_.empty()) {
        file_.reset();
        throw StreamReaderError(StreamReaderError::Kind::invalidDelimiter, "The line delimiter has no form in the encoding.");
    }
    buffer_.reserve(chunkSize_);
    // Resized, not just reserved, because nextLine passes chunk_.size() as the room for each read.
    chunk_.resize(chunkSize_);
}

StreamReader::~StreamReader() {
    close();
}

void StreamReader::close() {
    file_.reset();
}

std::optional<std::string> StreamReader::decode(std::string bytes) const {
    // The bytes come back unchanged when valid. With an explicit length, GLib also rejects NUL
    // bytes, so a line holding one gives none.
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::nullopt;
    return bytes;
}

std::optional<std::string> StreamReader::nextLine() { return nextLine(std::string::npos); }

std::optional<std::string> StreamReader::nextLine(std::size_t longest) {
    if (!file_) {
        std::fputs("Attempted to read from a closed file.\n", stderr);
        std::abort();
    }
    if (hasReachedEOF_) return std::nullopt;
    for (;;) {
        // Only what was added since the last look is searched (less what could begin a
        // delimiter there): searching the whole buffer again after each chunk took
        // minutes for a line of a few hundred megabytes.
        auto position = buffer_.find(lfDelimiter_, searchFrom_);
        std::size_t delimiterLength = lfDelimiter_.size();
        if (position == std::string::npos) {
            position = buffer_.find(crlfDelimiter_, searchFrom_);
            delimiterLength = crlfDelimiter_.size();
        }
        // The position is the line's length: with a limit of 5, "hello" passes and a line of 6
        // bytes ends the reading.
        if (position != std::string::npos && position > longest) break;
        if (position != std::string::npos) {
            std::string line = buffer_.substr(0, position);
            // The line leaves the buffer before it is decoded, so after a line of invalid UTF-8
            // the next call goes on with the following one.
            buffer_.erase(0, position + delimiterLength);
            // The remaining bytes moved to the front and may already hold whole lines, so the
            // search must start at 0 again.
            searchFrom_ = 0;
            return decode(std::move(line));
        }
        if (buffer_.size() > longest) break;
        const std::size_t overlap = std::max(lfDelimiter_.size(), crlfDelimiter_.size()) - 1;
        // The longest delimiter has 2 bytes, so the overlap is 1: after 4096 bytes without a
        // delimiter the next search starts at 4095.
        searchFrom_ = buffer_.size() > overlap ? buffer_.size() - overlap : 0;
        std::size_t count = 0;
        try {
            count = file_.readSome(chunk_.data(), chunk_.size());
        } catch (const std::system_error&) {
        }
        if (count > 0) {
            buffer_.append(chunk_.data(), count);
            continue;
        }
        // End of file (a read error ends the lines the same way).
        hasReachedEOF_ = true;
        if (buffer_.empty()) return std::nullopt;
        // What is left is a last line without a delimiter.
        std::string last;
        last.swap(buffer_);
        return decode(std::move(last));
    }
    // A line too long: the lines end here.
    hasReachedEOF_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return std::nullopt;
}

}  // namespace velmora
