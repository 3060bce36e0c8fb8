#include "platform/VoiceShortcutCenter.h"

#include "platform/AppGroup.h"
#include "platform/BoundedJSON.h"
#include "platform/GRef.h"
#include "platform/JSONShape.h"
#include "platform/LockedStore.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace velmora::platform {

namespace {

using json = nlohmann::json;

// Far more than any person's shortcuts; a larger file is no store of ours.
constexpr std::size_t storeSizeLimit = std::size_t(16) << 20;
constexpr std::size_t storeNesting = 8;

struct Store {
    std::vector<VoiceShortcut> voiceShortcuts;
    std::vector<DonatedInteraction> donations;
    std::vector<ShortcutIntent> suggestions;
};

std::optional<std::string> normalized(const std::string& text, bool ignoringCase) {
    GCharPtr composed(g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC));
    if (!composed) return std::nullopt;  // not UTF-8
    if (!ignoringCase) return std::string(composed.get());
    // Folding can decompose ("İ"), so the folded text is composed again.
    GCharPtr folded(g_utf8_casefold(composed.get(), -1));
    GCharPtr again(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_NFC));
    return std::string(again.get());
}

bool phrasesEqual(const std::string& a, const std::string& b, bool ignoringCase) {
    auto left = normalized(a, ignoringCase), right = normalized(b, ignoringCase);
    return left && right && *left == *right;
}

json intentToJSON(const ShortcutIntent& intent) {
    json arguments = json::array();
    for (const auto& argument : intent.arguments)
        arguments.push_back({{"key", argument.key}, {"value", argument.value ? json(*argument.value) : json()}});
    return {{"fileName", intent.fileName}, {"arguments", std::move(arguments)}};
}

// An intent as this store writes it; none for anything else (a key it does not know
// included).
std::optional<ShortcutIntent> intentFromJSON(const json& object) {
    if (!object.is_object() || jsonShapeProblem(object, {{"fileName", JSONKind::string}, {"arguments", JSONKind::list}}))
        return std::nullopt;
    ShortcutIntent intent;
    auto fileName = object.find("fileName");
    if (fileName == object.end() || fileName->get<std::string>().empty()) return std::nullopt;
    intent.fileName = fileName->get<std::string>();
    if (auto arguments = object.find("arguments"); arguments != object.end()) {
        for (const auto& argument : *arguments) {
            if (!argument.is_object() ||
                jsonShapeProblem(argument, {{"key", JSONKind::string}, {"value", JSONKind::stringOrNull}}))
                return std::nullopt;
            auto key = argument.find("key");
            auto value = argument.find("value");
            if (key == argument.end()) return std::nullopt;
            ShortcutArgument read{key->get<std::string>(), std::nullopt};
            if (value != argument.end() && value->is_string()) read.value = value->get<std::string>();
            intent.arguments.push_back(std::move(read));
        }
    }
    return intent;
}

// The store, or why it does not read. Every entry must read: one left out would be gone
// with the next change of the store, without a word. The entries that do read are kept
// in an unreadable store too, for the app's recovery to write back.
StoreReading<Store> parseStore(const std::string& text) {
    StoreReading<Store> reading;
    Store& store = reading.store;
    json root = parseBoundedJSON(text, storeNesting);
    if (root.is_discarded() || !root.is_object()) {
        reading.problem = "it holds no voice shortcut store";
        return reading;
    }
    auto fail = [&](std::string problem) {
        if (!reading.problem) reading.problem = std::move(problem);
    };
    // Only the lists this store writes: a key it does not know ("VoiceShortcuts") would
    // otherwise read as a store without shortcuts.
    if (auto problem = jsonShapeProblem(
            root, {{"voiceShortcuts", JSONKind::list}, {"donations", JSONKind::list}, {"suggestions", JSONKind::list}}))
        fail(std::move(*problem));
    // An entry that does not read names its place.
    auto each = [&](const char* key, const std::function<bool(const json&)>& read) {
        auto found = root.find(key);
        if (found == root.end() || !found->is_array()) return;
        std::size_t index = 0;
        for (const auto& entry : *found) {
            ++index;
            if (!read(entry))
                fail(std::string("entry ") + std::to_string(index) + " of its \"" + key + "\" does not read");
        }
    };
    each("voiceShortcuts", [&](const json& entry) {
        if (!entry.is_object() ||
            jsonShapeProblem(entry, {{"identifier", JSONKind::string}, {"phrase", JSONKind::string}, {"intent", JSONKind::object}}))
            return false;
        auto intent = intentFromJSON(entry.value("intent", json()));
        auto identifier = entry.find("identifier");
        auto phrase = entry.find("phrase");
        if (!intent || identifier == entry.end() || identifier->get<std::string>().empty() || phrase == entry.end())
            return false;
        store.voiceShortcuts.push_back({identifier->get<std::string>(), phrase->get<std::string>(), std::move(*intent)});
        return true;
    });
    each("donations", [&](const json& entry) {
        if (!entry.is_object() ||
            jsonShapeProblem(entry, {{"identifier", JSONKind::string}, {"intent", JSONKind::object}, {"date", JSONKind::number}}))
            return false;
        auto intent = intentFromJSON(entry.value("intent", json()));
        auto identifier = entry.find("identifier");
        auto date = entry.find("date");
        if (!intent || identifier == entry.end() || identifier->get<std::string>().empty()) return false;
        store.donations.push_back(
            {identifier->get<std::string>(), std::move(*intent), date != entry.end() ? date->get<double>() : 0.0});
        return true;
    });
    each("suggestions", [&](const json& entry) {
        auto intent = intentFromJSON(entry);
        if (intent) store.suggestions.push_back(std::move(*intent));
        return bool(intent);
    });
    return reading;
}

std::string serialize(const Store& store) {
    json shortcuts = json::array(), donations = json::array(), suggestions = json::array();
    for (const auto& shortcut : store.voiceShortcuts)
        shortcuts.push_back(
            {{"identifier", shortcut.identifier}, {"phrase", shortcut.invocationPhrase}, {"intent", intentToJSON(shortcut.intent)}});
    for (const auto& donation : store.donations)
        donations.push_back({{"identifier", donation.identifier}, {"intent", intentToJSON(donation.intent)}, {"date", donation.date}});
    for (const auto& intent : store.suggestions) suggestions.push_back(intentToJSON(intent));
    json root{{"voiceShortcuts", std::move(shortcuts)}, {"donations", std::move(donations)}, {"suggestions", std::move(suggestions)}};
    return root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// The store as every change keeps it (changeStore): a store that does not read keeps
// the entries that do, for the app's recovery to write back.
StoreForm<Store> storeForm() {
    StoreForm<Store> form;
    form.contents = "voice shortcuts";
    form.noticeStore = VoiceShortcutCenter::keptAsideNoticeStore;
    form.limit = storeSizeLimit;
    form.read = parseStore;
    form.write = serialize;
    return form;
}

// The store for a reader; throws, naming the file and the problem, for one that is there
// but cannot be read: an empty list would read as "no shortcuts".
Store readableStore(const std::filesystem::path& url) {
    auto reading = readStore(url, storeForm());
    if (reading.problem) throw VoiceShortcutCenterError(unreadableStoreMessage("voice shortcuts", url, *reading.problem));
    return std::move(reading.store);
}

// Runs `change` on the store under the exclusive lock and replaces the file when it
// answers true. A store that cannot be read refuses the change and stays as it is; only
// with `keptAs` (putting back the list read before) is it kept aside and `change` given
// the entries that still read.
void modifyStore(const std::filesystem::path& url, const std::function<bool(Store&)>& change,
                 std::filesystem::path* keptAs = nullptr) {
    try {
        // Without `keptAs`, writing over it, or moving it aside here, would lose the
        // user's shortcuts without a word. It stays for the app's list, which keeps it
        // aside, writes back the shortcuts it read before and says so.
        changeStore<Store>(url, storeForm(), keptAs ? WhenUnreadable::keepAside : WhenUnreadable::refuse, change, keptAs);
    } catch (const StoreChangeError& error) {
        throw VoiceShortcutCenterError(error.what());
    }
}

std::string newIdentifier() {
    GCharPtr uuid(g_uuid_string_random());
    GCharPtr upper(g_ascii_strup(uuid.get(), -1));
    return upper.get();
}

// The phrase to store; throws for one that cannot be said or is taken by another shortcut.
std::string checkedPhrase(const Store& store, const std::string& phrase, const std::string& identifier) {
    std::string trimmed = trimmedPhrase(phrase);
    if (trimmed.empty()) throw VoiceShortcutCenterError("A voice shortcut needs a phrase.");
    if (!g_utf8_validate(trimmed.data(), static_cast<gssize>(trimmed.size()), nullptr))
        throw VoiceShortcutCenterError("The phrase is not valid text.");
    if (g_utf8_strlen(trimmed.data(), static_cast<gssize>(trimmed.size())) > glong(VoiceShortcutCenter::maximumPhraseLength))
        throw VoiceShortcutCenterError("The phrase is longer than " + std::to_string(VoiceShortcutCenter::maximumPhraseLength) +
                                       " characters, the most a phrase may have.");
    for (const auto& other : store.voiceShortcuts)
        if (other.identifier != identifier && phrasesEqual(other.invocationPhrase, trimmed, true))
            throw VoiceShortcutCenterError("The phrase \u201C" + trimmed + "\u201D is already used by another shortcut.");
    return trimmed;
}

}  // namespace

bool phrasesAreCanonicallyEqual(const std::string& a, const std::string& b) { return phrasesEqual(a, b, false); }
bool phrasesAreEqualIgnoringCase(const std::string& a, const std::string& b) { return phrasesEqual(a, b, true); }

std::string trimmedPhrase(const std::string& phrase) {
    const char* space = " \t\r\n\v\f";
    const auto first = phrase.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return phrase.substr(first, phrase.find_last_not_of(space) - first + 1);
}

const std::string VoiceShortcutCenter::keptAsideNoticeStore = "voiceShortcuts";

VoiceShortcutCenter::VoiceShortcutCenter() : storeURL_(AppGroup::containerURL() / "Library" / "VoiceShortcuts.json") {}

VoiceShortcutCenter::VoiceShortcutCenter(std::filesystem::path storeURL) : storeURL_(std::move(storeURL)) {}

std::vector<VoiceShortcut> VoiceShortcutCenter::allVoiceShortcuts() const { return readableStore(storeURL_).voiceShortcuts; }

std::optional<VoiceShortcut> VoiceShortcutCenter::voiceShortcut(const std::string& identifier) const {
    for (auto& shortcut : readableStore(storeURL_).voiceShortcuts)
        if (shortcut.identifier == identifier) return shortcut;
    return std::nullopt;
}

std::optional<VoiceShortcut> VoiceShortcutCenter::voiceShortcutForPhrase(const std::string& phrase) const {
    const auto shortcuts = readableStore(storeURL_).voiceShortcuts;
    const std::string wanted = trimmedPhrase(phrase);
    for (bool ignoringCase : {false, true})
        for (const auto& shortcut : shortcuts)
            if (phrasesEqual(shortcut.invocationPhrase, wanted, ignoringCase)) return shortcut;
    return std::nullopt;
}

VoiceShortcut VoiceShortcutCenter::addVoiceShortcut(const std::string& phrase, const ShortcutIntent& intent) {
    VoiceShortcut added;
    modifyStore(storeURL_, [&](Store& store) {
        added = {newIdentifier(), checkedPhrase(store, phrase, {}), intent};
        store.voiceShortcuts.push_back(added);
        return true;
    });
    return added;
}

VoiceShortcut VoiceShortcutCenter::updateVoiceShortcut(const std::string& identifier, const std::string& phrase,
                                                       const ShortcutIntent& intent) {
    VoiceShortcut updated;
    modifyStore(storeURL_, [&](Store& store) {
        auto found = std::find_if(store.voiceShortcuts.begin(), store.voiceShortcuts.end(),
                                  [&](const VoiceShortcut& s) { return s.identifier == identifier; });
        if (found == store.voiceShortcuts.end())
            throw VoiceShortcutCenterError("The voice shortcut no longer exists.");
        updated = {identifier, checkedPhrase(store, phrase, identifier), intent};
        *found = updated;
        return true;
    });
    return updated;
}

std::optional<std::filesystem::path> VoiceShortcutCenter::replaceUnreadableStore(const std::vector<VoiceShortcut>& shortcuts) {
    std::filesystem::path keptAs;
    modifyStore(
        storeURL_,
        [&](Store& store) {
            if (keptAs.empty()) return false;  // the store reads: it stays as it is
            // The entries that still read, then those read before that are not among them.
            for (const auto& shortcut : shortcuts)
                if (std::none_of(store.voiceShortcuts.begin(), store.voiceShortcuts.end(),
                                 [&](const VoiceShortcut& kept) { return kept.identifier == shortcut.identifier; }))
                    store.voiceShortcuts.push_back(shortcut);
            return true;
        },
        &keptAs);
    if (keptAs.empty()) return std::nullopt;
    return keptAs;
}

void VoiceShortcutCenter::deleteVoiceShortcut(const std::string& identifier) {
    modifyStore(storeURL_, [&](Store& store) {
        return std::erase_if(store.voiceShortcuts, [&](const VoiceShortcut& s) { return s.identifier == identifier; }) > 0;
    });
}

void VoiceShortcutCenter::donate(const DonatedInteraction& interaction) {
    modifyStore(storeURL_, [&](Store& store) {
        std::erase_if(store.donations, [&](const DonatedInteraction& d) { return d.identifier == interaction.identifier; });
        store.donations.push_back(interaction);
        return true;
    });
}

void VoiceShortcutCenter::deleteDonations(const std::vector<std::string>& identifiers) {
    modifyStore(storeURL_, [&](Store& store) {
        return std::erase_if(store.donations, [&](const DonatedInteraction& d) {
                   return std::find(identifiers.begin(), identifiers.end(), d.identifier) != identifiers.end();
               }) > 0;
    });
}

std::vector<DonatedInteraction> VoiceShortcutCenter::donations() const { return readableStore(storeURL_).donations; }

void VoiceShortcutCenter::setShortcutSuggestions(const std::vector<ShortcutIntent>& suggestions) {
    modifyStore(storeURL_, [&](Store& store) {
        if (store.suggestions == suggestions) return false;
        store.suggestions = suggestions;
        return true;
    });
}

std::vector<ShortcutIntent> VoiceShortcutCenter::shortcutSuggestions() const { return readableStore(storeURL_).suggestions; }

}  // namespace velmora::platform
