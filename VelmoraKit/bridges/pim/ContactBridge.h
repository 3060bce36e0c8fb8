#pragma once
// The script's Contact, and the contacts it hands out in bulk.

#include "ContactStore.h"
#include "PendingSaveRequest.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

namespace velmora {

class ContactBridge;
class ContactsContainerBridge;
class ContactsGroupBridge;
class ImageBridge;

// Contacts handed to a script in bulk (Contact.all, Contact.inGroups) carry their
// names with them: a script that filters many contacts by name reads them without a
// call into native code per read. The names are written out where the contacts were
// read (the worker), so the main thread only hands them over.
struct FetchedContacts {
    std::vector<std::shared_ptr<ContactBridge>> contacts;
    std::string rows;  // the JSON rows of their names

    static FetchedContacts of(std::vector<ContactRecord> records);
};

class ContactBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ContactBridge)
public:
    explicit ContactBridge(std::shared_ptr<ContactItem> contact) : backingContact(std::move(contact)) {}
    const std::shared_ptr<ContactItem> backingContact;

    static std::shared_ptr<ContactBridge> make();
    static void willInstall(JSCContext* ctx);
    static void declare(ClassBuilder<ContactBridge>& c);

    std::string identifier() const {
        return backingContact->withFetched([](const ContactRecord& r) { return r.identifier; });
    }
    // A field the contact was fetched without is not written, and a value of another
    // type raises no error then: each setter checks the field before the value.
    using AssignedList = OrRaiseLater<std::vector<NativeValue>>;

    template <std::string ContactRecord::*Field, ContactKey Key>
    OwnedValue text() const;
    template <std::string ContactRecord::*Field, ContactKey Key>
    void setText(OrRaiseLater<std::string> value);
    template <ContactKey Key>
    bool isAvailable() const;
    OwnedValue birthday() const;
    void setBirthday(OrRaiseLater<Date> value);
    OwnedValue image() const;
    void setImage(OrRaiseLater<std::optional<std::shared_ptr<ImageBridge>>> value);
    OwnedValue note() const;
    void setNote(OrRaiseLater<std::optional<std::string>> value);
    std::optional<NativeArray> emailAddresses() const;
    void setEmailAddresses(AssignedList value);
    std::optional<NativeArray> phoneNumbers() const;
    void setPhoneNumbers(AssignedList value);
    std::optional<NativeArray> postalAddresses() const;
    void setPostalAddresses(AssignedList value);
    std::optional<NativeArray> socialProfiles() const;
    void setSocialProfiles(AssignedList value);
    std::optional<NativeArray> urlAddresses() const;
    void setUrlAddresses(AssignedList value);
    std::optional<NativeArray> dates() const;
    void setDates(AssignedList value);

    // The contacts `matching` gives for a set of keys, asked for every key but those
    // `excluding` names. Keys the store refuses are left out and the store asked again,
    // until it gives the contacts or refuses without naming a key not left out already.
    // Runs on the contacts worker.
    static std::vector<ContactRecord> fetchContacts(const std::function<std::vector<ContactRecord>(ContactKeys)>& matching,
                                                    ContactKeys excluding = {});

    static Promise<FetchedContacts> all(OrRaiseLater<std::vector<std::shared_ptr<ContactsContainerBridge>>> containers);
    static Promise<FetchedContacts> inGroups(OrRaiseLater<std::vector<std::shared_ptr<ContactsGroupBridge>>> groups);
    static void add(std::shared_ptr<ContactBridge> contact, std::optional<std::string> containerIdentifier);
    static void update(std::shared_ptr<ContactBridge> contact);
    static void remove(std::shared_ptr<ContactBridge> contact);
    static Promise<void> persistChanges();
};

template <>
struct ToJS<FetchedContacts> {
    static OwnedValue convert(JSCContext* ctx, const FetchedContacts& fetched);
};

// Scripts get an array of contacts.
template <>
struct declared::TypeName<FetchedContacts> {
    static std::string name() { return TypeName<std::vector<std::shared_ptr<ContactBridge>>>::name(); }
};

}  // namespace velmora
