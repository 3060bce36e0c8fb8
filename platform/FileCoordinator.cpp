#include "platform/FileCoordinator.h"

#include "platform/FileDescriptor.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace velmora::platform {
namespace {

// An flock held for the lifetime of the object; none for an item that does not exist.
class ItemLock {
public:
    ItemLock(const std::filesystem::path& path, int operation) {
        fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd_) fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd_) {
            if (errno == ENOENT || errno == ENOTDIR) return;
            // Unreadable items (no permission) cannot be locked; the access itself
            // reports the real problem.
            if (errno == EACCES || errno == EPERM) return;
            throw FileCoordinatorError("Could not coordinate access to " + path.string() + ": " +
                                       std::strerror(errno));
        }
        lockItem(fd_, operation, path);
    }

    // Takes the lock on an item opened already, or throws FileCoordinatorError.
    static void lockItem(const FileDescriptor& fd, int operation, const std::filesystem::path& path) {
        try {
            fd.lock(operation);
        } catch (const std::system_error& error) {
            throw FileCoordinatorError("Could not lock " + path.string() + ": " + error.code().message());
        }
    }

private:
    FileDescriptor fd_;  // closing it releases the lock
};

struct PresenterEntry {
    std::weak_ptr<FilePresenter> presenter;
    const FilePresenter* key = nullptr;
    std::filesystem::path path;  // where the item is now, as far as coordination knows
    GRef<GFileMonitor> monitor;
    gulong handler = 0;
    std::shared_ptr<std::atomic<bool>> changePending = std::make_shared<std::atomic<bool>>(false);
};

struct Registry {
    std::mutex mutex;
    std::map<guint, PresenterEntry> entries;
    guint nextId = 1;
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

void deliver(const std::shared_ptr<FilePresenter>& presenter, std::function<void(FilePresenter&)> call) {
    std::weak_ptr<FilePresenter> weak = presenter;
    auto work = [weak, call = std::move(call)] {
        if (auto strong = weak.lock()) call(*strong);
    };
    if (auto queue = presenter->presentedItemOperationQueue())
        queue->addOperation(std::move(work));
    else
        MainQueue::async(std::move(work));
}

void monitorChanged(GFileMonitor*, GFile* file, GFile* otherFile, GFileMonitorEvent event, gpointer data);

// Must be called with the registry locked.
void attachMonitor(guint id, PresenterEntry& entry) {
    if (entry.monitor) {
        g_signal_handler_disconnect(entry.monitor.get(), entry.handler);
        g_file_monitor_cancel(entry.monitor.get());
        entry.monitor.reset();
    }
    auto file = adoptGRef(g_file_new_for_path(entry.path.c_str()));
    std::error_code ignored;
    bool isDirectory = std::filesystem::is_directory(entry.path, ignored);
    GFileMonitor* monitor =
        isDirectory ? g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr)
                    : g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    if (!monitor) return;  // changes made through coordinators are still reported
    entry.monitor = adoptGRef(monitor);
    entry.handler = g_signal_connect(monitor, "changed", G_CALLBACK(monitorChanged), GUINT_TO_POINTER(id));
}

// A name beginning with a dot: an item a listing does not show.
bool isHidden(GFile* file) {
    GCharPtr name(g_file_get_basename(file));
    return name && name.get()[0] == '.';
}

bool samePath(GFile* file, const std::filesystem::path& path) {
    GCharPtr own(g_file_get_path(file));
    return own && path == std::filesystem::path(own.get());
}

void monitorChanged(GFileMonitor*, GFile* file, GFile* otherFile, GFileMonitorEvent event, gpointer data) {
    guint id = GPOINTER_TO_UINT(data);
    auto& r = registry();
    std::shared_ptr<FilePresenter> presenter;
    std::optional<std::filesystem::path> movedTo;
    std::shared_ptr<std::atomic<bool>> pending;
    bool aboutAnItemInside = false;  // of a watched folder
    {
        std::lock_guard lock(r.mutex);
        auto it = r.entries.find(id);
        if (it == r.entries.end()) return;
        presenter = it->second.presenter.lock();
        if (!presenter) return;
        auto& entry = it->second;
        std::error_code ignored;
        bool watchesFolder = std::filesystem::is_directory(entry.path, ignored);
        aboutAnItemInside = watchesFolder && !samePath(file, entry.path);
        if (!watchesFolder && (event == G_FILE_MONITOR_EVENT_RENAMED || event == G_FILE_MONITOR_EVENT_MOVED_OUT) &&
            otherFile) {
            GCharPtr from(g_file_get_path(file));
            GCharPtr to(g_file_get_path(otherFile));
            // A move made through a coordinator has already been told and recorded.
            if (from && to && entry.path == std::filesystem::path(from.get())) {
                entry.path = to.get();
                movedTo = entry.path;
                attachMonitor(id, entry);
            }
        }
        pending = entry.changePending;
    }
    if (movedTo) {
        deliver(presenter, [to = *movedTo](FilePresenter& p) { p.presentedItemDidMove(to); });
        return;
    }
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT) return;
    // Saves keep their sidecars hidden. A listing that heard of the sidecar of its own
    // failed attempt to write a header (a full disk) would try again at once, endlessly.
    if (aboutAnItemInside && isHidden(file) && (!otherFile || isHidden(otherFile))) return;
    // Coalesce a burst of events (create, change, done) into one report.
    if (pending->exchange(true)) return;
    deliver(presenter, [pending](FilePresenter& p) {
        pending->store(false);
        p.presentedItemDidChange();
    });
}

}  // namespace

void FileCoordinator::coordinateReading(const std::filesystem::path& url, unsigned, const Accessor& accessor) {
    if (cancelled_) return;
    ItemLock lock(url, LOCK_SH);
    accessor(url);
}

void FileCoordinator::coordinateReadingOpenFile(const std::filesystem::path& url, const std::function<void(int fd)>& accessor) {
    if (cancelled_) return;
    // Regular files only: a FIFO would block the open, a device would never end.
    auto fd = openRegularFile(url, O_RDONLY);
    ItemLock::lockItem(fd, LOCK_SH, url);
    accessor(fd.release());
}

void FileCoordinator::coordinateWriting(const std::filesystem::path& url, unsigned, const Accessor& accessor) {
    if (cancelled_) return;
    ItemLock lock(url, LOCK_EX);
    accessor(url);
}

void FileCoordinator::coordinateWriting(const std::filesystem::path& first, unsigned,
                                        const std::filesystem::path& second, unsigned,
                                        const PairAccessor& accessor) {
    if (cancelled_) return;
    ItemLock firstLock(first, LOCK_EX);
    std::error_code ignored;
    // Locking the same item twice through two descriptors would wait on itself.
    std::optional<ItemLock> secondLock;
    if (!std::filesystem::equivalent(first, second, ignored)) secondLock.emplace(second, LOCK_EX);
    accessor(first, second);
}

void FileCoordinator::itemAtURLWillMove(const std::filesystem::path&, const std::filesystem::path&) {}

void FileCoordinator::itemAtURLDidMove(const std::filesystem::path& oldURL, const std::filesystem::path& newURL) {
    auto& r = registry();
    std::vector<std::shared_ptr<FilePresenter>> moved;
    {
        std::lock_guard lock(r.mutex);
        for (auto& [id, entry] : r.entries) {
            if (entry.path != oldURL) continue;
            auto presenter = entry.presenter.lock();
            if (!presenter) continue;
            entry.path = newURL;
            attachMonitor(id, entry);
            moved.push_back(std::move(presenter));
        }
    }
    for (auto& presenter : moved)
        deliver(presenter, [newURL](FilePresenter& p) { p.presentedItemDidMove(newURL); });
}

void FileCoordinator::addFilePresenter(const std::shared_ptr<FilePresenter>& presenter) {
    if (!presenter) return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [id, entry] : r.entries)
        if (entry.key == presenter.get()) return;
    guint id = r.nextId++;
    auto& entry = r.entries[id];
    entry.presenter = presenter;
    entry.key = presenter.get();
    entry.path = presenter->presentedItemURL();
    attachMonitor(id, entry);
}

void FileCoordinator::removeFilePresenter(const FilePresenter* presenter) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
        if (it->second.key != presenter) continue;
        if (it->second.monitor) {
            g_signal_handler_disconnect(it->second.monitor.get(), it->second.handler);
            g_file_monitor_cancel(it->second.monitor.get());
        }
        r.entries.erase(it);
        return;
    }
}

}  // namespace velmora::platform
