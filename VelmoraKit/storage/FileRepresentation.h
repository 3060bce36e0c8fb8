#pragma once
// The listing record of one script file: its document identifier (the file's inode,
// which survives saves and renames), creation date, location, name and header variables.
// Records are shared (std::shared_ptr) by every list and screen that shows the script.
// The list watcher moves a kept record to a new URL on its queue while screens read it
// on the main thread, so the mutable fields are read and written under a lock.

#include "VelmoraKit/storage/FileVariables.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// A file's creation time, as the file system gives it.
using FileDate = std::chrono::system_clock::time_point;

struct FileAttributes {
    std::int64_t documentIdentifier = 0;
    std::optional<FileDate> creationDate;
};

class URLDocumentIdentifierError : public std::runtime_error {
public:
    enum class Kind { documentIdentifierNotAvailable };
    URLDocumentIdentifierError() : std::runtime_error("The file has no document identifier.") {}
    Kind kind() const { return Kind::documentIdentifierNotAvailable; }
};

// Reads the document identifier and creation date of a file; throws
// std::filesystem::filesystem_error for a file that cannot be examined.
FileAttributes fileAttributes(const std::filesystem::path& fileURL);

class FileRepresentation {
public:
    // Builds the record from the file; a file without a complete header gets the default
    // header first (a symbolic link only the default variables, nothing is written through
    // it). Throws the attribute error, the header write's error, or
    // platform::NotRegularFileError for a FIFO, device or folder.
    explicit FileRepresentation(const std::filesystem::path& fileURL);
    // A record of known parts (for lists built elsewhere and for tests).
    FileRepresentation(std::int64_t documentIdentifier, std::optional<FileDate> creationDate,
                       std::filesystem::path fileURL, std::shared_ptr<FileVariables> fileVariables);
    // The record of a script file just claimed (created empty) under a free name, which
    // gets the default header. When the header cannot be written (a full disk), the
    // claimed file is removed again while it is still empty, so no empty script is left
    // to turn up in the list later, and the error is thrown.
    static std::shared_ptr<FileRepresentation> forNewFile(const std::filesystem::path& claimedURL);

    std::int64_t documentIdentifier() const { return documentIdentifier_; }
    const std::optional<FileDate>& creationDate() const { return creationDate_; }
    std::filesystem::path fileURL() const;
    // Setting another URL also renames the record (fileName follows the URL).
    void setFileURL(const std::filesystem::path& url);
    std::string fileName() const;
    // The name as text for the screens: bytes of a name that are no UTF-8 show as GLib
    // shows file names, and a character that changes the text's direction is written out
    // ("[U+202E]"), or the name would read as another. `fileName()` stays the name that
    // finds the file.
    std::string shownName() const;
    std::shared_ptr<FileVariables> fileVariables() const;
    void setFileVariables(std::shared_ptr<FileVariables> variables);

    // Identifier, URL, name and variables by value; the creation date takes no part.
    bool operator==(const FileRepresentation& other) const;
    std::size_t hash() const;

private:
    std::int64_t documentIdentifier_;
    std::optional<FileDate> creationDate_;
    mutable std::mutex mutex_;
    std::filesystem::path fileURL_;
    std::string fileName_;
    std::shared_ptr<FileVariables> fileVariables_;
};

using FileRepresentationPtr = std::shared_ptr<FileRepresentation>;
using FileRepresentationList = std::vector<FileRepresentationPtr>;

// Element by element, by the records' equality.
bool sameRecords(const FileRepresentationList& a, const FileRepresentationList& b);

// The MIME type of a path's extension from a fixed table (case-sensitive);
// "application/octet-stream" for anything else.
std::string mimeTypeForFile(const std::string& path);

}  // namespace velmora
