// Keychain items in the Secret Service (gnome-keyring, KWallet…) through libsecret.
//
// Each item carries the attributes service, account and access group (two stores
// that differ only by group address different items) and, written once when it is
// added, its protection class. Nothing here ever asks to unlock: a locked default
// collection is reported as locked before any call that could raise an unlock prompt,
// so a script never waits on a dialog. What went wrong is said once per kind on
// standard error, never with a secret in it.

#include "VelmoraKit/bridges/keychain/KeychainStore.h"
#include "platform/GRef.h"

#include <libsecret/secret.h>

#include <cstdio>
#include <mutex>
#include <set>

namespace velmora {

// SecretValue is a boxed type with its own reference count.
template <>
struct GRefTraits<SecretValue> {
    static void ref(SecretValue* p) { secret_value_ref(p); }
    static void unref(SecretValue* p) { secret_value_unref(p); }
};

namespace {

const SecretSchema* itemSchema() {
    static const SecretSchema schema = {
        "app.velmora.Velmora.KeychainItem",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"access-group", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Items without a group are in this one, so a query without a group finds them again.
constexpr const char* kDefaultAccessGroup = "default";

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

Attributes attributesOf(const KeychainQuery& query, bool withAccessible) {
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    auto put = [&](const char* name, const std::string& value) {
        g_hash_table_insert(table.get(), g_strdup(name), g_strdup(value.c_str()));
    };
    put("service", query.service);
    put("access-group", query.accessGroup.value_or(kDefaultAccessGroup));
    if (query.account) put("account", *query.account);
    if (withAccessible && query.accessible) put("accessible", *query.accessible);
    return table;
}

// The Secret Service keeps attributes as text that ends at a null character, so a key
// holding one would name the item of the text before it: such a query names no item.
bool isRepresentable(const KeychainQuery& query) {
    auto fits = [](const std::optional<std::string>& text) { return !text || text->find('\0') == std::string::npos; };
    return query.service.find('\0') == std::string::npos && fits(query.accessGroup) && fits(query.account) &&
           fits(query.accessible);
}

// What the latest call of this thread found missing; each public call starts it afresh.
thread_local std::string lastReason;

// The caller hears the kind of trouble with every failing call (lastFailureReason); the
// terminal one line per kind and process, with the service's own detail: enough to tell
// a user why, without a flood from a script that loops.
void diagnose(const std::string& kind, const std::string& detail) {
    lastReason = kind;
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (!said.insert(kind).second) return;
    std::fprintf(stderr, "Velmora keychain: %s%s%s\n", kind.c_str(), detail.empty() ? "" : ": ", detail.c_str());
}

KeychainStatus statusOf(const GError* error, const char* operation) {
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        diagnose("the default keyring is locked", "");
        return KeychainStatus::locked;
    }
    if (error->domain == G_IO_ERROR || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER) || error->domain == G_SPAWN_ERROR) {
        diagnose("no Secret Service (org.freedesktop.secrets) is available", error->message);
        return KeychainStatus::unavailable;
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
        diagnose("the Secret Service has no default keyring", error->message);
        return KeychainStatus::unavailable;
    }
    diagnose(std::string("the Secret Service failed to ") + operation, error->message);
    return KeychainStatus::failed;
}

class SecretServiceBackend : public KeychainBackend {
public:
    KeychainStatus copyMatching(const KeychainQuery& query, KeychainData* data) override {
        lastReason.clear();
        KeychainStatus status = KeychainStatus::success;
        auto items = search(query, query.returnData ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE, status, "look up an item");
        if (status != KeychainStatus::success) return status;
        if (items.empty()) return KeychainStatus::itemNotFound;
        if (query.returnData) {
            GRef<SecretValue> value;
            for (auto& item : items) {
                if (SecretValue* secret = secret_item_get_secret(item.get())) {
                    value = adoptSecretValue(secret);
                    break;
                }
            }
            if (!value) return KeychainStatus::locked;
            if (data) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value.get(), &length);
                data->assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
            }
        }
        return KeychainStatus::success;
    }

    KeychainStatus add(const KeychainQuery& query) override {
        lastReason.clear();
        if (!isRepresentable(query)) return KeychainStatus::failed;
        KeychainStatus status = KeychainStatus::success;
        GRef<SecretService> service = connect(status);
        if (!service) return status;
        const KeychainData& bytes = query.valueData ? *query.valueData : KeychainData{};
        auto value = adoptSecretValue(secret_value_new(reinterpret_cast<const gchar*>(bytes.data()), gssize(bytes.size()),
                                                       "application/octet-stream"));
        auto attributes = attributesOf(query, true);
        std::string label = "Velmora: " + query.account.value_or("") + " (" + query.service + ")";
        GError* rawError = nullptr;
        gboolean stored = secret_service_store_sync(service.get(), itemSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), value.get(), nullptr, &rawError);
        GErrorPtr error(rawError);
        if (!stored) return error ? statusOf(error.get(), "store an item") : KeychainStatus::failed;
        return KeychainStatus::success;
    }

    KeychainStatus update(const KeychainQuery& query, const KeychainData& bytes) override {
        lastReason.clear();
        KeychainStatus status = KeychainStatus::success;
        auto items = search(query, SECRET_SEARCH_NONE, status, "find an item");
        if (status != KeychainStatus::success) return status;
        if (items.empty()) return KeychainStatus::itemNotFound;
        auto value = adoptSecretValue(secret_value_new(reinterpret_cast<const gchar*>(bytes.data()), gssize(bytes.size()),
                                                       "application/octet-stream"));
        GError* rawError = nullptr;
        gboolean set = secret_item_set_secret_sync(items.front().get(), value.get(), nullptr, &rawError);
        GErrorPtr error(rawError);
        if (!set) return error ? statusOf(error.get(), "update an item") : KeychainStatus::failed;
        return KeychainStatus::success;
    }

    KeychainStatus remove(const KeychainQuery& query) override {
        lastReason.clear();
        if (!isRepresentable(query)) return KeychainStatus::itemNotFound;
        KeychainStatus status = KeychainStatus::success;
        GRef<SecretService> service = connect(status);
        if (!service) return status;
        auto attributes = attributesOf(query, false);
        GError* rawError = nullptr;
        gboolean removed = secret_service_clear_sync(service.get(), itemSchema(), attributes.get(), nullptr, &rawError);
        GErrorPtr error(rawError);
        if (error) return statusOf(error.get(), "remove an item");
        return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
    }

    std::string lastFailureReason() const override { return lastReason; }

private:
    static GRef<SecretValue> adoptSecretValue(SecretValue* value) { return adoptGRef(value); }

    // The service, with its default collection unlocked; none (and the reason in
    // `status`) otherwise. Locked state is asked of the service itself each time:
    // another program may lock the keyring at any moment.
    GRef<SecretService> connectService(KeychainStatus& status) {
        GError* rawError = nullptr;
        auto service = adoptGRef(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
        GErrorPtr error(rawError);
        if (!service) {
            status = error ? statusOf(error.get(), "connect") : KeychainStatus::unavailable;
            return {};
        }
        GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get()));
        GError* aliasError = nullptr;
        auto alias = adoptGRef(g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                      "org.freedesktop.Secret.Service", "ReadAlias",
                                                      g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &aliasError));
        GErrorPtr aliasFailure(aliasError);
        if (!alias) {
            status = statusOf(aliasFailure.get(), "find the default keyring");
            return {};
        }
        const gchar* path = nullptr;
        g_variant_get(alias.get(), "(&o)", &path);
        std::string collection = path ? path : "/";
        if (collection == "/") {
            diagnose("the Secret Service has no default keyring", "");
            status = KeychainStatus::unavailable;
            return {};
        }
        GError* lockedError = nullptr;
        auto locked = adoptGRef(g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &lockedError));
        GErrorPtr lockedFailure(lockedError);
        if (!locked) {
            status = statusOf(lockedFailure.get(), "read the keyring's state");
            return {};
        }
        GVariant* rawInner = nullptr;
        g_variant_get(locked.get(), "(v)", &rawInner);
        auto inner = adoptGRef(rawInner);
        const bool isLocked =
            inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(inner.get());
        if (isLocked) {
            diagnose("the default keyring is locked", "");
            status = KeychainStatus::locked;
            return {};
        }
        return service;
    }

    GRef<SecretService> connect(KeychainStatus& status) { return connectService(status); }

    std::vector<GRef<SecretItem>> search(const KeychainQuery& query, SecretSearchFlags flags,
                                                    KeychainStatus& status, const char* operation) {
        std::vector<GRef<SecretItem>> result;
        if (!isRepresentable(query)) return result;
        auto service = connect(status);
        if (!service) return result;
        auto attributes = attributesOf(query, false);
        GError* rawError = nullptr;
        GListPtr<> items(secret_service_search_sync(service.get(), itemSchema(), attributes.get(),
                                                  static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), nullptr, &rawError));
        GErrorPtr error(rawError);
        if (error) {
            status = statusOf(error.get(), operation);
            return result;
        }
        for (GList* node = items.get(); node; node = node->next) result.push_back(adoptGRef(static_cast<SecretItem*>(node->data)));
        return result;
    }
};

}  // namespace

std::shared_ptr<KeychainBackend> makeSecretServiceBackend() { return std::make_shared<SecretServiceBackend>(); }

}  // namespace velmora
