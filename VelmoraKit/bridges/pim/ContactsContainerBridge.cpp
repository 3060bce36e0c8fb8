/*
 * Gives scripts lookups of address books: the default one, all of them, or one by identifier. Each
 * lookup reads ContainerInfo values from sharedContactStore() and wraps them in new bridge
 * objects, normally as work handed to performWithContactsAccess. withIdentifier also has a
 * shortcut that answers from a registry that is already open. Both of its routes end in the same
 * search, so an unknown identifier gives the same error on either.
 */
#include "VelmoraKit/runtime/Bridge.h"
#include "ContactsContainerBridge.h"

#include "ContactBridgeError.h"

namespace velmora {

namespace {

// The first match wins. It is copied into a new bridge object, so two lookups of one identifier
// give scripts two distinct objects. A miss throws and never returns null, so callers use the
// result unchecked.
std::shared_ptr<ContactsContainerBridge> containerWithIdentifier(const std::vector<ContainerInfo>& containers,
                                                                 const std::string& identifier) {
    for (const auto& c : containers)
        if (c.identifier == identifier) return std::make_shared<ContactsContainerBridge>(c);
    throw LocalizedError("The contacts container could not be found.");
}

std::shared_ptr<ContactsContainerBridge> containerWithIdentifier(const std::string& identifier) {
    // Reads the list afresh on each call. This may have to open the registry and block, so it is
    // called only from work passed to performWithContactsAccess.
    return containerWithIdentifier(sharedContactStore()->containers(), identifier);
}

}  // namespace

void ContactsContainerBridge::declare(ClassBuilder<ContactsContainerBridge>& c) {
    c.property<&ContactsContainerBridge::identifier>("identifier")
        .property<&ContactsContainerBridge::name>("name")
        .staticMethod<&ContactsContainerBridge::defaultContainer>("default")
        .staticMethod<&ContactsContainerBridge::all>("all")
        .staticMethod<&ContactsContainerBridge::withIdentifier>("withIdentifier", {"identifier"});
}

VELMORA_INSTALL_BRIDGE(ContactsContainerBridge)

Promise<std::shared_ptr<ContactsContainerBridge>> ContactsContainerBridge::defaultContainer() {
    // The store gives an empty identifier when it finds neither a default nor a built-in book; the
    // search then normally matches nothing and the promise rejects.
    return performWithContactsAccess<std::shared_ptr<ContactsContainerBridge>>(
        [] { return containerWithIdentifier(sharedContactStore()->defaultContainerIdentifier()); });
}

Promise<std::vector<std::shared_ptr<ContactsContainerBridge>>> ContactsContainerBridge::all() {
    return performWithContactsAccess<std::vector<std::shared_ptr<ContactsContainerBridge>>>([] {
        std::vector<std::shared_ptr<ContactsContainerBridge>> result;
        // Keeps the store's order; with no containers the script gets an empty array, not an
        // error.
        for (const auto& c : sharedContactStore()->containers()) result.push_back(std::make_shared<ContactsContainerBridge>(c));
        return result;
    });
}

Promise<std::shared_ptr<ContactsContainerBridge>> ContactsContainerBridge::withIdentifier(OrRaiseLater<std::string> identifier) {
    // A wrong argument rejects the promise after the access check, in the work below.
    //
    // With access granted and nothing before it on the contacts worker, the store's open
    // registry answers here, without a trip to the worker and back. The promise still
    // settles on a later turn of the main queue, after all the worker answered before.
    if (identifier.hasValue() && AccessGate::current()->status(AccessEntity::contacts) == AuthorizationStatus::authorized &&
        contactsOperationQueue().isIdle()) {
        // Null when the registry is not open yet or another thread holds its lock; control then
        // falls through to the ordinary route below.
        if (auto containers = sharedContactStore()->containersAtOnce()) {
            Promise<std::shared_ptr<ContactsContainerBridge>> promise;
            std::shared_ptr<ContactsContainerBridge> found;
            std::exception_ptr missing;
            // An exception leaving here would reach the caller as a throw instead of a rejected
            // promise, so it is kept and delivered with the settlement.
            try {
                found = containerWithIdentifier(*containers, *identifier);
            } catch (...) {
                missing = std::current_exception();
            }
            // Captures copies, because this function has returned by the time the block runs.
            platform::MainQueue::async([promise, found, missing] {
                if (missing) promise.reject(missing);
                else promise.resolve(found);
            });
            return promise;
        }
    }
    return performWithContactsAccess<std::shared_ptr<ContactsContainerBridge>>([identifier] {
        return containerWithIdentifier(*identifier);
    });
}

}  // namespace velmora
