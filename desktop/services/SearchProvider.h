#pragma once
// The search index served to the desktop's search (GNOME Shell's search provider
// interface, org.gnome.Shell.SearchProvider2) on a D-Bus connection. Results are the
// index's items whose title holds every search term (case-insensitively); their metas
// carry the name and the thumbnail as icon. Activating a result hands over the same
// user activity that picking a search result gives: its identifier under the
// searchable-item key.

#include "desktop/services/UserActivity.h"
#include "desktop/services/SpotlightIndexer.h"

#include "platform/GRef.h"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {

class SearchProvider {
public:
    static constexpr const char* interfaceName = "org.gnome.Shell.SearchProvider2";
    // Bounds of one query. The desktop search sends what was typed, split at spaces, but
    // any program on the bus may send anything, and the answer is made on the app's main
    // thread. Terms after the first maximumTermCount are left out, and each term is cut
    // (between characters) to at most maximumTermLength bytes: far more than a script's
    // name, which is at most 255 bytes, ever holds.
    static constexpr std::size_t maximumTermCount = 64;
    static constexpr std::size_t maximumTermLength = 1024;
    static std::string defaultObjectPath();  // "/app/velmora/Velmora/SearchProvider"

    SearchProvider(SearchIndex index, std::function<void(const UserActivity&)> activate,
                   std::function<void(const std::vector<std::string>& terms)> launchSearch = {});
    ~SearchProvider();
    SearchProvider(const SearchProvider&) = delete;
    SearchProvider& operator=(const SearchProvider&) = delete;

    // Exports the provider; false (with `error` set) when the path is taken.
    bool exportOn(GDBusConnection* connection, const std::string& objectPath, GError** error);
    void unexport();

    // The answers, also for callers without D-Bus.
    std::vector<std::string> initialResultSet(const std::vector<std::string>& terms) const;
    std::vector<std::string> subsearchResultSet(const std::vector<std::string>& previous,
                                                const std::vector<std::string>& terms) const;
    void activateResult(const std::string& identifier) const;

private:
    static void handleMethodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                 const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    GVariant* resultMetas(const std::vector<std::string>& identifiers) const;

    SearchIndex index_;
    std::function<void(const UserActivity&)> activate_;
    std::function<void(const std::vector<std::string>&)> launchSearch_;
    GRef<GDBusConnection> connection_;
    guint registration_ = 0;
};

}  // namespace velmora
