/*
 * Treats the user's pictures folder as a photo library: it lists the newest images, decodes them
 * upright, saves new ones as PNG and moves unwanted ones to the trash. Listing returns only paths,
 * which the caller then passes to the loading or removing functions. No index is kept, so each
 * listing reads the folder again. Files that cannot be decoded are passed over, whereas failures
 * to save or remove are thrown.
 */
#include "VelmoraKit/bridges/PhotoLibrary.h"

#include "VelmoraKit/runtime/LocalizedError.h"
#include "platform/GRef.h"
#include "platform/ImageDecoding.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>

namespace velmora {

namespace fs = std::filesystem;

namespace {

struct Entry {
    fs::path path;
    int64_t created;  // microseconds
};

// Uses the creation time where the file system reports one, otherwise the modification time.
// Seconds and microseconds are joined into one number: 5 s and 250 µs give 5000250.
int64_t creationTime(GFileInfo* info) {
    if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_CREATED))
        return int64_t(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_CREATED)) * 1000000 +
               g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_CREATED_USEC);
    return int64_t(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED)) * 1000000 +
           g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC);
}

// Looks only at the folder itself, not at its subfolders, so screenshots in "Screenshots" are not
// mixed into the photos.
std::vector<Entry> imagesIn(const fs::path& folder) {
    std::vector<Entry> entries;
    GRef<GFile> directory = adoptGRef(g_file_new_for_path(folder.c_str()));
    GRef<GFileEnumerator> enumerator = adoptGRef(g_file_enumerate_children(
        directory.get(),
        G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN
        "," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE "," G_FILE_ATTRIBUTE_TIME_CREATED "," G_FILE_ATTRIBUTE_TIME_CREATED_USEC
        "," G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC,
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    if (!enumerator) return entries;  // no folder: an empty library
    while (GFileInfo* raw = g_file_enumerator_next_file(enumerator.get(), nullptr, nullptr)) {
        GRef<GFileInfo> info = adoptGRef(raw);
        // Links are not followed, so a symbolic link has its own type and drops out here together
        // with folders.
        if (g_file_info_get_file_type(raw) != G_FILE_TYPE_REGULAR || g_file_info_get_is_hidden(raw)) continue;
        // The fast type is guessed from the file name without opening the file. A listed file may
        // therefore still fail to decode later.
        const char* type = g_file_info_get_attribute_string(raw, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE);
        if (!type || !g_content_type_is_mime_type(type, "image/*")) continue;
        entries.push_back({folder / g_file_info_get_name(raw), creationTime(raw)});
    }
    // Newest first; the name decides between files of the same time, so the order is stable.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.created != b.created ? a.created > b.created : a.path.filename() > b.path.filename();
    });
    return entries;
}

}  // namespace

fs::path PhotoLibrary::picturesFolder() {
    // GLib returns null when no pictures directory is configured; "Pictures" in the home folder is
    // used then.
    if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return pictures;
    return fs::path(g_get_home_dir()) / "Pictures";
}

fs::path PhotoLibrary::folder(Kind kind) {
    return kind == Kind::screenshot ? picturesFolder() / "Screenshots" : picturesFolder();
}

std::vector<fs::path> PhotoLibrary::latest(Kind kind, int64_t limit) {
    std::vector<fs::path> result;
    // The whole folder is read and sorted before the limit applies, because the newest files can
    // only be known after that.
    for (const auto& entry : imagesIn(folder(kind))) {
        result.push_back(entry.path);
        if (int64_t(result.size()) >= limit) break;
    }
    return result;
}

std::optional<platform::PlatformImage> PhotoLibrary::loadUpright(const fs::path& file) {
    auto original = platform::decodeImageFile(file.string()).pixbuf;
    if (!original) return std::nullopt;
    // Cameras often store the pixels unrotated with an orientation tag; applying it turns the
    // pixels themselves. If that yields nothing, the image is used as decoded.
    auto upright = adoptGRef(gdk_pixbuf_apply_embedded_orientation(original.get()));
    return platform::PlatformImage::fromPixbuf(upright ? upright.get() : original.get());
}

// Files that do not decode are skipped, so the result can be shorter than the input and its
// positions need not match.
std::vector<platform::PlatformImage> PhotoLibrary::loadImages(const std::vector<fs::path>& files) {
    std::vector<platform::PlatformImage> images;
    for (const auto& file : files)
        if (auto image = loadUpright(file)) images.push_back(std::move(*image));
    return images;
}

void PhotoLibrary::remove(const std::vector<fs::path>& files) {
    for (const auto& file : files) {
        GRef<GFile> handle = adoptGRef(g_file_new_for_path(file.c_str()));
        GErrorHolder error;
        // Stops at the first failure; files before it are already in the trash and those after it
        // are untouched.
        if (!g_file_trash(handle.get(), nullptr, error.out())) throw LocalizedError(error.message());
    }
}

fs::path PhotoLibrary::save(const platform::PlatformImage& image) {
    // Encoded before any file is created, so an image that cannot be encoded leaves nothing
    // behind.
    auto png = image.pngData();
    if (!png) throw LocalizedError("The image cannot be encoded as PNG.");
    const fs::path folder = picturesFolder();
    // Succeeds when the folder already exists; if it cannot be made, opening the file below fails
    // and reports the error.
    g_mkdir_with_parents(folder.c_str(), 0755);
    GDateTime* now = g_date_time_new_now_local();
    GCharPtr stamp(g_date_time_format(now, "%Y-%m-%d %H-%M-%S"));
    const std::string base = std::string("Velmora ") + (stamp ? stamp.get() : "photo");
    g_date_time_unref(now);
    // A new file every time: an existing photo is never replaced.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        // The first try has no number, later ones count from 2: "name.png", "name 2.png", "name
        // 3.png". This separates photos saved within the same second.
        const fs::path file = folder / (base + (attempt > 1 ? " " + std::to_string(attempt) : "") + ".png");
        // O_EXCL makes the existence check and the creation one step, so two savers cannot both
        // take the same name.
        int fd = g_open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw LocalizedError(std::string("The photo cannot be saved: ") + g_strerror(errno));
        }
        size_t written = 0;
        // write() may take only part of the data, so the loop goes on from the bytes already
        // written and repeats a call interrupted by a signal.
        while (written < png->size()) {
            ssize_t n = write(fd, png->data() + written, png->size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += size_t(n);
        }
        // Kept before close() and unlink(), which may change errno.
        const int saved = errno;
        close(fd);
        // A partly written file is deleted, so the library does not end up with a broken photo.
        if (written != png->size()) {
            ::unlink(file.c_str());
            throw LocalizedError(std::string("The photo cannot be saved: ") + g_strerror(saved));
        }
        return file;
    }
    throw LocalizedError("The photo cannot be saved: no free file name.");
}

}  // namespace velmora
