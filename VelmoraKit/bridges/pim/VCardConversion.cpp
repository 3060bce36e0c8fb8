// Contacts and groups to and from vCards. Reading walks each card once (CardAttributes);
// writing keeps every attribute a record does not model.

#include "VCardConversion.h"
#include "ContactCardHead.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace velmora::vcard {

namespace {

// Wraps the reference that e_contact_new and e_contact_new_from_vcard hand to their caller; T is
// deduced from the pointer.
template <typename T>
GRef<T> adoptRef(T* p) {
    return GRef<T>(p, adopt);
}

// writeRecord puts this on each labelled value it writes, so the next read finds the same
// identifier instead of deriving one.
constexpr const char* kIdParameter = "X-VELMORA-ID";
// Marks an EMAIL attribute as a list member. The record reader skips such attributes, writeRecord
// leaves them in place, and the member functions at the end go by this parameter.
constexpr const char* kMemberParameter = "X-EVOLUTION-DEST-CONTACT-UID";

// Labels with a vCard TYPE of their own.
struct KnownLabel {
    const char* label;
    const char* type;
};
// Used in both directions: labelOf turns the first matching TYPE into a label, whatever its case,
// and writeRecord turns an exactly equal label back into the TYPE. TYPE=cell thus reads as the
// Mobile label and is written as CELL. A label missing here gets an itemN group instead.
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
    // Works byte by byte, which leaves multi-byte UTF-8 intact because none of its bytes equals
    // one of the characters tested. A caret followed by a double quote becomes ^^^'.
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
    // Scans left to right and consumes each pair whole, so ^^n yields a caret and a plain n, not a
    // line break. A caret at the very end has no partner and stays. Line breaks come back as LF,
    // even where the text had CR LF.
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

// The counterpart of textParam: a field read through that one must be written through this one, or
// its carets, quotes and line breaks would not survive the round trip.
void addTextParam(EVCardAttribute* attr, const char* name, const std::string& text) {
    e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new(name), parameterText(text).c_str());
}

const char* rawValue(EVCardAttribute* attr, size_t index = 0) {
    // g_list_nth gives null past the end, so a missing component reads as empty text. The pointer
    // returned belongs to the attribute; value() makes a copy.
    GList* at = g_list_nth(e_vcard_attribute_get_values(attr), guint(index));
    return at && at->data ? static_cast<const char*>(at->data) : "";
}

std::string value(EVCardAttribute* attr, size_t index = 0) { return rawValue(attr, index); }

// A stable identifier for a value another client wrote (no X-VELMORA-ID).
// (The first value, as a structured value's has always been: the whole-value getter
// warns on those.)
std::string derivedIdentifier(EVCardAttribute* attr, size_t index) {
    // The index keeps two equal values apart: a second identical EMAIL hashes with |1 at the end
    // where the first has |0. The same card gives the same identifiers again, but they shift when
    // an earlier value of the list goes, until writeRecord stores them in the card.
    std::string key = std::string(e_vcard_attribute_get_name(attr)) + "|" + rawValue(attr) + "|" + std::to_string(index);
    GCharPtr sum(g_compute_checksum_for_string(G_CHECKSUM_SHA1, key.c_str(), -1));
    return std::string(sum.get()).substr(0, 16);
}

// Lets a social profile without a URL, which writeRecord stores as an empty value, read back as
// having none.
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
    // The first attribute of each name, or null if the card has none. These and the pointers below
    // belong to the card, so this object must not outlive it or be used after attributes are
    // removed.
    EVCardAttribute *uid = nullptr, *name = nullptr, *nickname = nullptr, *org = nullptr, *title = nullptr, *note = nullptr;
    // birthday and photo note mere presence, which spares the EContact getters when there is
    // nothing to decode. grouped notes whether a value of one of the lists sits in a group; when
    // none does, labelOf skips the search for group labels.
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
            // Claims the attribute for an empty slot. With the slot already filled it returns
            // false, so a second NICKNAME falls through the tests below and is ignored.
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
            // A label is paired with its value later, in labelOf, because it may stand before or
            // after the value in the card.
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

    // A group's X-ABLABEL goes before TYPE. Without one, the TYPE values are tried in order and
    // the first in the table wins: VOICE followed by WORK gives the Work label. No match means no
    // label.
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
        // Counts the values of this list alone, so adding a phone number does not change the
        // derived identifiers of e-mail addresses. It advances for values with a stored identifier
        // too, which keeps it a plain position.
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
    // Null for a URI that is not a local file one, so a photo on the web remains a link.
    GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
    if (!path) return std::nullopt;
    GStatBuf info;
    // Checked before the file is opened: a pipe could block the read, and a huge file would be
    // loaded whole.
    if (g_stat(path.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestPhoto) return std::nullopt;
    gchar* bytes = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.get(), &bytes, &length, nullptr)) return std::nullopt;
    // Takes over the buffer GLib allocated; the string below is a copy by length, since image
    // bytes may contain zeros.
    GCharPtr owned(bytes);
    return std::string(bytes, length);
}

ContactRecord recordOf(EContact* contact, const CardAttributes& card, const std::string& container) {
    ContactRecord r;
    r.availableKeys = ContactKeys::all();
    r.identifier = text(card.uid);
    // N holds family, given and additional names, prefixes and suffixes in this order, so
    // Lee;Ann;May;Dr; fills the record from indexes 0 to 3.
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
            // Tells a photo that is there but could not be read from no photo at all. writeRecord
            // leaves the stored photo alone when this is set; without it, saving the contact would
            // delete the link.
            r.imageIsLink = !r.imageData;
            e_contact_photo_free(photo);
        }
    using A = CardAttributes;
    card.each(A::email, [&](EVCardAttribute* a, std::string id, auto label) { r.emailAddresses.push_back({std::move(id), label, value(a)}); });
    card.each(A::tel, [&](EVCardAttribute* a, std::string id, auto label) { r.phoneNumbers.push_back({std::move(id), label, value(a)}); });
    card.each(A::url, [&](EVCardAttribute* a, std::string id, auto label) { r.urlAddresses.push_back({std::move(id), label, value(a)}); });
    // ADR starts with post office box and extended address, which the record does not hold; the
    // street is at index 2 and the country at 6.
    card.each(A::adr, [&](EVCardAttribute* a, std::string id, auto label) {
        r.postalAddresses.push_back({std::move(id), label, value(a, 2), value(a, 3), value(a, 4), value(a, 5), value(a, 6)});
    });
    card.each(A::social, [&](EVCardAttribute* a, std::string id, auto label) {
        r.socialProfiles.push_back({std::move(id), label, textParam(a, EVC_TYPE), textParam(a, "X-USER"), nonEmpty(value(a)),
                                    textParam(a, "X-USERID")});
    });
    card.each(A::date, [&](EVCardAttribute* a, std::string id, auto label) {
        int y = 0, m = 0, d = 0;
        // Needs all three numbers: 1990-04-05 matches, while 19900405 is read as a single number,
        // gives 1 and is left out of the record.
        if (std::sscanf(rawValue(a), "%d-%d-%d", &y, &m, &d) == 3) r.dates.push_back({std::move(id), label, DateComponents{y, m, d, {}, {}, {}}});
    });
    // No copy of the vCard: an update reads the stored one again, so what this record
    // does not model survives it, and a fetch does not pay for serialising.
    r.containerIdentifier = container;
    return r;
}

// The fields a names-first fetch leaves for later, read from the text of the card as
// it was fetched: the full reader, as for a whole fetch, on a card of its own.
class DeferredCardFields final : public DeferredContactFields {
public:
    explicit DeferredCardFields(GCharPtr card) : card_(std::move(card)) {}

    // Replaces just the fields readNamesFirst does not set. It parses the kept text afresh on each
    // call and changes nothing in this object.
    void fill(ContactRecord& r) const override {
        auto contact = adoptRef(e_contact_new_from_vcard(card_.get()));
        // The qualifier is needed: unqualified, the three-argument recordOf of the unnamed
        // namespace would hide the public one. The container is left empty because fill does not
        // copy it.
        ContactRecord whole = vcard::recordOf(contact.get(), std::string());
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

}  // namespace

ContactRecord recordOf(EContact* contact, const std::string& container) {
    // Does not test for a contact list, unlike readWhole. The temporary CardAttributes lives until
    // the call returns.
    return recordOf(contact, CardAttributes(E_VCARD(contact)), container);
}

CardReading readWhole(EContact* contact, const std::string& container, ContactRecord& r) {
    CardAttributes card(E_VCARD(contact));
    if (card.isList) return CardReading::list;
    r = recordOf(contact, card, container);
    return CardReading::read;
}

CardReading readNamesFirst(EContact* contact, const std::string& container, ContactRecord& r) {
    EVCard* card = E_VCARD(contact);
    // A parsed card gains nothing from the head reader: its attributes are already there for the
    // full one.
    if (e_vcard_is_parsed(card)) return CardReading::needsWholeCard;
    // The stored text itself while the card is unread; a card of another version is
    // read (and written anew) here, and then the full reader reads it at no extra cost.
    GCharPtr text(e_vcard_to_string(card, EVC_FORMAT_VCARD_30));
    if (!text || e_vcard_is_parsed(card)) return CardReading::needsWholeCard;
    auto head = ContactCardHead::read(text.get());
    if (!head) return CardReading::needsWholeCard;
    if (head->isList) return CardReading::list;
    // All keys are claimed although note, photo, birthday and the lists are not filled yet.
    // DeferredCardFields::fill has to run before such a record reaches writeRecord, which would
    // otherwise take the missing lists for empty ones and remove the stored values.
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
    return CardReading::read;
}

// Single fields come first, then the photo, then the labelled lists, which are removed and
// appended again. The removal has to be complete before group names are handed out, since a name
// is free only when nothing left in the card uses it.
void writeRecord(EContact* contact, const ContactRecord& r) {
    auto has = [&](ContactKey key) { return r.availableKeys.contains(key); };
    e_contact_set(contact, E_CONTACT_UID, r.identifier.c_str());
    // Name parts the record lacks keep the stored ones.
    std::unique_ptr<EContactName, decltype(&e_contact_name_free)> stored(
        static_cast<EContactName*>(e_contact_get(contact, E_CONTACT_NAME)), &e_contact_name_free);
    // Takes the record's part when its key was fetched, even if empty, and the stored part
    // otherwise. A record fetched with the given name alone can so change Ann to Anna without
    // losing the family name. A card without a name leaves stored null and gives empty parts.
    auto part = [&](ContactKey key, const std::string& mine, gchar* EContactName::*field) -> std::string {
        if (has(key)) return mine;
        return stored && stored.get()->*field ? stored.get()->*field : "";
    };
    const std::string prefix = part(ContactKey::namePrefix, r.namePrefix, &EContactName::prefixes);
    const std::string given = part(ContactKey::givenName, r.givenName, &EContactName::given);
    const std::string middle = part(ContactKey::middleName, r.middleName, &EContactName::additional);
    const std::string family = part(ContactKey::familyName, r.familyName, &EContactName::family);
    const std::string suffixes = stored && stored->suffixes ? stored->suffixes : "";
    // Borrows the characters of the strings above, which must stay alive until e_contact_set has
    // copied them. It must not go to e_contact_name_free.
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
    // The organization is needed below even when it was not fetched, as the fallback for the full
    // name.
    if (!has(ContactKey::organizationName)) {
        GCharPtr org(static_cast<gchar*>(e_contact_get(contact, E_CONTACT_ORG)));
        organization = org ? org.get() : "";
    }
    // Joins the parts that are not empty with single spaces: Ann, no middle name and Lee give Ann
    // Lee. A contact with none of the three goes by its organization. The prefix takes no part.
    std::string full;
    for (const std::string* p : {&given, &middle, &family})
        if (!p->empty()) full += (full.empty() ? "" : " ") + *p;
    if (full.empty()) full = organization;
    e_contact_set(contact, E_CONTACT_FULL_NAME, full.c_str());
    auto setText = [&](ContactKey key, EContactField field, const std::string& v) {
        // An empty text is passed as null, which clears the field. Without the key the stored text
        // stays.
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
    // Four cases: a photo not fetched stays as stored; bytes at hand are written inline, also when
    // they came from a linked file; a link that could not be read stays; with neither, the stored
    // photo is removed.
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
    // Attributes are collected first and removed after the walk, because removal frees list nodes
    // the loop still has to follow.
    std::vector<EVCardAttribute*> drop;
    std::set<std::string> droppedGroups;
    for (GList* l = e_vcard_get_attributes(card); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        const std::string attrName = upper(e_vcard_attribute_get_name(attr));
        // A contact list's members are EMAIL attributes too; dropping them would empty the list.
        const bool member = attrName == "EMAIL" && !paramValues(attr, kMemberParameter).empty();
        // Lists whose key was not fetched keep their attributes, as nothing below writes them
        // again.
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
    // Needs a second walk: the append step below puts a label in front of its value, so when the
    // first walk meets the label, its group is not yet known as dropped. Labels of other groups
    // stay.
    for (GList* l = e_vcard_get_attributes(card); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        const char* group = e_vcard_attribute_get_group(attr);
        if (group && droppedGroups.contains(group) && upper(e_vcard_attribute_get_name(attr)) == "X-ABLABEL") drop.push_back(attr);
    }
    for (auto* attr : drop) e_vcard_remove_attribute(card, attr);
    // Groups of what the card keeps (another program's labelled values): a new label
    // takes a group of its own, or the next save would drop their labels with ours.
    std::set<std::string> keptGroups;
    // Runs after the removal, so names used just by dropped values are free again. Upper case
    // makes Item1 and item1 count as the same.
    for (GList* l = e_vcard_get_attributes(card); l; l = l->next)
        if (const char* group = e_vcard_attribute_get_group(static_cast<EVCardAttribute*>(l->data))) keptGroups.insert(upper(group));

    int nextGroup = 1;
    // Returns the attribute with its parameters but without a value and not yet in the card: each
    // caller adds the value and then appends it, which hands it to the card. The group's label, if
    // needed, is appended here already.
    auto append = [&](const char* attrName, const std::string& id, const std::optional<std::string>& label) {
        std::string group;
        const char* type = nullptr;
        if (label) {
            for (const auto& known : kKnownLabels)
                if (*label == known.label) type = known.type;
            if (!type) {
                // Skips names in use: with item1 kept from another program, the first label
                // outside the table gets item2. nextGroup goes up at each try, so no two new
                // labels share a group.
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
            // Fills the two leading ADR components the record does not hold, so the street lands
            // at index 2, where recordOf looks for it.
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
            // Zero padding gives the year-month-day form recordOf scans: 5 April 1990 becomes
            // 1990-04-05, ten characters and the terminator in a buffer of 16. snprintf cuts
            // anything longer instead of overrunning.
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.value.year, d.value.month, d.value.day);
            e_vcard_attribute_add_value(attr, date);
            e_vcard_append_attribute(card, attr);
        }
}

bool isList(EContact* contact) { return GPOINTER_TO_INT(e_contact_get(contact, E_CONTACT_IS_LIST)) != 0; }

GroupRecord groupOf(EContact* list, const std::string& container) {
    // The file-as name wins; the full name serves lists that have none.
    return {text(list, E_CONTACT_UID), text(list, E_CONTACT_FILE_AS).empty() ? text(list, E_CONTACT_FULL_NAME) : text(list, E_CONTACT_FILE_AS),
            container};
}

GRef<EContact> newList(const GroupRecord& group) {
    auto list = adoptRef(e_contact_new());
    e_contact_set(list.get(), E_CONTACT_UID, group.identifier.c_str());
    // This flag is what isList and readWhole go by; without it the card would be read as a
    // contact.
    e_contact_set(list.get(), E_CONTACT_IS_LIST, GINT_TO_POINTER(TRUE));
    e_contact_set(list.get(), E_CONTACT_LIST_SHOW_ADDRESSES, GINT_TO_POINTER(FALSE));
    setListName(list.get(), group.name);
    return list;
}

void setListName(EContact* list, const std::string& name) {
    // Both are set because groupOf prefers the file-as name: changing the full name alone would
    // leave the old name showing.
    e_contact_set(list, E_CONTACT_FULL_NAME, name.c_str());
    e_contact_set(list, E_CONTACT_FILE_AS, name.c_str());
}

std::vector<std::string> membersOf(EContact* list) {
    std::vector<std::string> members;
    for (GList* l = e_vcard_get_attributes(E_VCARD(list)); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        if (upper(e_vcard_attribute_get_name(attr)) != "EMAIL") continue;
        // An EMAIL without the parameter is a bare address that names no contact, and is passed
        // over.
        if (auto uid = firstParam(attr, kMemberParameter)) members.push_back(*uid);
    }
    return members;
}

void addMember(EContact* list, const ContactRecord& member) {
    // Removing first keeps one entry per uid when a member is added again, and refreshes the
    // address and name stored with it.
    removeMember(list, member.identifier);
    EVCardAttribute* attr = e_vcard_attribute_new(nullptr, EVC_EMAIL);
    e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new(kMemberParameter), member.identifier.c_str());
    // A contact without an e-mail address still becomes a member, with an empty value, since
    // membership rests on the uid.
    const std::string address = member.emailAddresses.empty() ? "" : member.emailAddresses.front().value;
    std::string full = member.givenName + (member.familyName.empty() ? "" : " " + member.familyName);
    // Evolution shows this name as it is and reads no caret form: it gets the name on
    // one line, so no line break of it ends the card's line.
    std::replace_if(full.begin(), full.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    e_vcard_attribute_add_param_with_value(attr, e_vcard_attribute_param_new("X-EVOLUTION-DEST-NAME"), full.c_str());
    e_vcard_attribute_add_value(attr, address.c_str());
    e_vcard_append_attribute(E_VCARD(list), attr);
}

// Membership is the list's own attribute naming the member's uid.
void removeMember(EContact* list, const std::string& uid) {
    std::vector<EVCardAttribute*> drop;
    for (GList* l = e_vcard_get_attributes(E_VCARD(list)); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        // An absent parameter compares unequal to any uid, even an empty one, so plain addresses
        // stay.
        if (firstParam(attr, kMemberParameter) == uid) drop.push_back(attr);
    }
    for (auto* attr : drop) e_vcard_remove_attribute(E_VCARD(list), attr);
}

}  // namespace velmora::vcard
