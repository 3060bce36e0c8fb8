#pragma once
// The script's Contact, ContactsContainer and ContactsGroup, and what they share:
// the contacts worker, the access road and the one pending save request.

#include "ContactStore.h"
#include "PimAccess.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

#include <deque>

namespace velmora {

class ImageBridge;

class ContactBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static ContactBridgeError featureDisallowed(const std::string& message) { return ContactBridgeError(message); }
    static ContactBridgeError unauthorized() {
        return ContactBridgeError("Access to contacts is not granted. Grant access from the system Settings.");
    }
    static ContactBridgeError invalidIdentifier() { return ContactBridgeError("The identifier is not valid. Identifier must be a string."); }
    static ContactBridgeError invalidDate() {
        return ContactBridgeError("The date is not valid. Make sure that you're passing a date object.");
    }
};

// The changes queued for the next Contact.persistChanges(), in call order. Queued on
// the main thread, executed on the contacts worker: guarded, and a save takes only
// the changes that were queued when it started, so changes queued meanwhile stay,
// in their order.
class PendingSaveRequest {
public:
    static void add(ContactChange change);
    static void drop();
    // Executes the queued changes on the calling (worker) thread. Executed changes
    // leave the request; on a failure the failed change and those after it stay.
    static void execute();
    static size_t count();
};

// Drops the pending request when the first contacts class installs in `ctx`.
void dropPendingChangesOnceFor(JSCContext* ctx);

template <typename T>
Promise<T> performWithContactsAccess(std::function<T()> work) {
    Promise<T> promise;
    performWithAccess<T>(AccessEntity::contacts, ContactBridgeError::unauthorized().description(), promise, std::move(work));
    return promise;
}

class ContactsContainerBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ContactsContainerBridge)
public:
    explicit ContactsContainerBridge(ContainerInfo container) : backingContainer(std::move(container)) {}
    const ContainerInfo backingContainer;

    static void willInstall(JSCContext* ctx) { dropPendingChangesOnceFor(ctx); }
    std::string identifier() const { return backingContainer.identifier; }
    std::string name() const { return backingContainer.name; }
    static Promise<std::shared_ptr<ContactsContainerBridge>> defaultContainer();
    static Promise<std::vector<std::shared_ptr<ContactsContainerBridge>>> all();
    static Promise<std::shared_ptr<ContactsContainerBridge>> withIdentifier(JSCValue* identifier);

    static void declare(ClassBuilder<ContactsContainerBridge>& c);
};

class ContactBridge;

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
    template <std::string ContactRecord::*Field, ContactKey Key>
    JSValueRef text() const;
    template <std::string ContactRecord::*Field, ContactKey Key>
    void setText(JSCValue* value);
    template <ContactKey Key>
    bool isAvailable() const;
    JSValueRef birthday() const;
    void setBirthday(JSCValue* value);
    JSValueRef image() const;
    void setImage(JSCValue* value);
    JSValueRef note() const;
    void setNote(JSCValue* value);
    std::optional<NativeArray> emailAddresses() const;
    void setEmailAddresses(JSCValue* value);
    std::optional<NativeArray> phoneNumbers() const;
    void setPhoneNumbers(JSCValue* value);
    std::optional<NativeArray> postalAddresses() const;
    void setPostalAddresses(JSCValue* value);
    std::optional<NativeArray> socialProfiles() const;
    void setSocialProfiles(JSCValue* value);
    std::optional<NativeArray> urlAddresses() const;
    void setUrlAddresses(JSCValue* value);
    std::optional<NativeArray> dates() const;
    void setDates(JSCValue* value);

    // The contacts `matching` gives for a set of keys, asked for every key but those
    // `excluding` names. Keys the store refuses are left out and the store asked again,
    // until it gives the contacts or refuses without naming a key not left out already.
    // Runs on the contacts worker.
    static std::vector<ContactRecord> fetchContacts(const std::function<std::vector<ContactRecord>(ContactKeys)>& matching,
                                                    ContactKeys excluding = {});

    static Promise<FetchedContacts> all(JSCValue* containers);
    static Promise<FetchedContacts> inGroups(JSCValue* groups);
    static void add(std::shared_ptr<ContactBridge> contact, std::optional<std::string> containerIdentifier);
    static void update(std::shared_ptr<ContactBridge> contact);
    static void remove(std::shared_ptr<ContactBridge> contact);
    static Promise<void> persistChanges();
};

template <>
struct ToJS<FetchedContacts> {
    static JSValueRef convert(JSCContext* ctx, const FetchedContacts& fetched);
};

// Scripts get an array of contacts.
template <>
struct declared::TypeName<FetchedContacts> {
    static std::string name() { return TypeName<std::vector<std::shared_ptr<ContactBridge>>>::name(); }
};

class ContactsGroupBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ContactsGroupBridge)
public:
    explicit ContactsGroupBridge(std::shared_ptr<GroupItem> group) : backingGroup(std::move(group)) {}
    const std::shared_ptr<GroupItem> backingGroup;

    static std::shared_ptr<ContactsGroupBridge> make();
    static void willInstall(JSCContext* ctx) { dropPendingChangesOnceFor(ctx); }
    std::string identifier() const;
    std::string name() const;
    void setName(std::string name);
    void addMember(std::shared_ptr<ContactBridge> contact);
    void removeMember(std::shared_ptr<ContactBridge> contact);
    static Promise<std::vector<std::shared_ptr<ContactsGroupBridge>>> all(JSCValue* containers);
    static void add(std::shared_ptr<ContactsGroupBridge> group, std::optional<std::string> containerIdentifier);
    static void update(std::shared_ptr<ContactsGroupBridge> group);
    static void remove(std::shared_ptr<ContactsGroupBridge> group);

    static void declare(ClassBuilder<ContactsGroupBridge>& c);
};

}  // namespace velmora
