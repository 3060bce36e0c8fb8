/*
 * Gives scripts a file manager object, local or iCloud, for reading, writing, moving, listing,
 * tagging and bookmarking files. Many operations run inside withScopedFileURL, which refuses a
 * path with a null character and then picks either a URL that a bookmark opened earlier in the run
 * or the path itself under its own access. bookmarkedPath puts those URLs into the run's state, so
 * it has to come before the operations that use the path it returns. The whole-file reads answer a
 * missing file with none and a logged warning, while failed writes throw a FileManagerBridgeError
 * carrying the text for the script. The choice between local and iCloud matters only to the
 * directory getters, since the other methods go by the path alone.
 */
#include "VelmoraKit/bridges/files/FileManagerBridge.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/StrictText.h"
#include "VelmoraKit/bridges/files/FileOperations.h"
#include "VelmoraKit/bridges/files/TagArchive.h"
#include "VelmoraKit/core/PlatformExtensions.h"
#include "VelmoraKit/core/PlatformHelpers.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/storage/FileBookmarksStore.h"
#include "VelmoraKit/storage/SecurityScopedURLManager.h"
#include "VelmoraKit/storage/UbiquitousFileDownloader.h"
#include "platform/AppGroup.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileCoordinator.h"
#include "platform/FileDescriptor.h"
#include "platform/SecurityScope.h"
#include "platform/TypeIdentifiers.h"
#include "platform/Ubiquity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace velmora {

namespace fs = std::filesystem;

VELMORA_INSTALL_BRIDGE(FileManagerBridge)

void FileManagerBridge::declare(ClassBuilder<FileManagerBridge>& c) {
    // The names stand in the order of the C++ parameters, so writeExtendedAttribute takes the
    // value before the attribute's name. The CallContext of bookmarkedPath is not an argument of
    // the script and has no name here.
    c.staticMethod<&FileManagerBridge::local>("local")
        .staticMethod<&FileManagerBridge::iCloud>("iCloud")
        .method<&FileManagerBridge::read>("read", {"path"})
        .method<&FileManagerBridge::readString>("readString", {"path"})
        .method<&FileManagerBridge::readImage>("readImage", {"path"})
        .method<&FileManagerBridge::write>("write", {"path", "data"})
        .method<&FileManagerBridge::writeString>("writeString", {"path", "content"})
        .method<&FileManagerBridge::writeImage>("writeImage", {"path", "image"})
        .method<&FileManagerBridge::remove>("remove", {"path"})
        .method<&FileManagerBridge::move>("move", {"source", "destination"})
        .method<&FileManagerBridge::copy>("copy", {"source", "destination"})
        .method<&FileManagerBridge::fileExists>("fileExists", {"path"})
        .method<&FileManagerBridge::isDirectory>("isDirectory", {"path"})
        .method<&FileManagerBridge::createDirectory>("createDirectory", {"path", "intermediateDirectories"})
        .method<&FileManagerBridge::temporaryDirectory>("temporaryDirectory")
        .method<&FileManagerBridge::cacheDirectory>("cacheDirectory")
        .method<&FileManagerBridge::documentsDirectory>("documentsDirectory")
        .method<&FileManagerBridge::libraryDirectory>("libraryDirectory")
        .method<&FileManagerBridge::joinPath>("joinPath", {"path", "component"})
        .method<&FileManagerBridge::allTags>("allTags", {"path"})
        .method<&FileManagerBridge::addTag>("addTag", {"path", "tag"})
        .method<&FileManagerBridge::removeTag>("removeTag", {"path", "tag"})
        .method<&FileManagerBridge::readExtendedAttribute>("readExtendedAttribute", {"path", "name"})
        .method<&FileManagerBridge::writeExtendedAttribute>("writeExtendedAttribute", {"path", "value", "name"})
        .method<&FileManagerBridge::removeExtendedAttribute>("removeExtendedAttribute", {"path", "name"})
        .method<&FileManagerBridge::allExtendedAttributes>("allExtendedAttributes", {"path"})
        .method<&FileManagerBridge::getUTI>("getUTI", {"path"})
        .method<&FileManagerBridge::listContents>("listContents", {"path"})
        .method<&FileManagerBridge::fileName>("fileName", {"path", "includeFileExtension"})
        .method<&FileManagerBridge::fileExtension>("fileExtension", {"path"})
        .method<&FileManagerBridge::bookmarkedPath>("bookmarkedPath", {"name"})
        .method<&FileManagerBridge::bookmarkExists>("bookmarkExists", {"name"})
        .method<&FileManagerBridge::downloadFileFromiCloud>("downloadFileFromiCloud", {"path"})
        .method<&FileManagerBridge::isFileStoredIniCloud>("isFileStoredIniCloud", {"path"})
        .method<&FileManagerBridge::isFileDownloaded>("isFileDownloaded", {"path"})
        .method<&FileManagerBridge::creationDate>("creationDate", {"path"})
        .method<&FileManagerBridge::modificationDate>("modificationDate", {"path"})
        .method<&FileManagerBridge::fileSize>("fileSize", {"path"})
        .method<&FileManagerBridge::allFileBookmarks>("allFileBookmarks");
}

// MARK: Errors

namespace {

// Puts a backslash before each double quote, so a name can stand between quotes in a message: my
// "big" file becomes my \"big\" file.
std::string escaped(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '"') result += '\\';
        result += c;
    }
    return result;
}

// The last part of a path, already escaped for a message, so callers must not escape it again.
// "/a/b/" gives "b", and the root stays "/".
std::string lastComponent(const fs::path& url) {
    std::string text = url.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The condition covers both cases in which the whole text is the answer: a text without a
    // slash, and the root, whose part after the slash would be empty.
    auto slash = text.rfind('/');
    return escaped(slash == std::string::npos || text == "/" ? text : text.substr(slash + 1));
}

}  // namespace

using E = FileManagerBridgeError;

// These functions only build the error and leave the throw to the caller, which lets
// bookmarkedItemMissing reuse the text of cannotResolveBookmark.
E E::bookmarkDoesNotExist(const std::string& name) { return E("No bookmark named \"" + escaped(name) + "\" found."); }
E E::cannotResolveBookmark(const std::string& name) { return E("Cannot resolve bookmark named \"" + escaped(name) + "\"."); }
// The source passed here is the bookmark's own, not that of the run: the message tells where the
// bookmark can be used, not where the script is running now.
E E::bookmarkNotAvailableInSource(const std::string& name, FileBookmarkSource source) {
    if (source == FileBookmarkSource::siriIntent)
        return E("The bookmark \"" + escaped(name) + "\" can only be used with Siri and in Shortcuts.");
    return E("The bookmark \"" + escaped(name) + "\" can only be used in the app.");
}
// The bookmark cannot be resolved, as for any other reason, and then why.
E E::bookmarkedItemMissing(const std::string& name, const fs::path& url) {
    return E(cannotResolveBookmark(name).description() + " " + escaped(url.string()) +
             " was moved to another folder or removed. Bookmark it again where it is now.");
}
E E::fileDoesNotExist(const fs::path& url) {
    return E(lastComponent(url) + " does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.");
}
E E::fileIsNotDownloaded(const fs::path& url) {
    return E(lastComponent(url) +
             " is stored in iCloud but the file have not been downloaded. Use downloadFileFromiCloud(filePath) on a "
             "FileManager to download the file before accessing it.");
}
E E::featureDisallowed(const std::string& message) { return E(message); }
E E::failedCreatingData() { return E("Failed reading file contents. Make sure the file is UTF8 encoded."); }
E E::failedWritingData() { return E("Failed writing to disk."); }
// The cloud storage of this desktop is a folder the user makes: the message says which.
E E::iCloudNotEnabled() {
    // The folder is only named here, not created, because its existence is what the user decides.
    const fs::path cloud = platform::AppGroup::containerURL() / "Cloud";
    return E("iCloud is not supported. Make sure that you are logged into iCloud in the device settings. On this computer, "
             "cloud storage is the folder " + cloud.string() +
             ": create it, or make it a link to a folder a sync client keeps, to use FileManager.iCloud().");
}
E E::temporaryDirectoryNotAvailableForiCloud() {
    return E("Temporary directory cannot be accessed in iCloud. Use a local FileManager instead.");
}
E E::cacheDirectoryNotAvailableForiCloud() {
    return E("Cache directory cannot be accessed in iCloud. Use a local FileManager instead.");
}
E E::tagsHasUnexpectedFormat() {
    return E("The tags has an unexpected property. This may be because the format was changed in a recent iOS release. "
             "Please contact the developer.");
}
E E::cannotUpdateTags() {
    return E("The tags could not be updated. Make sure the file exists and that you can write to it.");
}
E E::cannotWriteExtendedAttribute() {
    return E("The extended attribute could not be written. Make sure the file exists.");
}
E E::cannotRemoveExtendedAttribute() {
    return E("The extended attribute could not be removed. Make sure that the extended attribute exists for the "
             "specified file.");
}
E E::cannotListExtendedAttributes() { return E("The extended attributes could not be read. Make sure the file exists."); }
E E::pathHoldsNullCharacter() { return E("A file path cannot contain a null character."); }

// MARK: Shared mechanics

namespace {

// A script's text as a path for the file system, which ends a path at its first null
// character: "notes\0.bak" would name "notes", and removing or writing it would touch
// that other file. Such a text names no file, so every operation refuses it.
const std::string& fileSystemPath(const std::string& path) {
    // Hands back the reference it was given, so a caller can wrap its argument in place, as
    // dateAttribute does; the result lives no longer than that argument.
    if (path.find('\0') != std::string::npos) throw FileManagerBridgeError::pathHoldsNullCharacter();
    return path;
}

// The path with "." and ".." resolved, made absolute, without a trailing separator.
fs::path standardized(const std::string& path) {
    // Called for its throw alone, before the text is turned into any other form.
    fileSystemPath(path);
    std::error_code ignored;
    // A relative path is taken from the process's current directory. Normalizing works on the text
    // without asking the disk, so "/a/link/../b" becomes "/a/b" even where link leads elsewhere. A
    // failure of absolute gives an empty path, not an exception.
    std::string text = fs::absolute(fs::path(path), ignored).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

// A name or path the file system gave, as text a script can hold. The engine reads
// bytes that are not UTF-8 as an empty text, and an empty name joined to its folder
// names the folder itself: removing "each entry" of a listing removed the folder. Such
// bytes become U+FFFD instead, so the text names no item rather than another one.
std::string scriptText(const std::string& bytes) {
    if (isUTF8(bytes)) return bytes;
    GCharPtr valid(g_utf8_make_valid(bytes.data(), gssize(bytes.size())));
    return valid ? std::string(valid.get()) : std::string();
}

// The form in which paths go back to scripts: normalized, without a trailing slash and in UTF-8.
// Unlike standardized it leaves a relative path relative. When bytes had to be replaced, the text
// no longer names the item on disk.
std::string pathString(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return scriptText(text);
}

// Follows links, so a link whose target is gone counts as absent, and so does an item that stat
// may not reach.
bool itemExists(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A link to a regular file passes, since stat looks at the target.
bool isRegularFile(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An item of the Cloud folder. Everything there is local, so a path at which nothing
// exists is no item at all (not one waiting to be downloaded).
bool isUbiquitousItem(const fs::path& url) {
    struct stat info {};
    return lstat(url.c_str(), &info) == 0 && platform::Ubiquity::isUbiquitousItem(url);
}

// Answers true for whatever is not an item of the Cloud folder, even a path at which nothing
// exists. Callers that care about existence have to test it themselves, as ensureFileIsReadable
// does.
bool isItemDownloaded(const fs::path& url) {
    // Held until the function returns, so it covers both the test for a Cloud item and the reading
    // of its status.
    platform::SecurityScopedAccess access(url);
    if (!isUbiquitousItem(url)) return true;
    try {
        auto values = readUbiquityResourceValues(url);
        return values.downloadingStatus == platform::ubiquitousItemDownloadingStatusCurrent ||
               values.downloadingStatus == platform::ubiquitousItemDownloadingStatusDownloaded;
    } catch (const std::exception&) {
        // A status that cannot be read counts as not downloaded, so the script is told to download
        // the file and not that it can be read.
        return false;
    }
}

// The URLs that bookmarks opened in the current run. None outside a script call or without a run
// scope, and withScopedFileURL then works with the plain path.
std::shared_ptr<SecurityScopedURLManager> scopedURLs() {
    JSCContext* ctx = js::currentContext();
    auto scope = ctx ? RunScope::of(ctx) : nullptr;
    return scope ? scope->state<SecurityScopedURLManager>() : nullptr;
}

// Whether the script's text names `stored`: as that path, as its file URL or with its
// characters percent-escaped. The run's list also pairs texts whose escapes are
// malformed ("50%.csv" with a bookmarked "100%.txt"); those name other items, and
// writing one replaced the bookmarked file.
bool namesStoredURL(const std::string& path, const fs::path& stored) {
    std::string spelled = path.rfind("file://", 0) == 0 ? path.substr(7) : path;
    if (spelled == stored.string()) return true;
    // Gives null for a malformed escape, which then counts as no match.
    GCharPtr unescaped(g_uri_unescape_string(spelled.c_str(), nullptr));
    return unescaped && stored.string() == unescaped.get();
}

// Runs `operation` with an accessible URL for `path`: a URL a bookmark opened for
// this run, else the path itself under its own access for the operation's length.
template <typename F>
auto withScopedFileURL(const std::string& path, F&& operation) {
    // Comes before the lookup, so a text with a null character is refused even where a stored URL
    // might have matched it.
    fileSystemPath(path);
    if (auto manager = scopedURLs())
        if (auto stored = manager->storedURL(path); stored && namesStoredURL(path, *stored)) return operation(*stored);
    fs::path url(path);
    // Lives until operation has returned. An operation must therefore finish its work with the URL
    // before returning and not keep it for later.
    platform::SecurityScopedAccess access(url);
    return operation(url);
}

// Called after a read gave nothing, to tell the script's log why. It turns the exceptions of
// ensureFileIsReadable into warnings, so a file that exists and is downloaded but could not be
// read for another reason adds no warning here.
void warnIfFileIsUnreadable(const std::string& path) {
    try {
        FileManagerBridge::ensureFileIsReadable(path);
    } catch (const std::exception& error) {
        if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->logWarningMessage(error.what());
    }
}

// Reads a regular file whole; none for anything else (a FIFO or device is never
// opened for reading, so it cannot block the script). A file larger than a Data may
// hold is refused by its size before a byte is read: reading it would hold the run for
// seconds and then give a value no Data may hold. Reading never throws: that file gives
// none too, with a warning that names the bound.
std::optional<std::string> readFileData(const std::string& path) {
    // Stands outside the try block, so a path with a null character still throws to the script
    // while failures of the read itself give none.
    fs::path url = standardized(path);
    platform::SecurityScopedAccess access(url);
    try {
        return platform::readWholeFile(url, DataBridge::kMaximumSize);
    } catch (const platform::FileTooLargeError&) {
        // The shift turns bytes into MiB: a bound of 64 * 1024 * 1024 bytes would be printed as
        // 64.
        if (auto hooks = ExecutorHooks::ofCurrentCall())
            hooks->logWarningMessage(url.filename().string() + " is larger than " +
                                     std::to_string(DataBridge::kMaximumSize >> 20) + " MiB, the most a Data can hold.");
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on and not mistaken for an unreadable file. This handler
        // has to stand before the one for std::exception, which would catch bad_alloc as well.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The common end of write, writeString and writeImage. A null character in the path is refused
// before the try block and keeps its own message; failures of the write itself become
// failedWritingData.
void writeData(const std::vector<uint8_t>& bytes, const std::string& path) {
    withScopedFileURL(path, [&](const fs::path& url) {
        // Replaces an existing file in place (not atomically), but only once the new
        // contents fit; a missing folder fails.
        try {
            // The size is handed over before any byte is written, because the check for room needs
            // it while the old contents are still there.
            platform::replaceFileContents(url, bytes.size(), [&](const platform::FileDescriptor& fd) {
                fd.writeAll(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            });
        } catch (const std::exception& error) {
            // The real cause goes only to the debug log, since the script gets one fixed message.
            g_debug("FileManager: writing failed: %s", error.what());
            throw FileManagerBridgeError::failedWritingData();
        }
    });
}


// Like lastComponent but without escaping, for results and not messages. "/a/b//" gives "b", "///"
// gives "/", and an empty path stays empty.
std::string lastPathComponent(const std::string& path) {
    if (path.empty()) return "";
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == "/") return text;
    auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The position of the extension's dot in a last component; none for a name without
// one, a name whose only dot leads it (".profile") and a name ending in a dot.
std::optional<size_t> extensionDot(const std::string& component) {
    // The last dot counts: in "archive.tar.gz" it is at position 11, so the extension is "gz". In
    // ".." the last dot ends the name, so there is none.
    auto dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == component.size() || component == "/") return std::nullopt;
    return dot;
}

// Reads one of the two times in a single statx call that follows links. None when nothing is found
// at the path.
std::optional<Date> dateAttribute(const std::string& path, bool creation) {
    struct statx info {};
    if (statx(AT_FDCWD, fileSystemPath(path).c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
    // Not every file system records a creation time. The mask tells whether the field was filled
    // in; without this test an unset field would be read as a date in 1970.
    if (creation && !(info.stx_mask & STATX_BTIME)) return std::nullopt;
    const auto& time = creation ? info.stx_btime : info.stx_mtime;
    // Seconds and nanoseconds are both brought to milliseconds: 12 s and 500000000 ns give 12000 +
    // 500 = 12500.
    return dateFromMilliseconds(double(time.tv_sec) * 1000.0 + double(time.tv_nsec) / 1e6);
}

// Names this program's own folder below the temporary one. If the link cannot be read, the name
// GLib knows is used, and a fixed one after that.
std::string executableName() {
    char buffer[PATH_MAX];
    // readlink writes no ending zero, so one byte of the buffer is kept back for the one added
    // below.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return g_get_prgname() ? g_get_prgname() : "velmora";
    buffer[n] = '\0';
    return fs::path(buffer).filename().string();
}

// Makes `path` a folder only this user reaches; refuses one that is a link or belongs
// to someone else (a shared temporary folder is open to every user).
bool ensurePrivateFolder(const fs::path& path) {
    // Creating first and inspecting afterwards lets one path through the code serve both a new
    // folder and one left by an earlier run, and leaves no gap between a test and the creation.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat looks at the link itself; stat would report the folder behind it and let a link pass.
    // The owner is compared before the mode is touched, so only this user's own folder is ever
    // changed.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    // The mask picks the rights of group and others: 0755 & 077 is 055, so the folder is narrowed
    // to 0700, while 0700 & 077 is 0 and nothing is done.
    if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

// Returns quietly if the item exists and, in the Cloud folder, is downloaded; otherwise throws the
// error that fits. It does not test permissions, so a read can still fail after it.
void FileManagerBridge::ensureFileIsReadable(const std::string& path) {
    fs::path url = standardized(path);
    bool ubiquitous;
    {
        platform::SecurityScopedAccess access(url);
        // The answer is kept outside the block so that this access ends here; isItemDownloaded
        // opens its own below.
        ubiquitous = isUbiquitousItem(url);
    }
    if (!ubiquitous) {
        if (itemExists(path)) return;
        throw FileManagerBridgeError::fileDoesNotExist(url);
    }
    if (isItemDownloaded(url)) return;
    throw FileManagerBridgeError::fileIsNotDownloaded(url);
}

// A folder for this program that only the current user can enter, made on demand at each call.
// None if either level cannot be made private.
std::optional<fs::path> FileManagerBridge::processTemporaryDirectory() {
    fs::path base;
    // An unset, empty or relative value is passed over, because a relative one would depend on the
    // current directory.
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime && g_path_is_absolute(runtime)) {
        base = fs::path(runtime) / "velmora";
    } else {
        // The system's temporary folder is shared, so the user's number keeps users apart: user
        // 1000 gets "velmora-1000".
        base = fs::path(g_get_tmp_dir()) / ("velmora-" + std::to_string(geteuid()));
    }
    // The outer folder is checked first, because a private folder inside one that others can
    // change could be swapped for another.
    if (!ensurePrivateFolder(base)) return std::nullopt;
    fs::path folder = base / executableName();
    if (!ensurePrivateFolder(folder)) return std::nullopt;
    return folder;
}

// MARK: Instances and directories

std::shared_ptr<FileManagerBridge> FileManagerBridge::local() { return std::make_shared<FileManagerBridge>(Storage::local); }
std::shared_ptr<FileManagerBridge> FileManagerBridge::iCloud() { return std::make_shared<FileManagerBridge>(Storage::iCloud); }

std::optional<std::string> FileManagerBridge::temporaryDirectory() {
    // Thrown before the folder is looked for, so an iCloud object leaves nothing behind on disk.
    if (storage_ == Storage::iCloud) throw FileManagerBridgeError::temporaryDirectoryNotAvailableForiCloud();
    auto folder = processTemporaryDirectory();
    if (!folder) return std::nullopt;
    return pathString(*folder);
}

std::optional<std::string> FileManagerBridge::cacheDirectory() {
    if (storage_ == Storage::iCloud) throw FileManagerBridgeError::cacheDirectoryNotAvailableForiCloud();
    const char* cache = g_get_user_cache_dir();
    if (!cache || !*cache) return std::nullopt;
    fs::path folder = fs::path(cache) / "velmora";
    std::error_code ignored;
    // The path is returned whether or not the folder could be made; a failure then shows when the
    // script first writes there.
    fs::create_directories(folder, ignored);
    return pathString(folder);
}

// The local case answers without asking about iCloud. For iCloud, a missing identity throws with
// instructions, while a missing container gives none. The Documents folder is named here but not
// created.
std::optional<std::string> FileManagerBridge::documentsDirectory() {
    if (storage_ == Storage::local) return pathString(platform::AppGroup::containerURL() / "Documents");
    if (!platform::Ubiquity::identityToken()) throw FileManagerBridgeError::iCloudNotEnabled();
    auto container = platform::Ubiquity::containerURL();
    if (!container) return std::nullopt;
    return pathString(*container / "Documents");
}

// Both kinds of object get the same folder; an iCloud object only has to have iCloud enabled
// first.
std::optional<std::string> FileManagerBridge::libraryDirectory() {
    if (storage_ == Storage::iCloud && !platform::Ubiquity::identityToken()) throw FileManagerBridgeError::iCloudNotEnabled();
    return pathString(platform::AppGroup::containerURL() / "Library");
}

std::string FileManagerBridge::joinPath(std::string lhs, std::string rhs) {
    const bool leftSlash = !lhs.empty() && lhs.back() == '/';
    const bool rightSlash = !rhs.empty() && rhs.front() == '/';
    // Drops one of the two slashes at the seam, so "a/" and "/b" give "a/b". Further slashes stay:
    // "a//" and "/b" give "a//b".
    if (leftSlash && rightSlash) return lhs + rhs.substr(1);
    if (leftSlash || rightSlash) return lhs + rhs;
    // An empty part counts as having no slash, so "" and "b" give "/b", and "a" and "" give "a/".
    return lhs + "/" + rhs;
}

// MARK: Reading and writing

std::optional<std::shared_ptr<DataBridge>> FileManagerBridge::read(std::string path) {
    // The test asks whether there is a value, not whether it has bytes, so an empty file gives an
    // empty Data and not none.
    if (auto bytes = readFileData(path)) return DataBridge::make(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    warnIfFileIsUnreadable(path);
    return std::nullopt;
}

std::optional<std::string> FileManagerBridge::readString(std::string path) {
    if (auto bytes = readFileData(path)) {
        // Bytes that give no text fall through to the step below, which logs nothing for a file
        // that exists, so the script sees only none.
        if (auto text = DataBridge::rawString(std::move(*bytes))) return text;
    }
    warnIfFileIsUnreadable(path);
    return std::nullopt;
}

std::optional<std::shared_ptr<ImageBridge>> FileManagerBridge::readImage(std::string path) {
    return withScopedFileURL(path, [&](const fs::path& url) -> std::optional<std::shared_ptr<ImageBridge>> {
        auto hooks = ExecutorHooks::ofCurrentCall();
        // The run may set a bound on image size. With one, the image is scaled down as it is read
        // and failures give none without a warning; without one, it is loaded whole and a failure
        // is explained in the log.
        auto limit = hooks ? hooks->maximumReadImageSize() : std::nullopt;
        if (limit) {
            // The longer side is the bound for both: a limit of 800 by 600 gives 800. A fraction
            // is cut off, so a limit below one pixel becomes 0 and gives no image.
            const int maxPixels = int(std::max(limit->width, limit->height));
            if (maxPixels <= 0) return std::nullopt;
            // Only regular files: a FIFO would block the script for ever.
            if (!isRegularFile(url)) return std::nullopt;
            auto image = ImageDownsampler::downsampledImage(url.string(), maxPixels);
            if (!image) return std::nullopt;
            return ImageBridge::make(*image);
        }
        // The loader takes regular files only.
        if (auto image = platform::PlatformImage::fromFile(path)) return ImageBridge::make(*image);
        warnIfFileIsUnreadable(path);
        return std::nullopt;
    });
}

void FileManagerBridge::write(std::string path, std::shared_ptr<DataBridge> data) { writeData(data->backingData(), path); }

void FileManagerBridge::writeString(std::string path, StrictText content) {
    // A lone surrogate has no UTF-8 form. It is refused before the file is opened, so existing
    // contents stay as they were.
    if (content.hasLoneSurrogate) throw FileManagerBridgeError::failedCreatingData();
    writeData(std::vector<uint8_t>(content.text.begin(), content.text.end()), path);
}

void FileManagerBridge::writeImage(std::string path, std::shared_ptr<ImageBridge> image) {
    // Pixels are kept upright already; PNG whatever the name says, JPEG only when PNG fails.
    auto bytes = image->backingImage().pngData();
    if (!bytes) bytes = image->backingImage().jpegData(1.0);
    // Encoding is finished before writeData is called, so an image that cannot be encoded leaves
    // an existing file untouched.
    if (!bytes) throw FileManagerBridgeError::failedCreatingData();
    writeData(*bytes, path);
}

// MARK: Items

void FileManagerBridge::remove(std::string path) {
    // Errors of the removal reach the script unchanged.
    withScopedFileURL(path, [&](const fs::path& url) { fileops::removeItem(url); });
}

namespace {

enum class Transfer { move, copy };

// Does the work of both move and copy. The two accesses are nested, so source and destination both
// stay open until the whole transfer is over.
void transferItem(const std::string& source, const std::string& destination, Transfer operation) {
    withScopedFileURL(source, [&](const fs::path& from) {
        withScopedFileURL(destination, [&](const fs::path& to) {
            // An existing destination is never replaced: the operation fails at once
            // with its own text. Coordinating it would also lock the very item the
            // source lock holds when both name one file, and wait for ever.
            struct stat existing {};
            // lstat also finds a link whose target is gone, so such a link counts as an existing
            // destination too.
            if (lstat(to.c_str(), &existing) == 0) {
                if (operation == Transfer::move) fileops::moveItem(from, to);
                else fileops::copyItem(from, to);
                return;
            }
            platform::FileCoordinator coordinator;
            // Keeps an error of the file operation apart from one of the coordination. If it were
            // thrown straight through the coordinator, the outer handler would turn it into a
            // LocalizedError and its own type would be lost.
            std::exception_ptr operationError;
            try {
                if (operation == Transfer::move) {
                    coordinator.coordinateWriting(
                        from, platform::FileCoordinator::writingForMoving, to, platform::FileCoordinator::writingForReplacing,
                        [&](const fs::path& first, const fs::path& second) {
                            try {
                                // The move is announced before it happens and confirmed only once
                                // moveItem has returned without throwing. All three calls use the
                                // URLs the coordinator hands over, not the ones asked for.
                                coordinator.itemAtURLWillMove(first, second);
                                fileops::moveItem(first, second);
                                coordinator.itemAtURLDidMove(first, second);
                            } catch (...) {
                                operationError = std::current_exception();
                            }
                        });
                } else {
                    // A copy needs two nested requests, reading the source and then writing the
                    // destination, and the copy runs only inside both.
                    coordinator.coordinateReading(from, platform::FileCoordinator::readingWithoutChanges, [&](const fs::path& first) {
                        coordinator.coordinateWriting(to, platform::FileCoordinator::writingForReplacing, [&](const fs::path& second) {
                            try {
                                fileops::copyItem(first, second);
                            } catch (...) {
                                operationError = std::current_exception();
                            }
                        });
                    });
                }
            } catch (const std::exception& coordinationError) {
                throw LocalizedError(coordinationError.what());
            }
            // Rethrown after the coordinating calls have returned, so the script receives the
            // operation's error in its original type.
            if (operationError) std::rethrow_exception(operationError);
        });
    });
}

}  // namespace

void FileManagerBridge::move(std::string source, std::string destination) { transferItem(source, destination, Transfer::move); }
void FileManagerBridge::copy(std::string source, std::string destination) { transferItem(source, destination, Transfer::copy); }

bool FileManagerBridge::fileExists(std::string path) {
    // The second test uses lstat, so a link in the Cloud folder can count as existing although its
    // target is gone.
    return withScopedFileURL(path, [&](const fs::path& url) { return itemExists(url) || isUbiquitousItem(url); });
}

bool FileManagerBridge::isDirectory(std::string path) {
    return withScopedFileURL(path, [&](const fs::path& url) {
        struct stat info {};
        // A link to a folder counts as a folder, and a path with nothing at it gives false.
        return stat(url.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    });
}

void FileManagerBridge::createDirectory(std::string path, std::optional<bool> intermediateDirectories) {
    // Unless the script asks for it, missing parent folders are not requested. The path is used as
    // given, without a look at the URLs bookmarks opened.
    fileops::createDirectory(fs::path(fileSystemPath(path)), intermediateDirectories.value_or(false));
}

std::vector<std::string> FileManagerBridge::listContents(std::string path) {
    return withScopedFileURL(path, [&](const fs::path& url) {
        auto names = fileops::contentsOfDirectory(url);
        // Each name is replaced in place, so the number and order of the entries stay as they
        // were.
        for (auto& name : names) name = scriptText(name);
        return names;
    });
}

std::string FileManagerBridge::fileName(std::string path, std::optional<bool> includeFileExtension) {
    std::string component = lastPathComponent(path);
    // Unescaping comes after the split, so an escaped slash cannot divide the name: "a%2Fb.txt"
    // becomes "a/b.txt". A malformed escape gives null and leaves the name as it is, so "50%.csv"
    // comes out as "50%" once its extension is removed.
    if (GCharPtr decoded{g_uri_unescape_string(component.c_str(), nullptr)}) component = decoded.get();
    if (!includeFileExtension.value_or(false))
        if (auto dot = extensionDot(component)) component.erase(*dot);
    return component;
}

// Gives the extension without its dot and without unescaping: "photo.JPG" gives "JPG" and
// ".profile" an empty text.
std::string FileManagerBridge::fileExtension(std::string path) {
    std::string component = lastPathComponent(path);
    auto dot = extensionDot(component);
    return dot ? component.substr(*dot + 1) : std::string();
}

std::optional<Date> FileManagerBridge::creationDate(std::string path) { return dateAttribute(path, true); }
std::optional<Date> FileManagerBridge::modificationDate(std::string path) { return dateAttribute(path, false); }

std::optional<double> FileManagerBridge::fileSize(std::string path) {
    struct stat info {};
    if (stat(fileSystemPath(path).c_str(), &info) != 0) return std::nullopt;
    // Whole KiB, rounded down: 2560 bytes give 2 and 1023 bytes give 0.
    return double(uint64_t(info.st_size) >> 10);
}

// MARK: Tags and extended attributes

std::vector<std::string> FileManagerBridge::readTags(const std::string& path) {
    return withScopedFileURL(path, [&](const fs::path& url) -> std::vector<std::string> {
        // Asked for by name, not looked for in the listing: a listing holding one name
        // that is not UTF-8 text gives no names, and the tags read as none were then
        // replaced by the one tag added.
        auto bytes = platform::getExtendedAttributeIfPresent(tagsXattrName, url.string());
        // A file without the attribute simply has no tags, which is not an error.
        if (!bytes) return {};
        auto tags = tagarchive::decode(*bytes);
        // Throwing here also protects the stored tags: addTag and removeTag stop before writing,
        // where an empty list would have replaced what could not be decoded.
        if (!tags) throw FileManagerBridgeError::tagsHasUnexpectedFormat();
        return *tags;
    });
}

// Replaces the whole list, so callers read it, change it and pass all of it back. The causes of
// failure inside the try block become one message for the script.
void FileManagerBridge::writeTags(const std::vector<std::string>& tags, const std::string& path) {
    withScopedFileURL(path, [&](const fs::path& url) {
        try {
            // The archive keeps C strings: a tag with a zero character would lose its end.
            for (const auto& tag : tags)
                if (tag.find('\0') != std::string::npos) throw std::runtime_error("a tag holds a zero character");
            auto bytes = tagarchive::encode(tags);
            // No bytes means that encoding failed, even for an empty list. Stopping here leaves
            // the old attribute in place.
            if (bytes.empty()) throw std::runtime_error("the tags could not be archived");
            platform::setExtendedAttribute(tagsXattrName, bytes, url.string());
        } catch (const std::exception& error) {
            g_debug("FileManager: writing tags failed: %s", error.what());
            throw FileManagerBridgeError::cannotUpdateTags();
        }
    });
}

std::vector<std::string> FileManagerBridge::allTags(std::string path) {
    // Checked first, so a missing or not yet downloaded file is reported as such and not through
    // an error about attributes.
    ensureFileIsReadable(path);
    return readTags(path);
}

void FileManagerBridge::addTag(std::string path, std::string tag) {
    try {
        ensureFileIsReadable(path);
        auto tags = readTags(path);
        // A tag that is already there leaves the file untouched.
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
        tags.push_back(tag);
        writeTags(tags, path);
    } catch (const std::exception& error) {
        g_debug("FileManager: adding a tag failed: %s", error.what());
        // The bare throw passes on the same exception with its type; the handler is there only for
        // the log.
        throw;
    }
}

void FileManagerBridge::removeTag(std::string path, std::string tag) {
    try {
        ensureFileIsReadable(path);
        auto tags = readTags(path);
        // Removes every equal entry. If the tag was not there, the same list is written back.
        std::erase(tags, tag);
        writeTags(tags, path);
    } catch (const std::exception&) {
        // Not reported to the script.
    }
}

// A missing file, a missing attribute and a value that is not UTF-8 all give none, so a script
// cannot tell them apart. An empty value gives an empty text.
std::optional<std::string> FileManagerBridge::readExtendedAttribute(std::string path, std::string name) {
    try {
        ensureFileIsReadable(path);
        return withScopedFileURL(path, [&](const fs::path& url) -> std::optional<std::string> {
            auto bytes = platform::getExtendedAttribute(name, url.string());
            std::string text(bytes.begin(), bytes.end());
            if (!isUTF8(text)) return std::nullopt;
            return text;
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void FileManagerBridge::writeExtendedAttribute(std::string path, StrictText value, std::string name) {
    try {
        ensureFileIsReadable(path);
        // Thrown inside the try block so that it ends in the same error as a failed write; its own
        // text does not reach the script.
        if (value.hasLoneSurrogate) throw std::runtime_error("the value has no UTF-8 form");
        withScopedFileURL(path, [&](const fs::path& url) {
            platform::setExtendedAttribute(name, std::vector<uint8_t>(value.text.begin(), value.text.end()), url.string());
        });
    } catch (const std::exception&) {
        throw FileManagerBridgeError::cannotWriteExtendedAttribute();
    }
}

void FileManagerBridge::removeExtendedAttribute(std::string path, std::string name) {
    try {
        ensureFileIsReadable(path);
        withScopedFileURL(path, [&](const fs::path& url) { platform::removeExtendedAttribute(name, url.string()); });
    } catch (const std::exception&) {
        // Replaces whatever went wrong, a missing file included, with one message.
        throw FileManagerBridgeError::cannotRemoveExtendedAttribute();
    }
}

std::vector<std::string> FileManagerBridge::allExtendedAttributes(std::string path) {
    try {
        ensureFileIsReadable(path);
        return withScopedFileURL(path, [&](const fs::path& url) { return platform::listExtendedAttributes(url.string()); });
    } catch (const std::exception&) {
        throw FileManagerBridgeError::cannotListExtendedAttributes();
    }
}

std::optional<std::string> FileManagerBridge::getUTI(std::string path) {
    return withScopedFileURL(path, [&](const fs::path& url) {
        // Goes by the extension alone, so the file need not exist. It is taken from url and not
        // path, so a bookmarked file given as an escaped URL is judged by its stored name.
        return platform::TypeIdentifiers::preferredIdentifierForExtension(fileExtension(url.string()));
    });
}

// MARK: Bookmarks

namespace {

// Only two kinds of run have bookmarks of their own; the others give none, and bookmarkedPath then
// has no source to compare.
std::optional<FileBookmarkSource> bookmarkSourceOf(ExternalExecutorSource source) {
    switch (source) {
        case ExternalExecutorSource::hostApp: return FileBookmarkSource::hostApp;
        case ExternalExecutorSource::siriIntent: return FileBookmarkSource::siriIntent;
        default: return std::nullopt;
    }
}

}  // namespace

// The bookmark's name is checked after the run context allows bookmarks.
std::optional<std::string> FileManagerBridge::bookmarkedPath(CallContext& call, OrRaiseLater<std::string> bookmarkName) {
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return std::nullopt;
    auto allowance = hooks->featureAllowanceForFileBookmarks();
    const auto runSource = hooks->source();
    // Relies on a message being present whenever the feature is not allowed.
    if (!allowance.isAllowed()) throw FileManagerBridgeError::featureDisallowed(*allowance.disallowedMessage);
    // A bad argument raises here, so this line has to stay below the check of the allowance.
    const std::string& name = *bookmarkName;
    FileBookmarksStore store;
    auto resolved = store.resolveBookmark(name);
    if (!resolved) throw FileManagerBridgeError::bookmarkDoesNotExist(name);
    if (!resolved->info) {
        // Gone is the reason, whatever the bookmark's source.
        if (resolved->missingItem) throw FileManagerBridgeError::bookmarkedItemMissing(name, *resolved->missingItem);
        // A bookmark made for Siri and asked for in the host app gets the message that names its
        // proper place. If the sources agree, or the run has none to compare, only the general
        // error is left.
        auto mapped = bookmarkSourceOf(runSource);
        if (mapped && *mapped != resolved->source)
            throw FileManagerBridgeError::bookmarkNotAvailableInSource(name, resolved->source);
        throw FileManagerBridgeError::cannotResolveBookmark(name);
    }
    const fs::path url = resolved->info->url;
    // From here on, operations of this run that are given the returned path find this URL through
    // withScopedFileURL. Without this step they would open the path under ordinary access.
    if (auto scope = RunScope::of(call.context())) scope->state<SecurityScopedURLManager>()->storeURL(url);
    return pathString(url);
}

std::optional<bool> FileManagerBridge::bookmarkExists(OrRaiseLater<std::string> name) {
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return std::nullopt;
    auto allowance = hooks->featureAllowanceForFileBookmarks();
    if (!allowance.isAllowed()) throw FileManagerBridgeError::featureDisallowed(*allowance.disallowedMessage);
    // The name is read only after the allowance check, in the same order as in bookmarkedPath.
    return FileBookmarksStore().bookmarkExists(*name);
}

std::vector<std::map<std::string, std::string>> FileManagerBridge::allFileBookmarks() {
    FileBookmarksStore store;
    std::vector<std::map<std::string, std::string>> result;
    // A source other than siriIntent is listed as "host".
    for (const auto& name : store.bookmarkNames())
        result.push_back({{"name", name},
                          {"source", store.source(name) == FileBookmarkSource::siriIntent ? "siri_shortcuts" : "host"}});
    return result;
}

// MARK: The Cloud folder

Promise<void> FileManagerBridge::downloadFileFromiCloud(std::string path) {
    Promise<void> promise;
    // A path with a null character throws here, before the script has a promise, so it is not
    // reported as a rejection.
    auto downloader = UbiquitousFileDownloader::create(standardized(path));
    // Stored before the download starts, so that the callback finds the entry to remove even if it
    // runs at once.
    fileDownloaders_[downloader.get()] = downloader;
    // A weak reference, so a pending download does not keep this object alive. If the object is
    // gone by the end, the promise is still settled.
    std::weak_ptr<FileManagerBridge> weakSelf = std::static_pointer_cast<FileManagerBridge>(shared_from_this());
    downloader->download([weakSelf, downloader, promise](platform::Result<fs::path> result) {
        // The callback holds its own reference to the downloader, so erasing the entry here does
        // not destroy it while it is still in use.
        if (auto self = weakSelf.lock()) self->removeDownloader(downloader.get());
        if (result.isSuccess()) promise.resolve();
        else promise.reject(result.error());
    });
    return promise;
}

// Erasing an entry that is no longer there does nothing.
void FileManagerBridge::removeDownloader(const UbiquitousFileDownloader* downloader) { fileDownloaders_.erase(downloader); }

// A path with nothing at it gives false, because isUbiquitousItem first asks whether an item
// exists.
bool FileManagerBridge::isFileStoredIniCloud(std::string path) {
    fs::path url = standardized(path);
    platform::SecurityScopedAccess access(url);
    return isUbiquitousItem(url);
}

// Also true for files outside the Cloud folder, so it does not show that a file came from iCloud;
// isFileStoredIniCloud answers that.
bool FileManagerBridge::isFileDownloaded(std::string path) { return isItemDownloaded(standardized(path)); }

}  // namespace velmora
