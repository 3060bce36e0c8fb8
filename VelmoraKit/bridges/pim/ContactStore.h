#pragma once
// The store of contacts: the address books of Evolution Data Server behind a small
// repository interface. Containers are address books, groups are contact lists.
// Every call is synchronous and thread-safe; the bridges call it from the contacts
// worker. Failures throw PimError with the text the script sees.

#include "PimTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

struct LabeledString {
    std::string identifier;
    std::optional<std::string> label;
    std::string value;
};

struct PostalAddress {
    std::string identifier;
    std::optional<std::string> label;
    std::string street, city, state, postalCode, country;
};

struct SocialProfile {
    std::string identifier;
    std::optional<std::string> label;
    std::optional<std::string> service, username, url, userIdentifier;
};

struct ContactDate {
    std::string identifier;
    std::optional<std::string> label;
    DateComponents value;
};

// The keys a contact may have available (the fetch leaves out what the store refuses).
enum class ContactKey {
    namePrefix, givenName, middleName, familyName, nickname, birthday, emailAddresses, phoneNumbers, postalAddresses,
    socialProfiles, imageData, note, urlAddresses, organizationName, departmentName, jobTitle, dates
};
inline constexpr int kContactKeyCount = 17;

// A set of keys as bits: every fetched contact carries one, so it costs no allocation.
class ContactKeys {
public:
    static ContactKeys all() { return ContactKeys((1u << kContactKeyCount) - 1); }
    ContactKeys() = default;
    bool contains(ContactKey key) const { return bits_ & bit(key); }
    void insert(ContactKey key) { bits_ |= bit(key); }
    void erase(ContactKey key) { bits_ &= ~bit(key); }
    // The keys of this set that are not in `other`.
    ContactKeys without(ContactKeys other) const { return ContactKeys(bits_ & ~other.bits_); }
    bool operator==(const ContactKeys&) const = default;

private:
    explicit ContactKeys(uint32_t bits) : bits_(bits) {}
    static uint32_t bit(ContactKey key) { return uint32_t(1) << unsigned(key); }
    uint32_t bits_ = 0;
};

// A fetch the store refused because of some of the keys it was asked for, which it
// names: asked again without them, it gives the contacts. A store that cannot say which
// keys it refuses throws another error.
class ContactKeysRefused : public PimError {
public:
    ContactKeysRefused(const std::string& message, std::vector<ContactKey> keyPaths)
        : PimError(message), keyPaths_(std::move(keyPaths)) {}
    const std::vector<ContactKey>& keyPaths() const { return keyPaths_; }

private:
    std::vector<ContactKey> keyPaths_;
};

struct ContactRecord;

// The fields of a fetched contact that are read when first needed, from a copy of its
// stored card taken at the fetch (so they read as fetched whatever the store did since).
class DeferredContactFields {
public:
    virtual ~DeferredContactFields() = default;
    // Sets the record's birthday, image, note and labelled values.
    virtual void fill(ContactRecord& record) const = 0;
};

struct ContactRecord {
    // A fetched record holds these from the start: identifier, available keys, the
    // texts from namePrefix to jobTitle and the container.
    std::string identifier;
    ContactKeys availableKeys;
    std::string namePrefix, givenName, middleName, familyName, nickname;
    std::string organizationName, departmentName, jobTitle, note;
    std::optional<DateComponents> birthday;
    std::optional<std::string> imageData;  // bytes
    // The stored photo is a link this record could not read (a remote address, a file
    // gone): a save keeps it unless the image was set since.
    bool imageIsLink = false;
    std::vector<LabeledString> emailAddresses, phoneNumbers, urlAddresses;
    std::vector<PostalAddress> postalAddresses;
    std::vector<SocialProfile> socialProfiles;
    std::vector<ContactDate> dates;
    std::string containerIdentifier;  // where it is stored; empty until added
    // What is still to be read into the other fields; null once they are.
    std::shared_ptr<const DeferredContactFields> deferred;

    static ContactRecord makeNew();  // every key available, a fresh identifier
    void readDeferred() {
        if (!deferred) return;
        auto fields = std::move(deferred);  // leaves it null: the fields are read once
        fields->fill(*this);
    }
};

struct ContainerInfo {
    std::string identifier;
    std::string name;
};

struct GroupRecord {
    std::string identifier;
    std::string name;
    std::string containerIdentifier;  // empty until added
};

// A contact or group shared by the script objects that wrap it and the queued
// changes that name it; the script changes it on the main thread while a save may
// read it on the worker, so every access takes the lock. Whoever sees the whole record
// sees it with its deferred fields read.
template <typename Record>
class SharedRecord {
public:
    explicit SharedRecord(Record record) : record_(std::move(record)) {}
    Record snapshot() const {
        std::lock_guard lock(mutex_);
        readAll();
        return record_;
    }
    template <typename F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        readAll();
        return f(record_);
    }
    // Only what a fetched record holds from the start, without reading the rest.
    template <typename F>
    auto withFetched(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(static_cast<const Record&>(record_));
    }

private:
    void readAll() const {
        if constexpr (requires(Record& r) { r.readDeferred(); }) record_.readDeferred();
    }
    mutable std::mutex mutex_;
    mutable Record record_;
};

using ContactItem = SharedRecord<ContactRecord>;
using GroupItem = SharedRecord<GroupRecord>;

// How much of each contact a fetch reads at once.
enum class ContactReading {
    whole,
    // What a fetched record holds from the start; the rest when first needed
    // (ContactRecord::readDeferred, or any access to a SharedRecord but withFetched).
    namesFirst,
};

// One queued change of a save request.
struct ContactChange {
    enum class Kind { addContact, updateContact, deleteContact, addGroup, updateGroup, deleteGroup, addMember, removeMember };
    Kind kind;
    std::shared_ptr<ContactItem> contact;
    std::shared_ptr<GroupItem> group;
    std::optional<std::string> containerIdentifier;
};

class ContactStore {
public:
    virtual ~ContactStore() = default;

    virtual void checkAvailable() = 0;
    virtual std::vector<ContainerInfo> containers() = 0;
    // The containers when the store can list them at once, without waiting for the
    // service (no connection to open, nobody else connecting): safe on the main thread.
    virtual std::optional<std::vector<ContainerInfo>> containersAtOnce() { return std::nullopt; }
    virtual std::string defaultContainerIdentifier() = 0;
    // Contacts of a container (not its groups); with a prefix, those whose name starts with it.
    // The records have `keys` available, the other keys not; a store that will not give
    // some of the keys throws ContactKeysRefused naming them.
    virtual std::vector<ContactRecord> contacts(const std::string& containerIdentifier,
                                                const std::optional<std::string>& namePrefix = std::nullopt,
                                                ContactReading reading = ContactReading::whole,
                                                ContactKeys keys = ContactKeys::all()) = 0;
    virtual std::vector<GroupRecord> groups(const std::string& containerIdentifier) = 0;
    // The members of a group, with `keys` available as for `contacts`.
    virtual std::vector<ContactRecord> contactsInGroup(const GroupRecord& group, ContactKeys keys = ContactKeys::all()) = 0;
    // Executes one change; new contacts and groups get their container recorded. An
    // update writes only the keys its contact has available: what a contact was
    // fetched without stays as stored.
    virtual void execute(const ContactChange& change) = 0;

    // The stored vCard (tests and tools look at what was written); empty when none.
    virtual std::string storedVCard(const std::string& containerIdentifier, const std::string& identifier) = 0;
};

// The one store of the process: Evolution Data Server's address books, unless another
// store was installed (tests install stores that refuse keys or wrap the real one).
std::shared_ptr<ContactStore> sharedContactStore();
// Installs `store` as the shared store; null puts Evolution Data Server's back.
void setSharedContactStore(std::shared_ptr<ContactStore> store);

}  // namespace velmora
