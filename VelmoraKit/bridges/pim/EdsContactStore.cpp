// The contact store over Evolution Data Server: containers are address books,
// contacts vCards, groups contact lists whose members name the contacts' uids.
//
// Labelled values keep their identifiers in an X-VELMORA-ID parameter. Labels the
// vCard knows (home, work, mobile…) are TYPE parameters; any other label is written
// the way other address books write it, as an "itemN" group with an X-ABLabel. Free
// text kept in a parameter (a social profile's service, user name and user identifier)
// is in the caret form of parameter values.

#include "ContactCardHead.h"
#include "ContactStore.h"
#include "EdsConnection.h"

#include "platform/OperationQueue.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstring>
#include <cstdio>
#include <set>

namespace velmora {

namespace {

const PimError& unavailable() {
    static const PimError error = PimError::contactsServiceUnavailable();
    return error;
}

template <typename T>
GRef<T> adoptRef(T* p) {
    return GRef<T>(p, adopt);
}

constexpr const char* kIdParameter = "X-VELMORA-ID";
constexpr const char* kMemberParameter = "X-EVOLUTION-DEST-CONTACT-UID";
// Enough to read a thousand cards in a few milliseconds without taking every core.
constexpr size_t kMaxReadingThreads = 4;

// Labels with a vCard TYPE of their own.
struct KnownLabel {
    const char* label;
    const char* type;
};
constexpr KnownLabel kKnownLabels[] = {
    {"_$!<Home>!$_", "HOME"},   {"_$!<Work>!$_", "WORK"},  {"_$!<Other>!$_", "OTHER"}, {"_$!<Mobile>!$_", "CELL"},
    {"_$!<Main>!$_", "PREF"},   {"_$!<HomeFAX>!$_", "FAX"}, {"_$!<Pager>!$_", "PAGER"}, {"_$!<HomePage>!$_", "HOMEPAGE"},
};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// vCard names compare without regard to case.
bool named(EVCardAttribute* attr, const char* name) { return g_ascii_strcasecmp(e_vcard_attribute_get_name(attr), name) == 0; }

bool hasParam(EVCardAttribute* attr, const char* name) { return e_vcard_attribute_get_param(attr, name) != nullptr; }

std::vector<std::string> paramValues(EVCardAttribute* attr, const char* name) {
    std::vector<std::string> values;
    for (GList* l = e_vcard_attribute_get_param(attr, name); l; l = l->next)
        if (l->data) values.emplace_back(static_cast<const char*>(l->data));
    return values;
}

std::optional<std::string> firstParam(EVCardAttribute* attr, const char* name) {
    for (GList* l = e_vcard_attribute_get_param(attr, name); l; l = l->next)
        if (l->data) return std::string(static_cast<const char*>(l->data));
    return std::nullopt;
}

// Text of any kind as a parameter value, in the caret form vCard readers know: a line
// break is ^n, a caret ^^ and a double quote ^'. The card writer puts parameter values
// on the card's lines as they are (dropping double quotes), so a raw line break would
// end the line and start an attribute of the text's choosing.
std::string parameterText(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            encoded += "^n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF is one line break
        } else if (c == '^') {
            encoded += "^^";
        } else if (c == '"') {
            encoded += "^'";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// The text of a parameter value in caret form; a caret before any other character is
// the caret itself.
std::string textOfParameter(const std::string& value) {
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == '^' || next == '\'') {
                text += next == 'n' ? '\n' : next == '^' ? '^' : '"';
                ++i;
                continue;
            }
        }
        text += value[i];
    }
    return text;
}

std::optional<std::string> textParam(EVCardAttribute* attr, const char* name) {
    if (auto value = firstParam(attr, name)) return textOfParameter(*value);
    return std::nullopt;
}

void addTextParam(EVCardAttribute* attr, const char* name, const std::string& text) {
    e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new(name), parameterText(text).c_str());
}

const char* rawValue(EVCardAttribute* attr, size_t index = 0) {
    GList* at = g_list_nth(e_vcard_attribute_get_values(attr), guint(index));
    return at && at->data ? static_cast<const char*>(at->data) : "";
}

std::string value(EVCardAttribute* attr, size_t index = 0) { return rawValue(attr, index); }

// A stable identifier for a value another client wrote (no X-VELMORA-ID).
// (The first value, as a structured value's has always been: the whole-value getter
// warns on those.)
std::string derivedIdentifier(EVCardAttribute* attr, size_t index) {
    std::string key = std::string(e_vcard_attribute_get_name(attr)) + "|" + rawValue(attr) + "|" + std::to_string(index);
    GCharPtr sum(g_compute_checksum_for_string(G_CHECKSUM_SHA1, key.c_str(), -1));
    return std::string(sum.get()).substr(0, 16);
}

std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::string text(EContact* c, EContactField field) {
    const char* v = static_cast<const char*>(e_contact_get_const(c, field));
    return v ? v : "";
}

// The vCard's attributes a record models, found in one walk over the card. Reading
// them through EContact's getters walks the card again for every field.
struct CardAttributes {
    enum List { email, tel, url, adr, social, date, listCount };
    EVCardAttribute *uid = nullptr, *name = nullptr, *nickname = nullptr, *org = nullptr, *title = nullptr, *note = nullptr;
    bool birthday = false, photo = false, isList = false, grouped = false;
    // Labelled values in card order, with their list.
    std::vector<std::pair<List, EVCardAttribute*>> listed;
    std::vector<std::pair<const char*, EVCardAttribute*>> groupLabels;  // itemN → its X-ABLABEL

    explicit CardAttributes(EVCard* card) {
        static constexpr std::pair<const char*, List> kListNames[] = {
            {"EMAIL", email}, {"TEL", tel}, {"URL", url}, {"ADR", adr}, {"X-SOCIALPROFILE", social}, {"X-ABDATE", date}};
        for (GList* l = e_vcard_get_attributes(card); l; l = l->next) {
            auto* attr = static_cast<EVCardAttribute*>(l->data);
            const char* group = e_vcard_attribute_get_group(attr);
            auto first = [&](EVCardAttribute*& slot, const char* which) {
                if (slot || !named(attr, which)) return false;
                slot = attr;
                return true;
            };
            if (first(uid, EVC_UID) || first(name, EVC_N) || first(nickname, EVC_NICKNAME) || first(org, EVC_ORG) ||
                first(title, EVC_TITLE) || first(note, EVC_NOTE))
                continue;
            if (named(attr, EVC_BDAY)) {
                birthday = true;
                continue;
            }
            if (named(attr, EVC_PHOTO)) {
                photo = true;
                continue;
            }
            if (named(attr, EVC_X_LIST)) {
                if (!isList) isList = g_ascii_strcasecmp(rawValue(attr), "TRUE") == 0;
                continue;
            }
            if (group && named(attr, "X-ABLABEL")) {
                groupLabels.emplace_back(group, attr);
                continue;
            }
            for (const auto& [listName, list] : kListNames)
                if (named(attr, listName)) {
                    // An address of a contact list names a member, not a value of its own.
                    if (list != email || !hasParam(attr, kMemberParameter)) listed.emplace_back(list, attr);
                    grouped = grouped || group;
                    break;
                }
        }
    }

    std::optional<std::string> labelOf(EVCardAttribute* attr) const {
        if (const char* group = grouped ? e_vcard_attribute_get_group(attr) : nullptr) {
            EVCardAttribute* found = nullptr;  // the last label of the group counts
            for (const auto& [labelGroup, label] : groupLabels)
                if (std::strcmp(labelGroup, group) == 0) found = label;
            if (found) return value(found);
        }
        for (GList* l = e_vcard_attribute_get_param(attr, EVC_TYPE); l; l = l->next)
            if (const char* type = static_cast<const char*>(l->data))
                for (const auto& known : kKnownLabels)
                    if (g_ascii_strcasecmp(type, known.type) == 0) return std::string(known.label);
        return std::nullopt;
    }

    // Calls f(attribute, identifier, label) for each value of `list`, in card order.
    template <typename F>
    void each(List list, F&& f) const {
        size_t index = 0;
        for (const auto& [which, attr] : listed) {
            if (which != list) continue;
            auto id = firstParam(attr, kIdParameter);
            f(attr, id ? std::move(*id) : derivedIdentifier(attr, index), labelOf(attr));
            ++index;
        }
    }
};

std::string text(EVCardAttribute* attr, size_t index = 0) { return attr ? rawValue(attr, index) : ""; }

// The local address book keeps a photo as a file of its own and links the card to it.
// Its bytes, when the link is such a file and of a size a photo can have.
std::optional<std::string> linkedPhoto(const char* uri) {
    constexpr goffset kLargestPhoto = 32 << 20;
    GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
    if (!path) return std::nullopt;
    GStatBuf info;
    if (g_stat(path.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestPhoto) return std::nullopt;
    gchar* bytes = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.get(), &bytes, &length, nullptr)) return std::nullopt;
    GCharPtr owned(bytes);
    return std::string(bytes, length);
}

ContactRecord recordOf(EContact* contact, const CardAttributes& card, const std::string& container) {
    ContactRecord r;
    r.availableKeys = ContactKeys::all();
    r.identifier = text(card.uid);
    r.familyName = text(card.name, 0);
    r.givenName = text(card.name, 1);
    r.middleName = text(card.name, 2);
    r.namePrefix = text(card.name, 3);
    r.nickname = text(card.nickname);
    r.organizationName = text(card.org, 0);
    r.departmentName = text(card.org, 1);
    r.jobTitle = text(card.title);
    r.note = text(card.note);
    // Dates and photos have encodings of their own: EContact decodes them, when present.
    if (card.birthday)
        if (auto* date = static_cast<EContactDate*>(e_contact_get(contact, E_CONTACT_BIRTH_DATE))) {
            r.birthday = DateComponents{int(date->year), int(date->month), int(date->day), {}, {}, {}};
            e_contact_date_free(date);
        }
    if (card.photo)
        if (auto* photo = static_cast<EContactPhoto*>(e_contact_get(contact, E_CONTACT_PHOTO))) {
            if (photo->type == E_CONTACT_PHOTO_TYPE_INLINED && photo->data.inlined.data)
                r.imageData = std::string(reinterpret_cast<const char*>(photo->data.inlined.data), photo->data.inlined.length);
            else if (photo->type == E_CONTACT_PHOTO_TYPE_URI && photo->data.uri)
                r.imageData = linkedPhoto(photo->data.uri);
            r.imageIsLink = !r.imageData;
            e_contact_photo_free(photo);
        }
    using A = CardAttributes;
    card.each(A::email, [&](EVCardAttribute* a, std::string id, auto label) { r.emailAddresses.push_back({std::move(id), label, value(a)}); });
    card.each(A::tel, [&](EVCardAttribute* a, std::string id, auto label) { r.phoneNumbers.push_back({std::move(id), label, value(a)}); });
    card.each(A::url, [&](EVCardAttribute* a, std::string id, auto label) { r.urlAddresses.push_back({std::move(id), label, value(a)}); });
    card.each(A::adr, [&](EVCardAttribute* a, std::string id, auto label) {
        r.postalAddresses.push_back({std::move(id), label, value(a, 2), value(a, 3), value(a, 4), value(a, 5), value(a, 6)});
    });
    card.each(A::social, [&](EVCardAttribute* a, std::string id, auto label) {
        r.socialProfiles.push_back({std::move(id), label, textParam(a, EVC_TYPE), textParam(a, "X-USER"), nonEmpty(value(a)),
                                    textParam(a, "X-USERID")});
    });
    card.each(A::date, [&](EVCardAttribute* a, std::string id, auto label) {
        int y = 0, m = 0, d = 0;
        if (std::sscanf(rawValue(a), "%d-%d-%d", &y, &m, &d) == 3) r.dates.push_back({std::move(id), label, DateComponents{y, m, d, {}, {}, {}}});
    });
    // No copy of the vCard: an update reads the stored one again, so what this record
    // does not model survives it, and a fetch does not pay for serialising.
    r.containerIdentifier = container;
    return r;
}

ContactRecord recordOf(EContact* contact, const std::string& container) {
    return recordOf(contact, CardAttributes(E_VCARD(contact)), container);
}

// The fields a names-first fetch leaves for later, read from the text of the card as
// it was fetched: the full reader, as for a whole fetch, on a card of its own.
class DeferredCardFields final : public DeferredContactFields {
public:
    explicit DeferredCardFields(GCharPtr card) : card_(std::move(card)) {}

    void fill(ContactRecord& r) const override {
        auto contact = adoptRef(e_contact_new_from_vcard(card_.get()));
        ContactRecord whole = recordOf(contact.get(), std::string());
        r.birthday = std::move(whole.birthday);
        r.imageData = std::move(whole.imageData);
        r.imageIsLink = whole.imageIsLink;
        r.note = std::move(whole.note);
        r.emailAddresses = std::move(whole.emailAddresses);
        r.phoneNumbers = std::move(whole.phoneNumbers);
        r.urlAddresses = std::move(whole.urlAddresses);
        r.postalAddresses = std::move(whole.postalAddresses);
        r.socialProfiles = std::move(whole.socialProfiles);
        r.dates = std::move(whole.dates);
    }

private:
    const GCharPtr card_;
};

// How a card turned out when its head was read.
enum class HeadReading { read, list, needsWholeCard };

// Fills `r` as a names-first record of a card its head reader reads (in place: a
// record is large, and a thousand of them moved twice cost more than reading their
// heads). Otherwise leaves `r` alone and says why: a contact list has no record, and
// a card the head reader leaves to the full reader is read whole.
HeadReading readNamesFirst(EContact* contact, const std::string& container, ContactRecord& r) {
    EVCard* card = E_VCARD(contact);
    if (e_vcard_is_parsed(card)) return HeadReading::needsWholeCard;
    // The stored text itself while the card is unread; a card of another version is
    // read (and written anew) here, and then the full reader reads it at no extra cost.
    GCharPtr text(e_vcard_to_string(card, EVC_FORMAT_VCARD_30));
    if (!text || e_vcard_is_parsed(card)) return HeadReading::needsWholeCard;
    auto head = ContactCardHead::read(text.get());
    if (!head) return HeadReading::needsWholeCard;
    if (head->isList) return HeadReading::list;
    r.availableKeys = ContactKeys::all();
    r.identifier = std::move(head->uid);
    r.familyName = std::move(head->familyName);
    r.givenName = std::move(head->givenName);
    r.middleName = std::move(head->middleName);
    r.namePrefix = std::move(head->namePrefix);
    r.nickname = std::move(head->nickname);
    r.organizationName = std::move(head->organizationName);
    r.departmentName = std::move(head->departmentName);
    r.jobTitle = std::move(head->jobTitle);
    r.containerIdentifier = container;
    r.deferred = std::make_shared<DeferredCardFields>(std::move(text));
    return HeadReading::read;
}

// Helpers that read vCards beside the thread that fetched them. They stay for the
// process, so each keeps its allocator caches warm from one fetch to the next.
platform::OperationQueue& cardReadingQueue() {
    static auto* queue = new platform::OperationQueue(int(kMaxReadingThreads) - 1, "velmora.contacts.cards");
    return *queue;
}

// Runs read(begin, end) over [0, count) in slices, on the calling thread and on up to
// `helpers` reading helpers. Slices go to whoever asks first, so a helper that starts
// late (a busy machine) takes none and the caller never waits for it to start: it
// waits only for slices a helper has taken and not finished. The first failure is
// rethrown once every taken slice is done.
template <typename Read>
void readInSlices(size_t count, size_t sliceSize, size_t helpers, Read&& read) {
    const size_t slices = (count + sliceSize - 1) / sliceSize;
    if (slices <= 1 || helpers == 0) {
        read(size_t(0), count);
        return;
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        size_t next = 0, done = 0, slices = 0, count = 0, sliceSize = 0;
        std::exception_ptr failure;
        // Refers to the caller's frame: called only for slices taken while the caller waits.
        std::function<void(size_t, size_t)> read;

        // Takes and reads slices until none are left.
        void work() {
            for (;;) {
                size_t slice;
                {
                    std::lock_guard lock(mutex);
                    if (next == slices) return;
                    slice = next++;
                }
                std::exception_ptr failed;
                try {
                    read(slice * sliceSize, std::min(count, (slice + 1) * sliceSize));
                } catch (...) {
                    failed = std::current_exception();
                }
                std::lock_guard lock(mutex);
                if (failed && !failure) failure = failed;
                if (++done == slices) finished.notify_all();
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->slices = slices;
    shared->count = count;
    shared->sliceSize = sliceSize;
    shared->read = [&read](size_t begin, size_t end) { read(begin, end); };
    for (size_t h = 0; h < std::min(helpers, slices - 1); ++h) cardReadingQueue().addOperation([shared] { shared->work(); });
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == shared->slices; });
    // A helper that starts later finds nothing to take and never calls `read`, which
    // refers to this frame.
    auto failure = shared->failure;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

// The records of fetched contacts, in their order, leaving out contact lists. Each card
// is read on its own, so a fetch with many cards reads them on several threads. A
// names-first fetch reads the heads of its cards, and only the cards its head reader
// leaves to the full reader whole.
std::vector<ContactRecord> recordsOf(const std::vector<GRef<EContact>>& contacts, const std::string& container, ContactReading reading) {
    // A place for every card, so each thread writes its own records where they stay.
    std::vector<ContactRecord> records(contacts.size());
    std::vector<HeadReading> outcome(contacts.size(), HeadReading::needsWholeCard);
    constexpr size_t kHeadsPerSlice = 64, kWholeCardsPerSlice = 32;
    // Below this many cards the hand-over to the helpers costs more than it saves.
    constexpr size_t kCardsWorthHelpers = 256;
    const size_t helpers = contacts.size() >= kCardsWorthHelpers ? kMaxReadingThreads - 1 : 0;
    if (reading == ContactReading::namesFirst)
        readInSlices(contacts.size(), kHeadsPerSlice, helpers, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) outcome[i] = readNamesFirst(contacts[i].get(), container, records[i]);
        });
    std::vector<size_t> whole;  // cards to read whole
    for (size_t i = 0; i < contacts.size(); ++i)
        if (outcome[i] == HeadReading::needsWholeCard) whole.push_back(i);
    readInSlices(whole.size(), kWholeCardsPerSlice, whole.size() >= kCardsWorthHelpers / 2 ? kMaxReadingThreads - 1 : 0,
                 [&](size_t begin, size_t end) {
                     for (size_t k = begin; k < end; ++k) {
                         const size_t i = whole[k];
                         EContact* contact = contacts[i].get();
                         CardAttributes card(E_VCARD(contact));
                         if (card.isList) outcome[i] = HeadReading::list;
                         else records[i] = recordOf(contact, card, container);
                     }
                 });
    // The places of cards that turned out to be contact lists go.
    if (std::find(outcome.begin(), outcome.end(), HeadReading::list) != outcome.end()) {
        size_t kept = 0;
        for (size_t i = 0; i < records.size(); ++i)
            if (outcome[i] != HeadReading::list) {
                if (kept != i) records[kept] = std::move(records[i]);
                ++kept;
            }
        records.erase(records.begin() + std::ptrdiff_t(kept), records.end());
    }
    return records;
}

// Writes the record's fields into the vCard, keeping what it does not model and what
// the record was fetched without (a key the fetch left out is not the empty value).
void writeRecord(EContact* contact, const ContactRecord& r) {
    auto has = [&](ContactKey key) { return r.availableKeys.contains(key); };
    e_contact_set(contact, E_CONTACT_UID, r.identifier.c_str());
    // Name parts the record lacks keep the stored ones.
    std::unique_ptr<EContactName, decltype(&e_contact_name_free)> stored(
        static_cast<EContactName*>(e_contact_get(contact, E_CONTACT_NAME)), &e_contact_name_free);
    auto part = [&](ContactKey key, const std::string& mine, gchar* EContactName::*field) -> std::string {
        if (has(key)) return mine;
        return stored && stored.get()->*field ? stored.get()->*field : "";
    };
    const std::string prefix = part(ContactKey::namePrefix, r.namePrefix, &EContactName::prefixes);
    const std::string given = part(ContactKey::givenName, r.givenName, &EContactName::given);
    const std::string middle = part(ContactKey::middleName, r.middleName, &EContactName::additional);
    const std::string family = part(ContactKey::familyName, r.familyName, &EContactName::family);
    const std::string suffixes = stored && stored->suffixes ? stored->suffixes : "";
    EContactName name{};
    name.prefixes = const_cast<char*>(prefix.c_str());
    name.given = const_cast<char*>(given.c_str());
    name.additional = const_cast<char*>(middle.c_str());
    name.family = const_cast<char*>(family.c_str());
    name.suffixes = const_cast<char*>(has(ContactKey::namePrefix) && has(ContactKey::givenName) && has(ContactKey::middleName) &&
                                              has(ContactKey::familyName)
                                          ? ""
                                          : suffixes.c_str());
    e_contact_set(contact, E_CONTACT_NAME, &name);
    std::string organization = r.organizationName;
    if (!has(ContactKey::organizationName)) {
        GCharPtr org(static_cast<gchar*>(e_contact_get(contact, E_CONTACT_ORG)));
        organization = org ? org.get() : "";
    }
    std::string full;
    for (const std::string* p : {&given, &middle, &family})
        if (!p->empty()) full += (full.empty() ? "" : " ") + *p;
    if (full.empty()) full = organization;
    e_contact_set(contact, E_CONTACT_FULL_NAME, full.c_str());
    auto setText = [&](ContactKey key, EContactField field, const std::string& v) {
        if (has(key)) e_contact_set(contact, field, v.empty() ? nullptr : v.c_str());
    };
    setText(ContactKey::nickname, E_CONTACT_NICKNAME, r.nickname);
    setText(ContactKey::organizationName, E_CONTACT_ORG, r.organizationName);
    setText(ContactKey::departmentName, E_CONTACT_ORG_UNIT, r.departmentName);
    setText(ContactKey::jobTitle, E_CONTACT_TITLE, r.jobTitle);
    setText(ContactKey::note, E_CONTACT_NOTE, r.note);
    if (has(ContactKey::birthday)) {
        EContactDate date{};
        if (r.birthday) date = {guint(r.birthday->year), guint(r.birthday->month), guint(r.birthday->day)};
        e_contact_set(contact, E_CONTACT_BIRTH_DATE, r.birthday ? &date : nullptr);
    }
    if (!has(ContactKey::imageData)) {
        // fetched without it: the stored photo stays
    } else if (r.imageData) {
        EContactPhoto photo{};
        photo.type = E_CONTACT_PHOTO_TYPE_INLINED;
        photo.data.inlined.mime_type = const_cast<char*>("image/png");
        photo.data.inlined.data = reinterpret_cast<guchar*>(const_cast<char*>(r.imageData->data()));
        photo.data.inlined.length = r.imageData->size();
        e_contact_set(contact, E_CONTACT_PHOTO, &photo);
    } else if (!r.imageIsLink) {
        e_contact_set(contact, E_CONTACT_PHOTO, nullptr);
    }

    // The lists are written anew: drop their attributes and the labels of their groups.
    EVCard* card = E_VCARD(contact);
    std::vector<EVCardAttribute*> drop;
    std::set<std::string> droppedGroups;
    for (GList* l = e_vcard_get_attributes(card); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        const std::string attrName = upper(e_vcard_attribute_get_name(attr));
        const bool member = attrName == "EMAIL" && !paramValues(attr, kMemberParameter).empty();
        const bool written = (attrName == "EMAIL" && has(ContactKey::emailAddresses)) ||
                             (attrName == "TEL" && has(ContactKey::phoneNumbers)) ||
                             (attrName == "URL" && has(ContactKey::urlAddresses)) ||
                             (attrName == "ADR" && has(ContactKey::postalAddresses)) ||
                             (attrName == "X-SOCIALPROFILE" && has(ContactKey::socialProfiles)) ||
                             (attrName == "X-ABDATE" && has(ContactKey::dates));
        if (!member && written) {
            drop.push_back(attr);
            if (const char* group = e_vcard_attribute_get_group(attr)) droppedGroups.insert(group);
        }
    }
    for (GList* l = e_vcard_get_attributes(card); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        const char* group = e_vcard_attribute_get_group(attr);
        if (group && droppedGroups.contains(group) && upper(e_vcard_attribute_get_name(attr)) == "X-ABLABEL") drop.push_back(attr);
    }
    for (auto* attr : drop) e_vcard_remove_attribute(card, attr);
    // Groups of what the card keeps (another program's labelled values): a new label
    // takes a group of its own, or the next save would drop their labels with ours.
    std::set<std::string> keptGroups;
    for (GList* l = e_vcard_get_attributes(card); l; l = l->next)
        if (const char* group = e_vcard_attribute_get_group(static_cast<EVCardAttribute*>(l->data))) keptGroups.insert(upper(group));

    int nextGroup = 1;
    auto append = [&](const char* attrName, const std::string& id, const std::optional<std::string>& label) {
        std::string group;
        const char* type = nullptr;
        if (label) {
            for (const auto& known : kKnownLabels)
                if (*label == known.label) type = known.type;
            if (!type) {
                do group = "item" + std::to_string(nextGroup++);
                while (keptGroups.contains(upper(group)));
            }
        }
        EVCardAttribute* attr = e_vcard_attribute_new(group.empty() ? nullptr : group.c_str(), attrName);
        if (type) e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new(EVC_TYPE), type);
        e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new(kIdParameter), id.c_str());
        if (!group.empty()) {
            EVCardAttribute* labelAttr = e_vcard_attribute_new(group.c_str(), "X-ABLabel");
            e_vcard_attribute_add_value(labelAttr, label->c_str());
            e_vcard_append_attribute(card, labelAttr);
        }
        return attr;
    };
    if (has(ContactKey::emailAddresses))
        for (const auto& v : r.emailAddresses) {
            auto* attr = append(EVC_EMAIL, v.identifier, v.label);
            e_vcard_attribute_add_value(attr, v.value.c_str());
            e_vcard_append_attribute(card, attr);
        }
    if (has(ContactKey::phoneNumbers))
        for (const auto& v : r.phoneNumbers) {
            auto* attr = append(EVC_TEL, v.identifier, v.label);
            e_vcard_attribute_add_value(attr, v.value.c_str());
            e_vcard_append_attribute(card, attr);
        }
    if (has(ContactKey::urlAddresses))
        for (const auto& v : r.urlAddresses) {
            auto* attr = append(EVC_URL, v.identifier, v.label);
            e_vcard_attribute_add_value(attr, v.value.c_str());
            e_vcard_append_attribute(card, attr);
        }
    if (has(ContactKey::postalAddresses))
        for (const auto& a : r.postalAddresses) {
            auto* attr = append(EVC_ADR, a.identifier, a.label);
            static const std::string none;
            for (const std::string* part : {&none, &none, &a.street, &a.city, &a.state, &a.postalCode, &a.country})
                e_vcard_attribute_add_value(attr, part->c_str());
            e_vcard_append_attribute(card, attr);
        }
    if (has(ContactKey::socialProfiles))
        for (const auto& p : r.socialProfiles) {
            auto* attr = append("X-SOCIALPROFILE", p.identifier, p.label);
            if (p.service) addTextParam(attr, EVC_TYPE, *p.service);
            if (p.username) addTextParam(attr, "X-USER", *p.username);
            if (p.userIdentifier) addTextParam(attr, "X-USERID", *p.userIdentifier);
            e_vcard_attribute_add_value(attr, p.url.value_or("").c_str());
            e_vcard_append_attribute(card, attr);
        }
    if (has(ContactKey::dates))
        for (const auto& d : r.dates) {
            auto* attr = append("X-ABDATE", d.identifier, d.label);
            char date[16];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.value.year, d.value.month, d.value.day);
            e_vcard_attribute_add_value(attr, date);
            e_vcard_append_attribute(card, attr);
        }
}

std::vector<std::string> membersOf(EContact* list) {
    std::vector<std::string> members;
    for (GList* l = e_vcard_get_attributes(E_VCARD(list)); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        if (upper(e_vcard_attribute_get_name(attr)) != "EMAIL") continue;
        if (auto uid = firstParam(attr, kMemberParameter)) members.push_back(*uid);
    }
    return members;
}

bool isList(EContact* contact) { return GPOINTER_TO_INT(e_contact_get(contact, E_CONTACT_IS_LIST)) != 0; }

// The address books give every key; a fetch asked for fewer makes its records say so,
// and they then read, and save, only what was asked for.
void restrictTo(std::vector<ContactRecord>& records, ContactKeys keys) {
    if (keys == ContactKeys::all()) return;
    for (auto& r : records) r.availableKeys = keys;
}

class EdsContactStore final : public ContactStore {
public:
    void checkAvailable() override {
        auto& eds = EdsConnection::shared();
        eds.preflight("org.gnome.evolution.dataserver.Sources5", unavailable());
        eds.preflight("org.gnome.evolution.dataserver.AddressBook10", unavailable());
    }

    std::vector<ContainerInfo> containers() override { return containersOf(EdsConnection::shared().registry(unavailable()).get()); }

    std::optional<std::vector<ContainerInfo>> containersAtOnce() override {
        auto registry = EdsConnection::shared().openRegistry();
        if (!registry) return std::nullopt;
        return containersOf(registry.get());
    }

    static std::vector<ContainerInfo> containersOf(ESourceRegistry* registry) {
        GListPtr<g_object_unref> list(e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK));
        std::vector<ContainerInfo> result;
        for (GList* l = list.get(); l; l = l->next) {
            auto* source = E_SOURCE(l->data);
            GCharPtr name(e_source_dup_display_name(source));
            result.push_back({e_source_get_uid(source), name ? name.get() : ""});
        }
        std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
            return a.name != b.name ? a.name < b.name : a.identifier < b.identifier;
        });
        return result;
    }

    std::string defaultContainerIdentifier() override {
        auto registry = EdsConnection::shared().registry(unavailable());
        auto source = adoptRef(e_source_registry_ref_default_address_book(registry.get()));
        if (!source) source = adoptRef(e_source_registry_ref_builtin_address_book(registry.get()));
        return source ? e_source_get_uid(source.get()) : "";
    }

    std::vector<ContactRecord> contacts(const std::string& container, const std::optional<std::string>& namePrefix,
                                        ContactReading reading, ContactKeys keys) override {
        auto cards = fetchCards(container, namePrefix);
        auto records = recordsOf(*cards, container, reading);
        freeBeside(std::move(cards));
        restrictTo(records, keys);
        return records;
    }

    std::vector<GroupRecord> groups(const std::string& container) override {
        return EdsConnection::shared().withReconnect([&] {
            std::vector<GroupRecord> result;
            auto client = clientFor(container);
            GSList* rawFound = nullptr;
            GErrorHolder error;
            e_book_client_get_contacts_sync(client.get(), "(exists \"list\")", &rawFound, nullptr, error.out());
            GSListPtr<g_object_unref> found(rawFound);
            EdsConnection::check(error, "Could not read the groups.");
            for (GSList* l = found.get(); l; l = l->next) {
                auto* contact = E_CONTACT(l->data);
                if (!isList(contact)) continue;
                result.push_back({text(contact, E_CONTACT_UID), text(contact, E_CONTACT_FILE_AS).empty()
                                                                    ? text(contact, E_CONTACT_FULL_NAME)
                                                                    : text(contact, E_CONTACT_FILE_AS),
                                  container});
            }
            return result;
        });
    }

    std::vector<ContactRecord> contactsInGroup(const GroupRecord& group, ContactKeys keys) override {
        auto records = EdsConnection::shared().withReconnect([&] {
            std::vector<ContactRecord> result;
            const std::string container = group.containerIdentifier.empty() ? defaultContainerIdentifier() : group.containerIdentifier;
            auto client = clientFor(container);
            auto list = fetch(client.get(), group.identifier);
            if (!list) return result;
            for (const auto& uid : membersOf(list.get()))
                if (auto member = fetch(client.get(), uid)) result.push_back(recordOf(member.get(), container));
            return result;
        });
        restrictTo(records, keys);
        return records;
    }

    void execute(const ContactChange& change) override {
        EdsConnection::shared().withReconnect([&] {
            using Kind = ContactChange::Kind;
            GErrorHolder error;
            switch (change.kind) {
            case Kind::addContact: {
                const std::string container = change.containerIdentifier.value_or(defaultContainerIdentifier());
                auto record = change.contact->snapshot();
                auto contact = adoptRef(e_contact_new());
                writeRecord(contact.get(), record);
                gchar* uid = nullptr;
                e_book_client_add_contact_sync(clientFor(container).get(), contact.get(), E_BOOK_OPERATION_FLAG_NONE, &uid, nullptr,
                                               error.out());
                GCharPtr owned(uid);
                EdsConnection::check(error, "Could not add the contact.");
                change.contact->with([&](ContactRecord& r) { r.containerIdentifier = container; });
                break;
            }
            case Kind::updateContact: {
                auto record = change.contact->snapshot();
                auto client = clientFor(containerOf(record.containerIdentifier));
                auto contact = fetch(client.get(), record.identifier);
                if (!contact) throw PimError("The contact was not found in the store.");
                writeRecord(contact.get(), record);
                e_book_client_modify_contact_sync(client.get(), contact.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not update the contact.");
                break;
            }
            case Kind::deleteContact: {
                auto record = change.contact->snapshot();
                e_book_client_remove_contact_by_uid_sync(clientFor(containerOf(record.containerIdentifier)).get(),
                                                         record.identifier.c_str(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not delete the contact.");
                break;
            }
            case Kind::addGroup: {
                const std::string container = change.containerIdentifier.value_or(defaultContainerIdentifier());
                auto group = change.group->snapshot();
                auto list = adoptRef(e_contact_new());
                e_contact_set(list.get(), E_CONTACT_UID, group.identifier.c_str());
                e_contact_set(list.get(), E_CONTACT_IS_LIST, GINT_TO_POINTER(TRUE));
                e_contact_set(list.get(), E_CONTACT_LIST_SHOW_ADDRESSES, GINT_TO_POINTER(FALSE));
                e_contact_set(list.get(), E_CONTACT_FULL_NAME, group.name.c_str());
                e_contact_set(list.get(), E_CONTACT_FILE_AS, group.name.c_str());
                e_book_client_add_contact_sync(clientFor(container).get(), list.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr,
                                               error.out());
                EdsConnection::check(error, "Could not add the group.");
                change.group->with([&](GroupRecord& g) { g.containerIdentifier = container; });
                break;
            }
            case Kind::updateGroup:
            case Kind::addMember:
            case Kind::removeMember: {
                auto group = change.group->snapshot();
                auto client = clientFor(containerOf(group.containerIdentifier));
                auto list = fetch(client.get(), group.identifier);
                if (!list) throw PimError("The group was not found in the store.");
                if (change.kind == Kind::updateGroup) {
                    e_contact_set(list.get(), E_CONTACT_FULL_NAME, group.name.c_str());
                    e_contact_set(list.get(), E_CONTACT_FILE_AS, group.name.c_str());
                } else {
                    auto member = change.contact->snapshot();
                    // Membership is the list's own attribute naming the member's uid.
                    std::vector<EVCardAttribute*> drop;
                    for (GList* l = e_vcard_get_attributes(E_VCARD(list.get())); l; l = l->next) {
                        auto* attr = static_cast<EVCardAttribute*>(l->data);
                        if (firstParam(attr, kMemberParameter) == member.identifier) drop.push_back(attr);
                    }
                    for (auto* attr : drop) e_vcard_remove_attribute(E_VCARD(list.get()), attr);
                    if (change.kind == Kind::addMember) {
                        EVCardAttribute* attr = e_vcard_attribute_new(nullptr, EVC_EMAIL);
                        e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new(kMemberParameter),
                                                               member.identifier.c_str());
                        const std::string address = member.emailAddresses.empty() ? "" : member.emailAddresses.front().value;
                        std::string full = member.givenName + (member.familyName.empty() ? "" : " " + member.familyName);
                        // Evolution shows this name as it is and reads no caret form: it gets
                        // the name on one line, so no line break of it ends the card's line.
                        std::replace_if(full.begin(), full.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
                        e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new("X-EVOLUTION-DEST-NAME"), full.c_str());
                        e_vcard_attribute_add_value(attr, address.c_str());
                        e_vcard_append_attribute(E_VCARD(list.get()), attr);
                    }
                }
                e_book_client_modify_contact_sync(client.get(), list.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not update the group.");
                break;
            }
            case Kind::deleteGroup: {
                auto group = change.group->snapshot();
                e_book_client_remove_contact_by_uid_sync(clientFor(containerOf(group.containerIdentifier)).get(),
                                                         group.identifier.c_str(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not delete the group.");
                break;
            }
            }
            return 0;
        });
    }

    std::string storedVCard(const std::string& container, const std::string& identifier) override {
        return EdsConnection::shared().withReconnect([&] {
            auto contact = fetch(clientFor(container).get(), identifier);
            if (!contact) return std::string();
            GCharPtr text(e_vcard_to_string(E_VCARD(contact.get()), EVC_FORMAT_VCARD_30));
            return std::string(text ? text.get() : "");
        });
    }

private:
    std::string containerOf(const std::string& identifier) { return identifier.empty() ? defaultContainerIdentifier() : identifier; }

    using Cards = std::shared_ptr<std::vector<GRef<EContact>>>;

    // The cards of a container's contacts and lists; with a prefix, those whose name starts with it.
    Cards fetchCards(const std::string& container, const std::optional<std::string>& namePrefix) {
        return EdsConnection::shared().withReconnect([&] {
            auto client = clientFor(container);
            std::string sexp = "(contains \"x-evolution-any-field\" \"\")";  // every contact
            if (namePrefix) {
                EBookQuery* query = e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_BEGINS_WITH, namePrefix->c_str());
                GCharPtr text(e_book_query_to_string(query));
                e_book_query_unref(query);
                sexp = text.get();
            }
            GSList* rawFound = nullptr;
            GErrorHolder error;
            e_book_client_get_contacts_sync(client.get(), sexp.c_str(), &rawFound, nullptr, error.out());
            GSListPtr<g_object_unref> found(rawFound);
            EdsConnection::check(error, "Could not read the contacts.");
            auto cards = std::make_shared<std::vector<GRef<EContact>>>();
            for (GSList* l = found.get(); l; l = l->next) cards->push_back(GRef<EContact>(E_CONTACT(l->data)));
            return cards;
        });
    }

    // Once the records hold copies of all they need, the cards are freed beside the
    // caller instead of before it gets them.
    static void freeBeside(Cards cards) {
        cardReadingQueue().addOperation([cards = std::move(cards)] { cards->clear(); });
    }

    GRef<EBookClient> clientFor(const std::string& container) {
        auto& eds = EdsConnection::shared();
        auto source = eds.source(container, unavailable());
        if (!source || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK))
            throw PimError("The contacts container could not be found.");
        return eds.bookClient(source.get());
    }

    static GRef<EContact> fetch(EBookClient* client, const std::string& uid) {
        EContact* contact = nullptr;
        GErrorHolder error;
        if (!e_book_client_get_contact_sync(client, uid.c_str(), &contact, nullptr, error.out())) {
            // A missing contact is no contact; a service that went away is an error.
            if (EdsConnection::isDisconnection(error.get())) EdsConnection::check(error, "Could not read the contact.");
            return {};
        }
        return adoptRef(contact);
    }
};

}  // namespace

ContactRecord ContactRecord::makeNew() {
    ContactRecord r;
    r.availableKeys = ContactKeys::all();
    GCharPtr uid(g_uuid_string_random());
    r.identifier = uid.get();
    return r;
}

namespace {
std::mutex& installedStoreMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<ContactStore>& installedStore() {
    static std::shared_ptr<ContactStore> store;
    return store;
}
}  // namespace

std::shared_ptr<ContactStore> sharedContactStore() {
    static std::shared_ptr<ContactStore> store = std::make_shared<EdsContactStore>();
    std::lock_guard lock(installedStoreMutex());
    return installedStore() ? installedStore() : store;
}

void setSharedContactStore(std::shared_ptr<ContactStore> store) {
    std::lock_guard lock(installedStoreMutex());
    installedStore() = std::move(store);
}

}  // namespace velmora
