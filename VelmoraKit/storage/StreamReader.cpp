#include "VelmoraKit/storage/StreamReader.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora {

StreamReader::StreamReader(const std::filesystem::path& fileURL, Encoding encoding, std::size_t chunkSize)
    : fileURL_(fileURL), chunkSize_(chunkSize == 0 ? 1 : chunkSize), encoding_(encoding) {
    // Regular files only: a FIFO would block the open and a device never ends.
    try {
        fileHandle_ = platform::openRegularFile(fileURL, O_RDONLY).release();
    } catch (const std::filesystem::filesystem_error& error) {
        throw StreamReaderError(StreamReaderError::Kind::failedOpeningFile,
                                "The file " + fileURL.string() + " could not be opened: " + error.code().message());
    }
    prepareDelimiters();
}

StreamReader::StreamReader(int adoptedFileHandle, const std::filesystem::path& fileURL, Encoding encoding, std::size_t chunkSize)
    : fileURL_(fileURL), chunkSize_(chunkSize == 0 ? 1 : chunkSize), encoding_(encoding), fileHandle_(adoptedFileHandle) {
    if (fileHandle_ < 0)
        throw StreamReaderError(StreamReaderError::Kind::failedOpeningFile, "The file " + fileURL.string() + " is not open.");
    struct stat info {};
    if (::fstat(fileHandle_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fileHandle_);
        fileHandle_ = -1;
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
        ::close(fileHandle_);
        fileHandle_ = -1;
        throw StreamReaderError(StreamReaderError::Kind::invalidDelimiter, "The line delimiter has no form in the encoding.");
    }
    buffer_.reserve(chunkSize_);
    chunk_.resize(chunkSize_);
}

StreamReader::~StreamReader() {
    close();
}

void StreamReader::close() {
    if (fileHandle_ >= 0) ::close(fileHandle_);
    fileHandle_ = -1;
}

std::optional<std::string> StreamReader::decode(std::string bytes) const {
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::nullopt;
    return bytes;
}

std::optional<std::string> StreamReader::nextLine() {
    if (fileHandle_ < 0) {
        std::fputs("Attempted to read from a closed file.\n", stderr);
        std::abort();
    }
    if (hasReachedEOF_) return std::nullopt;
    for (;;) {
        auto position = buffer_.find(lfDelimiter_);
        std::size_t delimiterLength = lfDelimiter_.size();
        if (position == std::string::npos) {
            position = buffer_.find(crlfDelimiter_);
            delimiterLength = crlfDelimiter_.size();
        }
        if (position != std::string::npos) {
            std::string line = buffer_.substr(0, position);
            buffer_.erase(0, position + delimiterLength);
            return decode(std::move(line));
        }
        ssize_t count;
        do {
            count = ::read(fileHandle_, chunk_.data(), chunk_.size());
        } while (count < 0 && errno == EINTR);
        if (count > 0) {
            buffer_.append(chunk_.data(), static_cast<std::size_t>(count));
            continue;
        }
        // End of file (a read error ends the lines the same way).
        hasReachedEOF_ = true;
        if (buffer_.empty()) return std::nullopt;
        std::string last;
        last.swap(buffer_);
        return decode(std::move(last));
    }
}

}  // namespace velmora
