/*
 * Wraps a shared GroupItem for scripts. The getters and setName work on that item at once, all
 * returns a promise, and the remaining operations queue changes that carry the same item.
 */
#pragma once
// The script's ContactsGroup: a contact list of an address book.

#include "ContactStore.h"
#include "PendingSaveRequest.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

namespace velmora {

class ContactBridge;
class ContactsContainerBridge;

class ContactsGroupBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ContactsGroupBridge)
public:
    explicit ContactsGroupBridge(std::shared_ptr<GroupItem> group) : backingGroup(std::move(group)) {}
    // The pointer is const, the record behind it is not: setName edits it in place, and queued
    // changes holding the item see the edit.
    const std::shared_ptr<GroupItem> backingGroup;

    static std::shared_ptr<ContactsGroupBridge> make();
    static void willInstall(JSCContext* ctx) { dropPendingChangesOnceFor(ctx); }
    std::string identifier() const;
    std::string name() const;
    void setName(std::string name);
    void addMember(std::shared_ptr<ContactBridge> contact);
    void removeMember(std::shared_ptr<ContactBridge> contact);
    static Promise<std::vector<std::shared_ptr<ContactsGroupBridge>>> all(OrRaiseLater<std::vector<std::shared_ptr<ContactsContainerBridge>>> containers);
    static void add(std::shared_ptr<ContactsGroupBridge> group, std::optional<std::string> containerIdentifier);
    static void update(std::shared_ptr<ContactsGroupBridge> group);
    static void remove(std::shared_ptr<ContactsGroupBridge> group);

    static void declare(ClassBuilder<ContactsGroupBridge>& c);
};

}  // namespace velmora
