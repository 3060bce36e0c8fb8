/*
 * Answers desktop search queries by comparing folded search terms with the titles in the index. A
 * D-Bus call enters through handleMethodCall(), which unpacks its arguments, calls the matching
 * query method and packs the reply; results travel as item identifiers, which the desktop sends
 * back to ask for their metas or to activate one. The queries read the index afresh, so a rebuilt
 * index shows up without any notice to this object. Calls arrive only between a successful
 * exportOn() and unexport().
 */
#include "desktop/services/SearchProvider.h"

#include "platform/GRef.h"

#include <algorithm>
#include <string_view>

namespace velmora {

namespace {

// GDBus checks a call's argument types against this description before it reaches
// handleMethodCall(), which relies on that when it picks arguments by position. A change to an
// argument here needs the same change there.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
</node>)XML";

// Normalizing first makes a composed letter equal to the same letter with a separate accent. The
// form is the decomposed one, so the term "cafe" is found in the title "Café", while "café" is not
// found in "Cafe". Text that is not valid UTF-8 folds to an empty string.
std::string fold(std::string_view text) {
    GCharPtr normalized(g_utf8_normalize(text.data(), gssize(text.size()), G_NORMALIZE_DEFAULT));
    if (!normalized) return {};
    GCharPtr folded(g_utf8_casefold(normalized.get(), -1));
    return folded.get();
}

// The first bytes of a term, up to the bound and never within a character.
std::string_view bounded(std::string_view term) {
    if (term.size() <= SearchProvider::maximumTermLength) return term;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a byte that starts
    // one. With a three-byte character at 1022 to 1024, the end goes from 1024 to 1022 and the
    // whole character is left out. Cut in the middle, the term would no longer be valid UTF-8 and
    // would fold to an empty string, which every title contains.
    std::size_t end = SearchProvider::maximumTermLength;
    while (end > 0 && (static_cast<unsigned char>(term[end]) & 0xC0) == 0x80) --end;
    return term.substr(0, end);
}

// The terms of a query as titles are compared with them: bounded and folded, once per
// query rather than once per title.
std::vector<std::string> foldedTerms(const std::vector<std::string>& terms) {
    std::vector<std::string> folded;
    // Dropped terms can only widen the result: of 70 terms the last 6 are not looked at, so a
    // title lacking them still matches.
    const std::size_t count = std::min(terms.size(), SearchProvider::maximumTermCount);
    folded.reserve(count);
    for (std::size_t i = 0; i < count; ++i) folded.push_back(fold(bounded(terms[i])));
    return folded;
}

// Terms may appear in any order and inside words. With no terms at all the test holds for every
// title, so callers decide what an empty query means.
bool matches(const std::string& title, const std::vector<std::string>& foldedTerms) {
    std::string folded = fold(title);
    return std::all_of(foldedTerms.begin(), foldedTerms.end(),
                       [&](const std::string& term) { return folded.find(term) != std::string::npos; });
}

// The "&s" format lends a pointer into the variant without copying; emplace_back makes the copy,
// so the result may outlive the array.
std::vector<std::string> strings(GVariant* array) {
    std::vector<std::string> result;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const char* value = nullptr;
    while (g_variant_iter_next(&iter, "&s", &value)) result.emplace_back(value);
    return result;
}

// Returns a floating reference, which the reply tuple takes over, so callers do not release it.
// The explicit type lets an empty list still form a valid array.
GVariant* stringArray(const std::vector<std::string>& values) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& value : values) g_variant_builder_add(&builder, "s", value.c_str());
    return g_variant_builder_end(&builder);
}

}  // namespace

std::string SearchProvider::defaultObjectPath() { return "/app/velmora/Velmora/SearchProvider"; }

SearchProvider::SearchProvider(SearchIndex index, std::function<void(const UserActivity&)> activate,
                               std::function<void(const std::vector<std::string>&)> launchSearch)
    : index_(std::move(index)), activate_(std::move(activate)), launchSearch_(std::move(launchSearch)) {}

// The registration holds a bare pointer to this object, so it has to end before the object does.
SearchProvider::~SearchProvider() { unexport(); }

// An earlier export is withdrawn first, so at most one registration exists, and a failed call
// leaves the provider exported nowhere. The parsed description is shared by all providers and kept
// for the life of the process.
bool SearchProvider::exportOn(GDBusConnection* connection, const std::string& objectPath, GError** error) {
    unexport();
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&SearchProvider::handleMethodCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection, objectPath.c_str(), info->interfaces[0], &vtable, this,
                                                      nullptr, error);
    // Zero is GDBus's mark for failure. The connection is stored only after this check, because
    // unexport() takes a stored connection to mean there is a registration to remove.
    if (!registration_) return false;
    connection_ = GRef<GDBusConnection>(connection);
    return true;
}

// May be called repeatedly or without any export; the cleared connection turns further calls into
// no-ops.
void SearchProvider::unexport() {
    if (!connection_) return;
    g_dbus_connection_unregister_object(connection_.get(), registration_);
    connection_.reset();
    registration_ = 0;
}

std::vector<std::string> SearchProvider::initialResultSet(const std::vector<std::string>& terms) const {
    std::vector<std::string> results;
    // Without this return an empty query would match every title and list the whole index.
    if (terms.empty()) return results;
    const auto folded = foldedTerms(terms);
    for (const auto& item : index_.items())
        if (matches(item.title, folded)) results.push_back(item.uniqueIdentifier);
    return results;
}

std::vector<std::string> SearchProvider::subsearchResultSet(const std::vector<std::string>& previous,
                                                            const std::vector<std::string>& terms) const {
    // Read once for the whole loop, since items() parses the index file on each call.
    auto items = index_.items();
    const auto folded = foldedTerms(terms);
    std::vector<std::string> results;
    // Walking the previous results keeps their order, and identifiers that have since left the
    // index drop out. Here an empty list of terms keeps all the others.
    for (const auto& identifier : previous) {
        auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.uniqueIdentifier == identifier; });
        if (found != items.end() && matches(found->title, folded)) results.push_back(identifier);
    }
    return results;
}

void SearchProvider::activateResult(const std::string& identifier) const {
    UserActivity activity;
    activity.activityType = "velmora.search-result";
    activity.userInfo = nlohmann::json{{kSearchableItemActivityIdentifier, identifier}};
    if (activate_) activate_(activity);
}

// Identifiers no longer in the index are skipped, so the reply can be shorter than the request;
// each meta carries its own id to tell which result it describes.
GVariant* SearchProvider::resultMetas(const std::vector<std::string>& identifiers) const {
    auto items = index_.items();
    GVariantBuilder metas;
    g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
    for (const auto& identifier : identifiers) {
        auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.uniqueIdentifier == identifier; });
        if (found == items.end()) continue;
        GVariantBuilder meta;
        g_variant_builder_init(&meta, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&meta, "{sv}", "id", g_variant_new_string(identifier.c_str()));
        g_variant_builder_add(&meta, "{sv}", "name", g_variant_new_string(found->title.c_str()));
        // Reindexing deletes the thumbnails before drawing new ones, so a recorded file may be
        // gone by now. The result is then described without an icon.
        if (found->thumbnail && std::filesystem::exists(*found->thumbnail)) {
            auto file = adoptGRef(g_file_new_for_path(found->thumbnail->c_str()));
            auto icon = adoptGRef(g_file_icon_new(file.get()));
            if (GVariant* serialized = g_icon_serialize(icon.get())) g_variant_builder_add(&meta, "{sv}", "icon", serialized);
        }
        g_variant_builder_add_value(&metas, g_variant_builder_end(&meta));
    }
    return g_variant_builder_end(&metas);
}

void SearchProvider::handleMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SearchProvider*>(data);
    std::string name = method;
    if (name == "GetInitialResultSet") {
        auto terms = adoptGRef(g_variant_get_child_value(parameters, 0));
        auto results = self->initialResultSet(strings(terms.get()));
        GVariant* out = stringArray(results);
        // A D-Bus reply body is a tuple even for a single value. The tuple takes over the floating
        // array, and returning it also gives up the invocation, so each branch replies exactly
        // once.
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&out, 1));
    } else if (name == "GetSubsearchResultSet") {
        auto previous = adoptGRef(g_variant_get_child_value(parameters, 0));
        auto terms = adoptGRef(g_variant_get_child_value(parameters, 1));
        auto results = self->subsearchResultSet(strings(previous.get()), strings(terms.get()));
        GVariant* out = stringArray(results);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&out, 1));
    } else if (name == "GetResultMetas") {
        auto identifiers = adoptGRef(g_variant_get_child_value(parameters, 0));
        GVariant* metas = self->resultMetas(strings(identifiers.get()));
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&metas, 1));
    } else if (name == "ActivateResult") {
        const char* identifier = nullptr;
        g_variant_get_child(parameters, 0, "&s", &identifier);
        // The borrowed text belongs to the call's parameters, which may be freed once the reply is
        // sent, so it is copied before that.
        std::string copy = identifier ? identifier : "";
        // Replying before activating keeps the caller from waiting while the callback runs.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        self->activateResult(copy);
    } else if (name == "LaunchSearch") {
        auto terms = adoptGRef(g_variant_get_child_value(parameters, 0));
        auto list = strings(terms.get());
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The handler is optional and the reply has already gone out, so the call succeeds without
        // one. It gets the terms as sent, neither cut nor folded.
        if (self->launchSearch_) self->launchSearch_(list);
    } else {
        // Even an unrecognised name gets an answer; otherwise the caller would wait until its
        // timeout.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
    }
}

}  // namespace velmora
