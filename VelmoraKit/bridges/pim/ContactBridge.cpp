/*
 * Lets scripts read, edit, fetch and save address-book contacts. Fetches run behind an access
 * check, gather records from the shared store and return an array whose plain texts are handed
 * over in one step, while the other properties go through their getters. Getters and setters work
 * on the ContactItem a bridge holds and first ask whether its record has the property's key:
 * without it a read gives no value and an assignment does nothing. Edits stay in the item until
 * add, update or remove queues a change and persistChanges executes the queue.
 */
#include "VelmoraKit/runtime/Bridge.h"
#include "ContactBridge.h"

#include "ContactBridgeError.h"
#include "ContactsContainerBridge.h"
#include "ContactsGroupBridge.h"

#include "LocalCalendar.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <glib.h>

#include <cstdio>

namespace velmora {

namespace {

JSCContext* current() { return js::currentContext(); }

// Matches the whole raw label exactly, including case. "_$!<Mobile>!$_" gives "mobile", while a
// label a user typed, such as "Gym", comes back unchanged.
std::string localizedLabel(const std::string& label) {
    static const std::pair<const char*, const char*> known[] = {
        {"_$!<Home>!$_", "home"},     {"_$!<Work>!$_", "work"},     {"_$!<Other>!$_", "other"},
        {"_$!<Mobile>!$_", "mobile"}, {"_$!<Main>!$_", "main"},     {"_$!<HomeFAX>!$_", "home fax"},
        {"_$!<Pager>!$_", "pager"},   {"_$!<HomePage>!$_", "homepage"},
    };
    for (const auto& [raw, text] : known)
        if (label == raw) return text;
    return label;
}

// A missing text becomes an empty NativeValue, so the caller can still store the key and the
// script finds it without a value.
NativeValue optionalNative(const std::optional<std::string>& text) { return text ? NativeValue(*text) : NativeValue(); }

// Builds the part that the entries of all labelled lists share. The "label" key is present even
// when there is no label; "localizedLabel" is added only for the lists that ask for it and is
// empty when the label is missing.
NativeDictionary labeled(const std::string& id, const std::optional<std::string>& label, bool withLocalized) {
    NativeDictionary entry;
    entry["identifier"] = NativeValue(id);
    entry["label"] = optionalNative(label);
    if (withLocalized) entry["localizedLabel"] = label ? NativeValue(localizedLabel(*label)) : NativeValue();
    return entry;
}

// A value of another type counts as absent. Callers that must tell the two cases apart have to
// check the type themselves, as setDates does for the identifier.
std::optional<std::string> stringAt(const NativeDictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end() || !it->second.is<std::string>()) return std::nullopt;
    return it->second.get<std::string>();
}

// The elements of an assigned list: every one an object, and for the lists of texts,
// an object of texts only; otherwise the assignment does nothing.
std::optional<std::vector<NativeDictionary>> elementsOf(const std::vector<NativeValue>& array, bool textsOnly) {
    std::vector<NativeDictionary> elements;
    for (const auto& element : array) {
        if (!element.is<NativeDictionary>()) return std::nullopt;
        const auto& d = element.get<NativeDictionary>();
        // The check covers every key of the element, also those no setter reads. One number under
        // an unrelated key therefore makes the whole list unusable, not just its element.
        if (textsOnly)
            for (const auto& [key, v] : d)
                if (!v.is<std::string>()) return std::nullopt;
        elements.push_back(d);
    }
    return elements;
}

std::string newIdentifier() {
    // The returned string is built from the GLib buffer before uid goes out of scope, so the
    // caller does not depend on that buffer.
    GCharPtr uid(g_uuid_string_random());
    return uid.get();
}

// Keeps the identifier of an existing value the element names; a new one otherwise.
template <typename Value>
std::string identifierFor(const NativeDictionary& element, const std::vector<Value>& current) {
    // An identifier the script made up is not adopted: if the element says "abc" and no current
    // value has that identifier, it gets a fresh UUID. Callers must pass the list as it was before
    // the assignment, or nothing can match.
    if (auto id = stringAt(element, "identifier"))
        for (const auto& v : current)
            if (v.identifier == *id) return v.identifier;
    return newIdentifier();
}

// The key set tells a value that was not obtained from one that is empty: an empty nickname with
// its key present reads as "", without the key it reads as null.
template <ContactKey Key>
bool available(const ContactRecord& r) {
    return r.availableKeys.contains(Key);
}

}  // namespace

std::shared_ptr<ContactBridge> ContactBridge::make() {
    return std::make_shared<ContactBridge>(std::make_shared<ContactItem>(ContactRecord::makeNew()));
}

void ContactBridge::willInstall(JSCContext* ctx) { dropPendingChangesOnceFor(ctx); }

// The key check and the read happen in one callback, so both look at the same state of the record.
template <std::string ContactRecord::*Field, ContactKey Key>
OwnedValue ContactBridge::text() const {
    return backingContact->withFetched(
        [&](const ContactRecord& r) { return available<Key>(r) ? js::string(current(), r.*Field) : js::null(current()); });
}

// Availability is checked before the argument is unwrapped, so an argument of the wrong type
// raises nothing when the property is unavailable. Unwrapping also comes before the record is
// opened for change, which leaves the record untouched if it raises.
template <std::string ContactRecord::*Field, ContactKey Key>
void ContactBridge::setText(OrRaiseLater<std::string> value) {
    if (!backingContact->withFetched([](const ContactRecord& r) { return available<Key>(r); })) return;
    std::string text = *std::move(value);
    backingContact->with([&](ContactRecord& r) { r.*Field = std::move(text); });
}

// Serves both the script's availability properties and the guards at the start of most setters, so
// the two cannot disagree about a key.
template <ContactKey Key>
bool ContactBridge::isAvailable() const {
    return backingContact->withFetched([](const ContactRecord& r) { return available<Key>(r); });
}

// Null stands for three cases: the key is unavailable, the contact has no birthday, or the stored
// components name no day in the local calendar.
OwnedValue ContactBridge::birthday() const {
    auto r = backingContact->snapshot();
    if (!available<ContactKey::birthday>(r) || !r.birthday) return js::null(current());
    auto date = LocalCalendar::date(*r.birthday);
    return date ? js::newDate(current(), *date) : js::null(current());
}

void ContactBridge::setBirthday(OrRaiseLater<Date> value) {
    if (!isAvailable<ContactKey::birthday>()) return;
    // A date that names no day (an invalid Date, or one past the years a calendar holds)
    // is refused, as in `dates`, rather than stored as another day.
    const auto components = LocalCalendar::components(*value, false);
    // Converting the components back to a date is the validity test. It has to come before the
    // write below, so that a refused date leaves the old birthday in place.
    if (!LocalCalendar::date(components)) throw ContactBridgeError::invalidDate();
    backingContact->with([&](ContactRecord& r) { r.birthday = components; });
}

// Works on a snapshot, so the image is decoded without holding on to the live record. Bytes that
// cannot be decoded read as null, the same as no image.
OwnedValue ContactBridge::image() const {
    auto r = backingContact->snapshot();
    if (!available<ContactKey::imageData>(r) || !r.imageData) return js::null(current());
    auto image = platform::PlatformImage::fromData(std::vector<uint8_t>(r.imageData->begin(), r.imageData->end()));
    if (!image) return js::null(current());
    return toJS<std::shared_ptr<ImageBridge>>(current(), ImageBridge::make(*image));
}

void ContactBridge::setImage(OrRaiseLater<std::optional<std::shared_ptr<ImageBridge>>> value) {
    if (!isAvailable<ContactKey::imageData>()) return;
    const std::optional<std::shared_ptr<ImageBridge>>& image = *value;
    // Null from the script removes the picture. Each path that changes imageData in this setter
    // also clears imageIsLink; keep the two together, since the flag would otherwise describe data
    // that is gone.
    if (!image) {
        backingContact->with([](ContactRecord& r) {
            r.imageData.reset();
            r.imageIsLink = false;
        });
        return;
    }
    // The image is stored as PNG whatever format it came from, and it is encoded before the record
    // is opened for change.
    auto png = (*image)->backingImage().pngData();
    backingContact->with([&](ContactRecord& r) {
        // If the encoding gives nothing, the contact ends up without an image instead of keeping
        // the previous one.
        if (png) r.imageData = std::string(png->begin(), png->end());
        else r.imageData.reset();
        r.imageIsLink = false;
    });
}

namespace {

// The run context decides whether notes may be read; when it refuses, the script
// hears why and sees no note.
bool noteAllowed() {
    // There are three outcomes. Without hooks for the current call the answer is a quiet false, so
    // a read gives null and an assignment does nothing. A refusal throws, and it relies on the
    // allowance carrying a message. Only an explicit allowance returns true.
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return false;
    auto allowance = hooks->featureAllowanceForContactNotes();
    if (!allowance.isAllowed()) throw ContactBridgeError::featureDisallowed(*allowance.disallowedMessage);
    return true;
}

}  // namespace

OwnedValue ContactBridge::note() const {
    // Permission is asked before availability, so a refusal throws even for a contact whose note
    // key is missing.
    if (!noteAllowed() || !isAvailable<ContactKey::note>()) return js::null(current());
    return js::string(current(), backingContact->snapshot().note);
}

void ContactBridge::setNote(OrRaiseLater<std::optional<std::string>> value) {
    if (!noteAllowed() || !isAvailable<ContactKey::note>()) return;
    // Null is stored as an empty text, so a note set to null reads back as "" and not as null.
    std::string text = (*std::move(value)).value_or("");
    backingContact->with([&](ContactRecord& r) { r.note = std::move(text); });
}

// Generates the getter of one labelled list. An unavailable key gives no value, while an available
// but empty list gives an empty array. The fill argument runs once per element with v and entry in
// scope. Its commas must stay inside parentheses, because the preprocessor would otherwise split
// it into further arguments; that is why the address and profile fills are wrapped in an extra
// pair.
#define VELMORA_LABELED_LIST_READ(member, key, withLocalized, fill)                 \
    std::optional<NativeArray> ContactBridge::member() const {                      \
        auto r = backingContact->snapshot();                                        \
        if (!available<ContactKey::key>(r)) return std::nullopt;                    \
        NativeArray list;                                                           \
        for (const auto& v : r.member) {                                            \
            NativeDictionary entry = labeled(v.identifier, v.label, withLocalized); \
            fill;                                                                   \
            list.push_back(NativeValue(std::move(entry)));                          \
        }                                                                           \
        return list;                                                                \
    }

// URL addresses and dates pass false and so carry no "localizedLabel". A stored date whose
// components name no day keeps its entry, with an empty "value", so the script still sees its
// identifier and label.
VELMORA_LABELED_LIST_READ(emailAddresses, emailAddresses, true, entry["value"] = NativeValue(v.value))
VELMORA_LABELED_LIST_READ(phoneNumbers, phoneNumbers, true, entry["value"] = NativeValue(v.value))
VELMORA_LABELED_LIST_READ(urlAddresses, urlAddresses, false, entry["value"] = NativeValue(v.value))
VELMORA_LABELED_LIST_READ(postalAddresses, postalAddresses, true,
                          (entry["street"] = NativeValue(v.street), entry["city"] = NativeValue(v.city),
                           entry["state"] = NativeValue(v.state), entry["postalCode"] = NativeValue(v.postalCode),
                           entry["country"] = NativeValue(v.country)))
VELMORA_LABELED_LIST_READ(socialProfiles, socialProfiles, true,
                          (entry["service"] = optionalNative(v.service), entry["username"] = optionalNative(v.username),
                           entry["url"] = optionalNative(v.url), entry["userIdentifier"] = optionalNative(v.userIdentifier)))
VELMORA_LABELED_LIST_READ(dates, dates, false, {
    auto date = LocalCalendar::date(v.value);
    entry["value"] = date ? NativeValue(*date) : NativeValue();
})
#undef VELMORA_LABELED_LIST_READ

namespace {

// Writes a list of labelled texts: elements without "value" are left out.
template <ContactKey Key>
void writeTexts(ContactItem& item, const ContactBridge::AssignedList& value, std::vector<LabeledString> ContactRecord::*list) {
    if (!item.with([](ContactRecord& r) { return available<Key>(r); })) return;
    // Unwrapping the argument can raise, so it comes after the availability check and before any
    // change to the record.
    auto elements = elementsOf(*value, true);
    if (!elements) return;
    item.with([&](ContactRecord& r) {
        // The new list is finished before it replaces the old one, because identifierFor searches
        // the old one. Suppose the record holds identifier "A" with value "x", and the script
        // assigns one element with identifier "A" and value "y" and a second with only the value
        // "z". The first keeps "A" and the second gets a new UUID. Only the identifier carries
        // over: a label the element leaves out is gone, and so are old entries that are not in the
        // assignment.
        std::vector<LabeledString> built;
        for (const auto& e : *elements) {
            auto text = stringAt(e, "value");
            if (!text) continue;
            built.push_back({identifierFor(e, r.*list), stringAt(e, "label"), *text});
        }
        r.*list = std::move(built);
    });
}

}  // namespace

// The key and the member pointer must name the same property. The compiler accepts any pairing,
// and a wrong one would guard one list while writing another.
void ContactBridge::setEmailAddresses(AssignedList v) { writeTexts<ContactKey::emailAddresses>(*backingContact, v, &ContactRecord::emailAddresses); }
void ContactBridge::setPhoneNumbers(AssignedList v) { writeTexts<ContactKey::phoneNumbers>(*backingContact, v, &ContactRecord::phoneNumbers); }
void ContactBridge::setUrlAddresses(AssignedList v) { writeTexts<ContactKey::urlAddresses>(*backingContact, v, &ContactRecord::urlAddresses); }

// Unlike the lists of texts, an address needs no particular key. Missing parts become empty texts,
// so even an element with no keys adds an address with a new identifier.
void ContactBridge::setPostalAddresses(AssignedList value) {
    if (!isAvailable<ContactKey::postalAddresses>()) return;
    auto elements = elementsOf(*value, true);
    if (!elements) return;
    backingContact->with([&](ContactRecord& r) {
        std::vector<PostalAddress> built;
        for (const auto& e : *elements)
            built.push_back({identifierFor(e, r.postalAddresses), stringAt(e, "label"), stringAt(e, "street").value_or(""),
                             stringAt(e, "city").value_or(""), stringAt(e, "state").value_or(""),
                             stringAt(e, "postalCode").value_or(""), stringAt(e, "country").value_or("")});
        r.postalAddresses = std::move(built);
    });
}

// Missing parts stay unset here instead of turning into empty texts, so the getter returns them as
// empty values and a script can tell "no username" from "".
void ContactBridge::setSocialProfiles(AssignedList value) {
    if (!isAvailable<ContactKey::socialProfiles>()) return;
    auto elements = elementsOf(*value, true);
    if (!elements) return;
    backingContact->with([&](ContactRecord& r) {
        std::vector<SocialProfile> built;
        for (const auto& e : *elements)
            built.push_back({identifierFor(e, r.socialProfiles), stringAt(e, "label"), stringAt(e, "service"),
                             stringAt(e, "username"), stringAt(e, "url"), stringAt(e, "userIdentifier")});
        r.socialProfiles = std::move(built);
    });
}

void ContactBridge::setDates(AssignedList value) {
    if (!isAvailable<ContactKey::dates>()) return;
    // The values are dates, so the check for texts only is off and the types are checked one by
    // one below.
    auto elements = elementsOf(*value, false);
    if (!elements) return;
    // The identifiers are matched against a copy, and the new list is built outside the record. An
    // element that throws halfway through therefore leaves all the contact's dates as they were.
    auto currentDates = backingContact->snapshot().dates;
    std::vector<ContactDate> built;
    for (const auto& e : *elements) {
        auto found = e.find("value");
        // An element without "value" is skipped, but one whose "value" is not a date, or names no
        // day, raises an error and stops the whole assignment.
        if (e.empty() || found == e.end()) continue;
        if (!found->second.is<Date>()) throw ContactBridgeError::invalidDate();
        auto components = LocalCalendar::components(found->second.get<Date>(), false);
        if (!LocalCalendar::date(components)) throw ContactBridgeError::invalidDate();
        auto id = e.find("identifier");
        // This must be checked here, since stringAt would treat an identifier of another type as
        // absent and the date would silently get a new one. A label of another type does simply
        // count as no label.
        if (id != e.end() && !id->second.is<std::string>()) throw ContactBridgeError::invalidIdentifier();
        built.push_back({identifierFor(e, currentDates), stringAt(e, "label"), components});
    }
    backingContact->with([&](ContactRecord& r) { r.dates = std::move(built); });
}

namespace {

// The first list is taken as it is: a fetch from one container moves none of its
// thousand records into a list of their own.
void append(std::vector<ContactRecord>& records, std::vector<ContactRecord> found) {
    // The first branch also applies after containers or groups that returned nothing. Otherwise
    // the records are moved one by one behind those already there, which keeps the order of the
    // fetches.
    if (records.empty()) records = std::move(found);
    else records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace

// Fetches with as many keys as the store will grant. If it refuses the note key, the next attempt
// asks for all keys but that one, and the records come back without it. The callback may run
// several times, so it must do nothing that cannot be repeated. Exceptions other than
// ContactKeysRefused pass straight through.
std::vector<ContactRecord> ContactBridge::fetchContacts(const std::function<std::vector<ContactRecord>(ContactKeys)>& matching,
                                                        ContactKeys excluding) {
    for (;;) {
        try {
            return matching(ContactKeys::all().without(excluding));
        } catch (const ContactKeysRefused& refused) {
            // The excluded set only grows, and a round that adds nothing rethrows. As the number
            // of keys is finite, this is what guarantees that the loop ends.
            ContactKeys more = excluding;
            for (ContactKey key : refused.keyPaths()) more.insert(key);
            // Asked again for the same keys, the store would answer the same.
            if (more == excluding) throw;
            excluding = more;
        }
    }
}

Promise<FetchedContacts> ContactBridge::all(OrRaiseLater<std::vector<std::shared_ptr<ContactsContainerBridge>>> containers) {
    // A wrong argument rejects the promise after the access check.
    return performWithContactsAccess<FetchedContacts>([containers = std::move(containers)] {
        // Results are joined in the order of the containers given, and nothing removes duplicates:
        // a container passed twice is fetched and listed twice. An empty list of containers gives
        // an empty array.
        std::vector<ContactRecord> records;
        for (const auto& c : *containers) {
            // Scripts mostly look at names: the rest of each contact is read when first asked for.
            append(records, fetchContacts([&](ContactKeys keys) {
                       return sharedContactStore()->contacts(c->backingContainer.identifier, std::nullopt,
                                                             ContactReading::namesFirst, keys);
                   }));
        }
        return FetchedContacts::of(std::move(records));
    });
}

Promise<FetchedContacts> ContactBridge::inGroups(OrRaiseLater<std::vector<std::shared_ptr<ContactsGroupBridge>>> groups) {
    // A wrong argument rejects the promise after the access check.
    return performWithContactsAccess<FetchedContacts>([groups = std::move(groups)] {
        std::vector<ContactRecord> records;
        for (const auto& g : *groups) {
            // Taken once before the fetch, so that each retry in fetchContacts asks about the same
            // state of the group.
            const GroupRecord group = g->backingGroup->snapshot();
            append(records, fetchContacts([&](ContactKeys keys) { return sharedContactStore()->contactsInGroup(group, keys); }));
        }
        return FetchedContacts::of(std::move(records));
    });
}

// Only queues the change; the store is not written here. The queued entry refers to the contact's
// shared item, not to a copy made at this point. The container identifier is optional and is
// passed on as it is.
void ContactBridge::add(std::shared_ptr<ContactBridge> contact, std::optional<std::string> containerIdentifier) {
    PendingSaveRequest::add({ContactChange::Kind::addContact, contact->backingContact, nullptr, containerIdentifier});
}

// Setters alone never queue anything, so an edited contact needs this call before persistChanges
// can take it into account.
void ContactBridge::update(std::shared_ptr<ContactBridge> contact) {
    PendingSaveRequest::add({ContactChange::Kind::updateContact, contact->backingContact, nullptr, std::nullopt});
}

void ContactBridge::remove(std::shared_ptr<ContactBridge> contact) {
    PendingSaveRequest::add({ContactChange::Kind::deleteContact, contact->backingContact, nullptr, std::nullopt});
}

// The promise handed to the access check is the one the script receives. The queue is executed
// inside the callback, so changes queued until then are part of the same save.
Promise<void> ContactBridge::persistChanges() {
    Promise<void> promise;
    performWithAccess<void>(AccessEntity::contacts, ContactBridgeError::unauthorized().description(), promise,
                            [] { PendingSaveRequest::execute(); });
    return promise;
}

namespace {

// The text properties whose values go to the script with a fetched contact. Only the
// setters of the same properties change them (a save records nothing but the
// container), so the values a script holds stay what the getters would answer.
struct HandedOverText {
    const char* name;
    std::string ContactRecord::*field;
    // Decides whether the row holds the text or null, and so must be the key that the property's
    // getter checks.
    ContactKey key;
};
// Each name must match the property name in declare, with the same field and key, or a remembered
// value would differ from what the getter answers. The note does not belong here: its getter asks
// the run context on each read, and a remembered value would bypass that.
constexpr HandedOverText kHandedOverTexts[] = {
    {"namePrefix", &ContactRecord::namePrefix, ContactKey::namePrefix},
    {"givenName", &ContactRecord::givenName, ContactKey::givenName},
    {"middleName", &ContactRecord::middleName, ContactKey::middleName},
    {"familyName", &ContactRecord::familyName, ContactKey::familyName},
    {"nickname", &ContactRecord::nickname, ContactKey::nickname},
    {"organizationName", &ContactRecord::organizationName, ContactKey::organizationName},
    {"departmentName", &ContactRecord::departmentName, ContactKey::departmentName},
    {"jobTitle", &ContactRecord::jobTitle, ContactKey::jobTitle},
};

// Appends the JSON row of one contact's texts, in the order of kHandedOverTexts, or
// "null" for a contact whose texts stay with the getters.
void appendTextRow(std::string& rows, const ContactRecord& r) {
    // Marks where this row begins, both for the comma test and for undoing the row. A comma is due
    // once anything follows the opening bracket. A contact with only the given name "Ana" and all
    // keys available gives ["","Ana","","","","","",""]; without the nickname key, the fifth entry
    // is null.
    const size_t start = rows.size();
    rows += '[';
    for (const auto& text : kHandedOverTexts) {
        if (rows.size() > start + 1) rows += ',';
        if (!r.availableKeys.contains(text.key)) {
            rows += "null";
        } else if (!js::appendJSONString(rows, r.*(text.field))) {
            // A text that cannot be written as JSON drops the whole row, including the entries
            // already appended. The bare null keeps the contact's place, so the rows after it
            // still line up with their contacts.
            rows.resize(start);
            rows += "null";
            return;
        }
    }
    rows += ']';
}

}  // namespace

// Builds the contacts and their rows side by side, so that row i always belongs to contact i. No
// records give the rows text "[]".
FetchedContacts FetchedContacts::of(std::vector<ContactRecord> records) {
    // Nothing else holds these records yet, so their rows say what the getters would.
    FetchedContacts fetched;
    fetched.contacts.reserve(records.size());
    // 64 bytes per contact is only an estimate to save reallocations; longer rows make the string
    // grow as usual.
    fetched.rows.reserve(records.size() * 64);
    fetched.rows += '[';
    for (auto& r : records) {
        if (fetched.rows.size() > 1) fetched.rows += ',';
        // The row must be written before the next statement, which moves the record's texts into
        // the new item.
        appendTextRow(fetched.rows, r);
        fetched.contacts.push_back(std::make_shared<ContactBridge>(std::make_shared<ContactItem>(std::move(r))));
    }
    fetched.rows += ']';
    return fetched;
}

OwnedValue ToJS<FetchedContacts>::convert(JSCContext* ctx, const FetchedContacts& fetched) {
    // One array made from all objects at once, and one hand-over of all their names,
    // instead of a call into the engine per element and per read.
    const auto& contacts = fetched.contacts;
    // Owns the references to the script objects. The pointer array below has no free function and
    // only borrows them, so this vector must live until the script array has been made.
    std::vector<OwnedValue> objects;
    objects.reserve(contacts.size());
    std::unique_ptr<GPtrArray, decltype(&g_ptr_array_unref)> elements(g_ptr_array_sized_new(guint(contacts.size())),
                                                                      &g_ptr_array_unref);
    for (const auto& contact : contacts) {
        objects.push_back(toJS<std::shared_ptr<ContactBridge>>(ctx, contact));
        g_ptr_array_add(elements.get(), objects.back().get());
    }
    const std::string& rows = fetched.rows;
    // WebKitGTK returns a new reference here, which adopt takes over without adding another.
    OwnedValue array = js::adopt(jsc_value_new_array_from_garray(ctx, elements.get()));
    // Lists the property names once, as in ["namePrefix","givenName", and so on]. The position in
    // this list is what gives each entry of a row its meaning, so both must come from the same
    // table in the same order.
    std::string names = "[";
    for (const auto& text : kHandedOverTexts) {
        if (names.size() > 1) names += ',';
        js::appendJSONString(names, text.name);
    }
    names += ']';
    // Rows match array elements by position, so this call needs the array exactly as built above,
    // before any script can reorder it.
    rememberPropertyValues(ctx, array.get(), names, rows);
    return array;
}

void ContactBridge::declare(ClassBuilder<ContactBridge>& c) {
    using C = ContactBridge;
    using R = ContactRecord;
    using K = ContactKey;
    // The quoted names are what scripts use, so changing one breaks existing scripts. Properties
    // given only a getter, such as the identifier and the availability flags, have no setter. The
    // text properties are instances of one template pair, and the field and key must agree between
    // getter and setter. The method remove is exposed as "delete", which C++ reserves as a
    // keyword.
    c.constructor<&C::make>()
        .property<&C::identifier>("identifier")
        .property<&C::text<&R::namePrefix, K::namePrefix>, &C::setText<&R::namePrefix, K::namePrefix>>("namePrefix")
        .property<&C::text<&R::givenName, K::givenName>, &C::setText<&R::givenName, K::givenName>>("givenName")
        .property<&C::text<&R::middleName, K::middleName>, &C::setText<&R::middleName, K::middleName>>("middleName")
        .property<&C::text<&R::familyName, K::familyName>, &C::setText<&R::familyName, K::familyName>>("familyName")
        .property<&C::text<&R::nickname, K::nickname>, &C::setText<&R::nickname, K::nickname>>("nickname")
        .property<&C::birthday, &C::setBirthday>("birthday")
        .property<&C::image, &C::setImage>("image")
        .property<&C::emailAddresses, &C::setEmailAddresses>("emailAddresses")
        .property<&C::phoneNumbers, &C::setPhoneNumbers>("phoneNumbers")
        .property<&C::postalAddresses, &C::setPostalAddresses>("postalAddresses")
        .property<&C::socialProfiles, &C::setSocialProfiles>("socialProfiles")
        .property<&C::note, &C::setNote>("note")
        .property<&C::urlAddresses, &C::setUrlAddresses>("urlAddresses")
        .property<&C::dates, &C::setDates>("dates")
        .property<&C::text<&R::organizationName, K::organizationName>, &C::setText<&R::organizationName, K::organizationName>>(
            "organizationName")
        .property<&C::text<&R::departmentName, K::departmentName>, &C::setText<&R::departmentName, K::departmentName>>(
            "departmentName")
        .property<&C::text<&R::jobTitle, K::jobTitle>, &C::setText<&R::jobTitle, K::jobTitle>>("jobTitle")
        .property<&C::isAvailable<K::namePrefix>>("isNamePrefixAvailable")
        .property<&C::isAvailable<K::givenName>>("isGiveNameAvailable")
        .property<&C::isAvailable<K::middleName>>("isMiddleNameAvailable")
        .property<&C::isAvailable<K::familyName>>("isFamilyNameAvailable")
        .property<&C::isAvailable<K::nickname>>("isNicknameAvailable")
        .property<&C::isAvailable<K::birthday>>("isBirthdayAvailable")
        .property<&C::isAvailable<K::imageData>>("isImageAvailable")
        .property<&C::isAvailable<K::emailAddresses>>("isEmailAddressesAvailable")
        .property<&C::isAvailable<K::phoneNumbers>>("isPhoneNumbersAvailable")
        .property<&C::isAvailable<K::postalAddresses>>("isPostalAddressesAvailable")
        .property<&C::isAvailable<K::socialProfiles>>("isSocialProfilesAvailable")
        .property<&C::isAvailable<K::note>>("isNoteAvailable")
        .property<&C::isAvailable<K::urlAddresses>>("isURLAddressesAvailable")
        .property<&C::isAvailable<K::dates>>("isDatesAvailable")
        .property<&C::isAvailable<K::organizationName>>("isOrganizationNameAvailable")
        .property<&C::isAvailable<K::departmentName>>("isDepartmentNameAvailable")
        .property<&C::isAvailable<K::jobTitle>>("isJobTitleAvailable")
        .staticMethod<&C::all>("all", {"containers"})
        .staticMethod<&C::inGroups>("inGroups", {"groups"})
        .staticMethod<&C::add>("add", {"contact", "containerIdentifier"})
        .staticMethod<&C::update>("update", {"contact"})
        .staticMethod<&C::remove>("delete", {"contact"})
        .staticMethod<&C::persistChanges>("persistChanges");
}

VELMORA_INSTALL_BRIDGE(ContactBridge)

}  // namespace velmora
