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

private:
    explicit ContactKeys(uint32_t bits) : bits_(bits) {}
    static uint32_t bit(ContactKey key) { return uint32_t(1) << unsigned(key); }
    uint32_t bits_ = 0;
};

struct ContactRecord {
    std::string identifier;
    ContactKeys availableKeys;
    std::string namePrefix, givenName, middleName, familyName, nickname;
    std::string organizationName, departmentName, jobTitle, note;
    std::optional<DateComponents> birthday;
    std::optional<std::string> imageData;  // bytes
    std::vector<LabeledString> emailAddresses, phoneNumbers, urlAddresses;
    std::vector<PostalAddress> postalAddresses;
    std::vector<SocialProfile> socialProfiles;
    std::vector<ContactDate> dates;
    std::string containerIdentifier;  // where it is stored; empty until added

    static ContactRecord makeNew();  // every key available, a fresh identifier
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
// read it on the worker, so every access takes the lock.
template <typename Record>
class SharedRecord {
public:
    explicit SharedRecord(Record record) : record_(std::move(record)) {}
    Record snapshot() const {
        std::lock_guard lock(mutex_);
        return record_;
    }
    template <typename F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        return f(record_);
    }

private:
    mutable std::mutex mutex_;
    Record record_;
};

using ContactItem = SharedRecord<ContactRecord>;
using GroupItem = SharedRecord<GroupRecord>;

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
    virtual std::string defaultContainerIdentifier() = 0;
    // Contacts of a container (not its groups); with a prefix, those whose name starts with it.
    virtual std::vector<ContactRecord> contacts(const std::string& containerIdentifier,
                                                const std::optional<std::string>& namePrefix = std::nullopt) = 0;
    virtual std::vector<GroupRecord> groups(const std::string& containerIdentifier) = 0;
    virtual std::vector<ContactRecord> contactsInGroup(const GroupRecord& group) = 0;
    // Executes one change; new contacts and groups get their container recorded.
    virtual void execute(const ContactChange& change) = 0;

    // The stored vCard (tests and tools look at what was written); empty when none.
    virtual std::string storedVCard(const std::string& containerIdentifier, const std::string& identifier) = 0;
};

std::shared_ptr<ContactStore> sharedContactStore();

}  // namespace velmora
