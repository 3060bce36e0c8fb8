#pragma once
// `FileManager`: reading, writing, moving and describing files for scripts, in the
// local storage or the Cloud folder. Instances come only from `FileManager.local`
// and `FileManager.iCloud`; the storage decides where the directory members point,
// every other member acts on the absolute path it is given.
//
// The operations keep POSIX semantics scripts rely on: move and copy never replace
// an existing item, removing a missing path fails, and creating an existing folder
// without the intermediate flag fails.

#include "VelmoraKit/bridges/StrictText.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class DataBridge;
class ImageBridge;
class UbiquitousFileDownloader;
enum class FileBookmarkSource;

class FileManagerBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;

    static FileManagerBridgeError bookmarkDoesNotExist(const std::string& name);
    static FileManagerBridgeError cannotResolveBookmark(const std::string& name);
    static FileManagerBridgeError bookmarkNotAvailableInSource(const std::string& name, FileBookmarkSource source);
    // The bookmarked item is neither where it was nor renamed in its folder.
    static FileManagerBridgeError bookmarkedItemMissing(const std::string& name, const std::filesystem::path& url);
    static FileManagerBridgeError fileDoesNotExist(const std::filesystem::path& url);
    static FileManagerBridgeError fileIsNotDownloaded(const std::filesystem::path& url);
    static FileManagerBridgeError featureDisallowed(const std::string& message);
    static FileManagerBridgeError failedCreatingData();
    static FileManagerBridgeError failedWritingData();
    static FileManagerBridgeError iCloudNotEnabled();
    static FileManagerBridgeError temporaryDirectoryNotAvailableForiCloud();
    static FileManagerBridgeError cacheDirectoryNotAvailableForiCloud();
    static FileManagerBridgeError tagsHasUnexpectedFormat();
    static FileManagerBridgeError cannotUpdateTags();
    static FileManagerBridgeError cannotWriteExtendedAttribute();
    static FileManagerBridgeError cannotRemoveExtendedAttribute();
    static FileManagerBridgeError cannotListExtendedAttributes();
    static FileManagerBridgeError pathHoldsNullCharacter();
};

class FileManagerBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(FileManagerBridge)
public:
    enum class Storage { local, iCloud };

    // The attribute that holds a file's tags.
    static constexpr const char* tagsXattrName = "com.apple.metadata:_kMDItemUserTags";

    explicit FileManagerBridge(Storage storage) : storage_(storage) {}
    Storage storage() const { return storage_; }

    static void declare(ClassBuilder<FileManagerBridge>& c);

    static std::shared_ptr<FileManagerBridge> local();
    static std::shared_ptr<FileManagerBridge> iCloud();

    // Reading and writing.
    std::optional<std::shared_ptr<DataBridge>> read(std::string path);
    std::optional<std::string> readString(std::string path);
    std::optional<std::shared_ptr<ImageBridge>> readImage(std::string path);
    void write(std::string path, std::shared_ptr<DataBridge> data);
    void writeString(std::string path, StrictText content);
    void writeImage(std::string path, std::shared_ptr<ImageBridge> image);

    // Items.
    void remove(std::string path);
    void move(std::string source, std::string destination);
    void copy(std::string source, std::string destination);
    bool fileExists(std::string path);
    bool isDirectory(std::string path);
    void createDirectory(std::string path, std::optional<bool> intermediateDirectories);
    std::vector<std::string> listContents(std::string path);
    std::string fileName(std::string path, std::optional<bool> includeFileExtension);
    std::string fileExtension(std::string path);
    std::optional<Date> creationDate(std::string path);
    std::optional<Date> modificationDate(std::string path);
    std::optional<double> fileSize(std::string path);

    // Directories of the storage.
    std::optional<std::string> temporaryDirectory();
    std::optional<std::string> cacheDirectory();
    std::optional<std::string> documentsDirectory();
    std::optional<std::string> libraryDirectory();
    std::string joinPath(std::string lhs, std::string rhs);

    // Tags, extended attributes, types.
    std::vector<std::string> allTags(std::string path);
    void addTag(std::string path, std::string tag);
    void removeTag(std::string path, std::string tag);
    std::optional<std::string> readExtendedAttribute(std::string path, std::string name);
    void writeExtendedAttribute(std::string path, StrictText value, std::string name);
    void removeExtendedAttribute(std::string path, std::string name);
    std::vector<std::string> allExtendedAttributes(std::string path);
    std::optional<std::string> getUTI(std::string path);

    // Bookmarks.
    std::optional<std::string> bookmarkedPath(CallContext& call, OrRaiseLater<std::string> name);
    std::optional<bool> bookmarkExists(OrRaiseLater<std::string> name);
    std::vector<std::map<std::string, std::string>> allFileBookmarks();

    // The Cloud folder.
    Promise<void> downloadFileFromiCloud(std::string path);
    bool isFileStoredIniCloud(std::string path);
    bool isFileDownloaded(std::string path);

    // Downloads started by this instance and not finished yet.
    size_t downloadsInFlight() const { return fileDownloaders_.size(); }

    // Throws fileDoesNotExist or fileIsNotDownloaded.
    static void ensureFileIsReadable(const std::string& path);
    // The process's own temporary folder (one per executable), created private to
    // the user when missing; none when no such folder can be made safely.
    static std::optional<std::filesystem::path> processTemporaryDirectory();

private:
    std::vector<std::string> readTags(const std::string& path);
    void writeTags(const std::vector<std::string>& tags, const std::string& path);
    void removeDownloader(const UbiquitousFileDownloader* downloader);

    Storage storage_;
    std::map<const UbiquitousFileDownloader*, std::shared_ptr<UbiquitousFileDownloader>> fileDownloaders_;
};

}  // namespace velmora
