/*
 * Lets scripts create, list and edit contact groups. Reading goes to the store through
 * performWithContactsAccess, while every change to the store is only queued with
 * PendingSaveRequest::add and does nothing to the address book by itself. Each bridge object
 * shares a GroupItem with the changes queued for it, so both see the same record.
 */
#include "VelmoraKit/runtime/Bridge.h"
#include "ContactsGroupBridge.h"

#include "ContactBridgeError.h"
#include "ContactBridge.h"
#include "ContactsContainerBridge.h"

namespace velmora {

// The new group exists only in memory, under a random UUID, until a script passes it to add. Its
// container starts empty too; the store fills it in once the group has been saved.
std::shared_ptr<ContactsGroupBridge> ContactsGroupBridge::make() {
    GCharPtr uid(g_uuid_string_random());
    return std::make_shared<ContactsGroupBridge>(std::make_shared<GroupItem>(GroupRecord{uid.get(), "", ""}));
}

std::string ContactsGroupBridge::identifier() const { return backingGroup->snapshot().identifier; }
std::string ContactsGroupBridge::name() const { return backingGroup->snapshot().name; }
void ContactsGroupBridge::setName(std::string name) {
    // Changes the shared record only. A group already in the store keeps its old name there until
    // update is queued and carried out.
    backingGroup->with([&](GroupRecord& g) { g.name = std::move(name); });
}

void ContactsGroupBridge::addMember(std::shared_ptr<ContactBridge> contact) {
    // No container is given: the store finds the book from the group's own record, not from the
    // contact's.
    PendingSaveRequest::add({ContactChange::Kind::addMember, contact->backingContact, backingGroup, std::nullopt});
}

void ContactsGroupBridge::removeMember(std::shared_ptr<ContactBridge> contact) {
    PendingSaveRequest::add({ContactChange::Kind::removeMember, contact->backingContact, backingGroup, std::nullopt});
}

Promise<std::vector<std::shared_ptr<ContactsGroupBridge>>> ContactsGroupBridge::all(
    OrRaiseLater<std::vector<std::shared_ptr<ContactsContainerBridge>>> containers) {
    using Groups = std::vector<std::shared_ptr<ContactsGroupBridge>>;
    // A wrong argument rejects the promise after the access check.
    return performWithContactsAccess<Groups>([containers = std::move(containers)] {
        Groups result;
        // Groups follow the order of the containers passed. A container listed twice yields its
        // groups twice, each with its own GroupItem, and one that cannot be read fails the whole
        // call.
        for (const auto& c : *containers)
            for (auto& g : sharedContactStore()->groups(c->backingContainer.identifier))
                result.push_back(std::make_shared<ContactsGroupBridge>(std::make_shared<GroupItem>(std::move(g))));
        return result;
    });
}

void ContactsGroupBridge::add(std::shared_ptr<ContactsGroupBridge> group, std::optional<std::string> containerIdentifier) {
    // Without a container identifier the store picks the default address book when it carries out
    // the change.
    PendingSaveRequest::add({ContactChange::Kind::addGroup, nullptr, group->backingGroup, containerIdentifier});
}

void ContactsGroupBridge::update(std::shared_ptr<ContactsGroupBridge> group) {
    // Of the group's record, the store writes only the name for this change; membership goes
    // through addMember and removeMember.
    PendingSaveRequest::add({ContactChange::Kind::updateGroup, nullptr, group->backingGroup, std::nullopt});
}

void ContactsGroupBridge::remove(std::shared_ptr<ContactsGroupBridge> group) {
    PendingSaveRequest::add({ContactChange::Kind::deleteGroup, nullptr, group->backingGroup, std::nullopt});
}

// identifier gets no setter, so scripts can only read it. remove is exported as "delete", a word
// C++ reserves.
void ContactsGroupBridge::declare(ClassBuilder<ContactsGroupBridge>& c) {
    c.constructor<&ContactsGroupBridge::make>()
        .property<&ContactsGroupBridge::identifier>("identifier")
        .property<&ContactsGroupBridge::name, &ContactsGroupBridge::setName>("name")
        .method<&ContactsGroupBridge::addMember>("addMember", {"contact"})
        .method<&ContactsGroupBridge::removeMember>("removeMember", {"contact"})
        .staticMethod<&ContactsGroupBridge::all>("all", {"containers"})
        .staticMethod<&ContactsGroupBridge::add>("add", {"group", "containerIdentifier"})
        .staticMethod<&ContactsGroupBridge::update>("update", {"group"})
        .staticMethod<&ContactsGroupBridge::remove>("delete", {"group"});
}

VELMORA_INSTALL_BRIDGE(ContactsGroupBridge)

}  // namespace velmora
