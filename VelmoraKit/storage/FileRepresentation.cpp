/*
 * Builds the listing record of a script from the file on disk, and compares and hashes such
 * records. Construction first recovers an interrupted save, then reads attributes and header
 * through one descriptor, falls back to the path when that fails, and supplies default variables
 * where no usable header was found. After that the identifier and creation date stay fixed, while
 * URL, name and variables change under the record's mutex. The MIME lookup at the end works on a
 * path's text alone and touches no record.
 */
#include "VelmoraKit/storage/FileRepresentation.h"

#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/StreamReader.h"
#include "platform/FileCoordinator.h"
#include "platform/FileDescriptor.h"
#include "platform/SecurityScope.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <map>
#include <system_error>

namespace velmora {

namespace {

// Serves both an open descriptor (empty path with AT_EMPTY_PATH) and a plain path (AT_FDCWD);
// `fileURL` is used only to name the file in the error.
FileAttributes attributesOf(int directory, const char* path, int flags, const std::filesystem::path& fileURL) {
    struct statx info {};
    if (::statx(directory, path, flags, STATX_INO | STATX_BTIME, &info) != 0)
        throw std::filesystem::filesystem_error("Could not read the attributes of the file", fileURL,
                                                std::error_code(errno, std::generic_category()));
    // statx can succeed without filling every requested field, and the mask tells which ones it
    // did. Without an inode number the record would have no identity, so this is an error.
    if (!(info.stx_mask & STATX_INO) || info.stx_ino == 0) throw URLDocumentIdentifierError();
    FileAttributes attributes;
    // Clearing the top bit keeps the signed identifier from turning negative; inode numbers below
    // 2^63 pass unchanged.
    attributes.documentIdentifier = static_cast<std::int64_t>(info.stx_ino & 0x7fffffffffffffffULL);
    // Not every file system keeps a birth time. The date then stays empty, and the file is still
    // listed.
    if (info.stx_mask & STATX_BTIME) {
        auto since = std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec);
        attributes.creationDate = FileDate(std::chrono::duration_cast<FileDate::duration>(since));
    }
    return attributes;
}

// Attributes and header variables in one coordinated open of the file, which is what a
// listing of many scripts spends its time on. Nothing is set when the file cannot be
// opened; the variables stay unset when the header cannot be read, and `tooLarge` tells
// of a file past the script bound, whose header is not looked for.
bool readAttributesAndHeader(const std::filesystem::path& fileURL, FileAttributes& attributes,
                             std::optional<VariableDictionary>& variables, bool& tooLarge) {
    platform::SecurityScopedAccess access(fileURL);
    bool opened = false;
    try {
        platform::FileCoordinator coordinator;
        coordinator.coordinateReadingOpenFile(fileURL, [&](int fd) {
            StreamReader reader(fd, fileURL, StreamReader::Encoding::utf8, 4096);
            attributes = attributesOf(fd, "", AT_EMPTY_PATH, fileURL);
            // Set only after the attributes were read: if that step throws, the result is false
            // and the caller tries again by path, where the error is no longer swallowed.
            opened = true;
            struct stat info {};
            // A file of exactly the maximum size still counts as a script, and so does one whose
            // size cannot be read.
            tooLarge = ::fstat(fd, &info) == 0 && std::uintmax_t(info.st_size) > maximumScriptSize;
            if (tooLarge) return;
            // Lines are handed over on demand, each bounded by the reader's own limit, so a file
            // with one huge line is not taken in whole.
            HeaderReader headerReader([&] { return reader.nextLine(HeaderReader::longestFileLine); });
            variables = headerReader.read().second;
        });
    } catch (const platform::NotRegularFileError&) {
        // A FIFO or device named like a script is no script at all.
        throw;
    } catch (...) {
    }
    // True with unset `variables` means that the attributes are good but no header was read.
    return opened;
}

}  // namespace

// No flags are passed, so a symbolic link is followed and the attributes are those of its target.
FileAttributes fileAttributes(const std::filesystem::path& fileURL) {
    return attributesOf(AT_FDCWD, fileURL.c_str(), 0, fileURL);
}

// Takes no lock, since no other thread can hold the record before construction ends.
FileRepresentation::FileRepresentation(const std::filesystem::path& fileURL) {
    // A save cut short leaves its sidecar; the listing puts the script back first.
    RecoverableSave::recover(fileURL);
    FileAttributes attributes;
    std::optional<VariableDictionary> variables;
    bool tooLarge = false;
    // A file that cannot be opened still gets its attributes (or their error) by path.
    if (!readAttributesAndHeader(fileURL, attributes, variables, tooLarge)) attributes = fileAttributes(fileURL);
    documentIdentifier_ = attributes.documentIdentifier;
    creationDate_ = attributes.creationDate;
    fileURL_ = fileURL;
    fileName_ = fileNameOf(fileURL);
    try {
        // An unread header raises the same type of error as an incomplete one, so the single
        // handler below deals with both. The error itself goes no further than that handler.
        if (!variables) throw FileVariablesManagerError(FileVariablesManagerError::Kind::missingVariable, "icon-color");
        fileVariables_ = FileVariablesManager::fileVariables(*variables);
    } catch (...) {
        // No header, an incomplete one, or an unreadable file: give it the default header,
        // unless another process listing the scripts gave it one since the read above.
        // A failed write is this record's failure. A script linked from elsewhere is
        // never written through, nor is a file past the script bound (no script, and
        // a header would copy all of it): they get the default variables in memory only.
        auto fresh = std::make_shared<FileVariables>();
        std::error_code ignored;
        // The defaults are replaced by whatever the header write hands back, so the record follows
        // its result. An exception from the write leaves the constructor.
        if (!tooLarge && !std::filesystem::is_symlink(fileURL, ignored))
            fresh = FileVariablesManager::writeHeaderIfMissing(*fresh, fileURL);
        fileVariables_ = std::move(fresh);
    }
}

// Takes the parts as given without touching the disk. The name is derived from the member, not
// from the moved-from parameter, which works because `fileURL_` is declared before `fileName_`;
// swapping those declarations would break it. The variables may be null, and comparison and
// hashing allow for that.
FileRepresentation::FileRepresentation(std::int64_t documentIdentifier, std::optional<FileDate> creationDate,
                                       std::filesystem::path fileURL, std::shared_ptr<FileVariables> fileVariables)
    : documentIdentifier_(documentIdentifier),
      creationDate_(creationDate),
      fileURL_(std::move(fileURL)),
      fileName_(fileNameOf(fileURL_)),
      fileVariables_(std::move(fileVariables)) {}

std::shared_ptr<FileRepresentation> FileRepresentation::forNewFile(const std::filesystem::path& claimedURL) {
    try {
        return std::make_shared<FileRepresentation>(claimedURL);
    } catch (...) {
        std::error_code error;
        // Three conditions guard the removal: the item is a regular file and not a link, its size
        // could be read, and it is zero. A file that has gained content in the meantime is
        // therefore kept.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(claimedURL, error)) &&
            std::filesystem::file_size(claimedURL, error) == 0 && !error)
            std::filesystem::remove(claimedURL, error);
        // The cleanup calls report through `error` instead of throwing, so the caller gets the
        // failure that stopped the construction.
        throw;
    }
}

// Returns a copy made under the lock; a reference would be read after the lock is gone, while the
// setter may be changing the path.
std::filesystem::path FileRepresentation::fileURL() const {
    std::lock_guard lock(mutex_);
    return fileURL_;
}

void FileRepresentation::setFileURL(const std::filesystem::path& url) {
    std::lock_guard lock(mutex_);
    if (url == fileURL_) return;
    // URL and name change in one locked step, so the name never lags behind once the lock is
    // released.
    fileURL_ = url;
    fileName_ = fileNameOf(url);
}

std::string FileRepresentation::fileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

// Goes through the locking getter, so it must not be called with `mutex_` held: the mutex is not
// recursive.
std::string FileRepresentation::shownName() const { return shownNameWithVisibleControls(fileName()); }

// The lock covers the pointer only. The variables behind it are shared with the other holders of
// the record.
std::shared_ptr<FileVariables> FileRepresentation::fileVariables() const {
    std::lock_guard lock(mutex_);
    return fileVariables_;
}

// Swaps the pointer; a reader that fetched the earlier variables keeps that object alive and
// unchanged by this call.
void FileRepresentation::setFileVariables(std::shared_ptr<FileVariables> variables) {
    std::lock_guard lock(mutex_);
    fileVariables_ = std::move(variables);
}

// Each getter locks and releases one record's mutex. The two mutexes are never held together, so
// comparing a with b on one thread and b with a on another cannot deadlock.
bool FileRepresentation::operator==(const FileRepresentation& other) const {
    if (this == &other) return true;
    if (documentIdentifier_ != other.documentIdentifier_) return false;
    if (fileURL() != other.fileURL()) return false;
    if (fileName() != other.fileName()) return false;
    auto mine = fileVariables();
    auto theirs = other.fileVariables();
    // Covers the same shared object as well as two null pointers; a single null is unequal.
    if (mine == theirs) return true;
    if (!mine || !theirs) return false;
    return *mine == *theirs;
}

// Leaves out the creation date, as the comparison does. The value changes with the URL or the
// variables, so a record used as a key in a hashed container must not be altered while it is
// there.
std::size_t FileRepresentation::hash() const {
    std::size_t seed = std::hash<std::int64_t>{}(documentIdentifier_);
    auto mix = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(fileURL().string()));
    mix(std::hash<std::string>{}(fileName()));
    if (auto variables = fileVariables()) mix(variables->hash());
    return seed;
}

// Order counts: the same records in another order are a different list. The size check keeps the
// second index in range, and the elements must not be null.
bool sameRecords(const FileRepresentationList& a, const FileRepresentationList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(*a[i] == *b[i])) return false;
    return true;
}

std::string mimeTypeForFile(const std::string& path) {
    // Built once, on the first call; the language makes that initialization safe between threads,
    // and the map is only read afterwards.
    static const std::map<std::string, std::string> types = [] {
        const std::pair<const char*, std::vector<const char*>> table[] = {
            {"text/html", {"html", "htm", "shtml"}},
            {"text/css", {"css"}},
            {"text/xml", {"xml"}},
            {"image/gif", {"gif"}},
            {"image/jpeg", {"jpeg", "jpg"}},
            {"application/javascript", {"js"}},
            {"application/atom+xml", {"atom"}},
            {"application/rss+xml", {"rss"}},
            {"text/mathml", {"mml"}},
            {"text/plain", {"txt"}},
            {"text/vnd.sun.j2me.app-descriptor", {"jad"}},
            {"text/vnd.wap.wml", {"wml"}},
            {"text/x-component", {"htc"}},
            {"image/png", {"png"}},
            {"image/tiff", {"tif", "tiff"}},
            {"image/vnd.wap.wbmp", {"wbmp"}},
            {"image/x-icon", {"ico"}},
            {"image/x-jng", {"jng"}},
            {"image/x-ms-bmp", {"bmp"}},
            {"image/svg+xml", {"svg", "svgz"}},
            {"image/webp", {"webp"}},
            {"application/font-woff", {"woff"}},
            {"application/java-archive", {"jar", "war", "ear"}},
            {"application/json", {"json"}},
            {"application/mac-binhex40", {"hqx"}},
            {"application/msword", {"doc"}},
            {"application/pdf", {"pdf"}},
            {"application/postscript", {"ps", "eps", "ai"}},
            {"application/rtf", {"rtf"}},
            {"application/vnd.apple.mpegurl", {"m3u8"}},
            {"application/vnd.ms-excel", {"xls"}},
            {"application/vnd.ms-fontobject", {"eot"}},
            {"application/vnd.ms-powerpoint", {"ppt"}},
            {"application/vnd.wap.wmlc", {"wmlc"}},
            {"application/vnd.google-earth.kml+xml", {"kml"}},
            {"application/vnd.google-earth.kmz", {"kmz"}},
            {"application/x-7z-compressed", {"7z"}},
            {"application/x-cocoa", {"cco"}},
            {"application/x-java-archive-diff", {"jardiff"}},
            {"application/x-java-jnlp-file", {"jnlp"}},
            {"application/x-makeself", {"run"}},
            {"application/x-perl", {"pl", "pm"}},
            {"application/x-pilot", {"prc", "pdb"}},
            {"application/x-rar-compressed", {"rar"}},
            {"application/x-redhat-package-manager", {"rpm"}},
            {"application/x-sea", {"sea"}},
            {"application/x-shockwave-flash", {"swf"}},
            {"application/x-stuffit", {"sit"}},
            {"application/x-tcl", {"tcl", "tk"}},
            {"application/x-x509-ca-cert", {"der", "pem", "crt"}},
            {"application/x-xpinstall", {"xpi"}},
            {"application/xhtml+xml", {"xhtml"}},
            {"application/xspf+xml", {"xspf"}},
            {"application/zip", {"zip"}},
            {"application/octet-stream", {"bin", "exe", "dll", "deb", "dmg", "iso", "img", "msi", "msp", "msm"}},
            {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", {"docx"}},
            {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {"xlsx"}},
            {"application/vnd.openxmlformats-officedocument.presentationml.presentation", {"pptx"}},
            {"audio/midi", {"mid", "midi", "kar"}},
            {"audio/mpeg", {"mp3"}},
            {"audio/ogg", {"ogg"}},
            {"audio/x-m4a", {"m4a"}},
            {"audio/x-realaudio", {"ra"}},
            {"video/3gpp", {"3gpp", "3gp"}},
            {"video/mp2t", {"ts"}},
            {"video/mp4", {"mp4"}},
            {"video/mpeg", {"mpeg", "mpg"}},
            {"video/quicktime", {"mov"}},
            {"video/webm", {"webm"}},
            {"video/x-flv", {"flv"}},
            {"video/x-m4v", {"m4v"}},
            {"video/x-mng", {"mng"}},
            {"video/x-ms-asf", {"asx", "asf"}},
            {"video/x-ms-wmv", {"wmv"}},
            {"video/x-msvideo", {"avi"}},
        };
        std::map<std::string, std::string> map;
        // Turns the table round, from type with extensions to extension with type. emplace keeps
        // the first entry, so an extension listed twice would stay with the earlier type.
        for (auto& [type, extensions] : table)
            for (auto* extension : extensions) map.emplace(extension, type);
        return map;
    }();
    // Only the last path component is searched for a dot, so "/a.b/readme" has no extension.
    auto slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    // A leading dot marks a hidden name and not an extension: ".js" yields none, while "a.min.js"
    // yields "js".
    std::string extension = dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
    auto it = types.find(extension);
    return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace velmora
