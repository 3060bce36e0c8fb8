#include "VelmoraKit/bridges/DocumentPickerBridge.h"

#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "platform/PrivateFolder.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velmora {

VELMORA_INSTALL_BRIDGE(DocumentPickerBridge)

namespace fs = std::filesystem;

DocumentPickerBridgeError DocumentPickerBridgeError::invalidFileName(const std::string& name) {
    // A NUL is written as the script writes it: the message would end at the NUL itself.
    std::string shown;
    for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return DocumentPickerBridgeError("The file name \"" + shown + "\" cannot be used: a name must not be empty, \".\" or "
                                     "\"..\", and must not contain \"/\".");
}

namespace {

using Paths = std::vector<std::string>;

constexpr std::string_view kFolderPrefix = "DocumentPicker-";

// The process whose export folder `name` is; none for a name that is not one.
std::optional<pid_t> folderOwner(const std::string& name) {
    if (name.size() <= kFolderPrefix.size() || name.compare(0, kFolderPrefix.size(), kFolderPrefix) != 0) return std::nullopt;
    const std::string digits = name.substr(kFolderPrefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return std::nullopt;
    return pid_t(std::stol(digits));
}

// Exports of one run live in the folder until the next run of the same process that
// exports empties it. Each process has a folder of its own: the app, a widget and a
// notification run scripts side by side, and one of them emptying a shared folder
// would pull a file from under another's open save dialog. Folders of processes that
// have ended are removed here too, so their exports do not pile up.
struct ExportFolderOfRun {
    ExportFolderOfRun() {
        std::error_code ignored;
        const fs::path folder = DocumentPickerBridge::exportFolder();
        // remove_all does not follow links, so nothing outside the folder is touched.
        for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
        for (const auto& entry : fs::directory_iterator(folder.parent_path(), ignored)) {
            const auto owner = folderOwner(entry.path().filename().string());
            if (owner && *owner != getpid() && kill(*owner, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
        }
    }
};

std::string localTimestamp() {
    std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> now(g_date_time_new_now_local(), &g_date_time_unref);
    GCharPtr text(g_date_time_format(now.get(), "%Y-%m-%d %H:%M:%S"));
    return text ? text.get() : "";
}

std::string fileURI(const fs::path& path) {
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "file://" + path.string();
}

void askToOpen(const Promise<Paths>& promise, const std::vector<std::string>& types, bool multiple) {
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentDocumentPickerForOpeningFile(types, multiple, [promise](Result<Paths> result) { promise.complete(result); });
}

Promise<std::optional<std::string>> openOne(const char* type) {
    Promise<std::optional<std::string>> promise;
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentDocumentPickerForOpeningFile({type}, false, [promise](Result<Paths> result) {
            if (!result.isSuccess()) return promise.reject(result.error());
            const auto& paths = result.value();
            promise.resolve(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
        });
    return promise;
}

void askToSave(const Promise<Paths>& promise, const fs::path& file) {
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentDocumentPickerForSavingFile(fileURI(file), [promise](Result<Paths> result) { promise.complete(result); });
}

// Writes `bytes` under `name` (or the default name) in the export folder and asks where
// to export it. Argument errors have been raised by the caller.
Promise<Paths> exportBytes(const std::optional<std::vector<uint8_t>>& bytes, const std::optional<std::string>& name,
                           const std::string& defaultName) {
    Promise<Paths> promise;
    if (!bytes) {
        promise.reject(DocumentPickerBridgeError::cannotCreateData());
        return promise;
    }
    const std::string fileName = name.value_or(defaultName);
    // The name is the script's: it must not reach outside the export folder, and a NUL
    // would cut the name short where the file system reads it.
    const bool slashOrNUL = fileName.find_first_of(std::string_view("/\0", 2)) != std::string::npos;
    if (fileName.empty() || fileName == "." || fileName == ".." || slashOrNUL) {
        promise.reject(DocumentPickerBridgeError::invalidFileName(fileName));
        return promise;
    }
    fs::path file;
    try {
        if (JSCContext* ctx = js::currentContext())
            if (auto scope = RunScope::of(ctx)) scope->state<ExportFolderOfRun>();
        file = DocumentPickerBridge::exportFolder() / fileName;
    } catch (const std::exception& error) {
        promise.reject(error);
        return promise;
    }
    GError* error = nullptr;
    if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(bytes->data()), gssize(bytes->size()), &error)) {
        std::string message = error ? error->message : "The file could not be written.";
        g_clear_error(&error);
        promise.reject(LocalizedError(message));
        return promise;
    }
    askToSave(promise, file);
    return promise;
}

}  // namespace

fs::path DocumentPickerBridge::exportFolder() {
    // Under a folder of this user's own, so no other user can place a link where the
    // export is written.
    fs::path own;
    try {
        own = platform::privateTemporaryFolder();
    } catch (const std::runtime_error& error) {
        throw LocalizedError(error.what());
    }
    const fs::path folder = own / (std::string(kFolderPrefix) + std::to_string(getpid()));
    g_mkdir(folder.c_str(), 0700);
    return folder;
}

Promise<Paths> DocumentPickerBridge::open(OrReject<std::optional<std::vector<std::string>>> types) {
    Promise<Paths> promise;
    askToOpen(promise, types->value_or(std::vector<std::string>{"public.data", "public.content"}), true);
    return promise;
}

Promise<std::optional<std::string>> DocumentPickerBridge::openFile() { return openOne("public.item"); }

Promise<std::optional<std::string>> DocumentPickerBridge::openFolder() { return openOne("public.folder"); }

Promise<Paths> DocumentPickerBridge::exportFile(OrReject<std::string> path) {
    Promise<Paths> promise;
    const fs::path file(GCharPtr(g_canonicalize_filename(path->c_str(), nullptr)).get());  // resolves "." and ".."
    askToSave(promise, file);
    return promise;
}

Promise<Paths> DocumentPickerBridge::exportString(std::string text, std::optional<std::string> name) {
    std::optional<std::vector<uint8_t>> bytes;
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) bytes = std::vector<uint8_t>(text.begin(), text.end());
    return exportBytes(bytes, name, localTimestamp() + ".txt");
}

Promise<Paths> DocumentPickerBridge::exportImage(std::shared_ptr<ImageBridge> image, std::optional<std::string> name) {
    if (auto jpeg = image->backingImage().jpegData(1.0)) return exportBytes(jpeg, name, "image.jpg");
    return exportBytes(image->backingImage().pngData(), name, "image.png");
}

Promise<Paths> DocumentPickerBridge::exportData(std::shared_ptr<DataBridge> data, std::optional<std::string> name) {
    return exportBytes(data->backingData(), name, localTimestamp());
}

}  // namespace velmora
