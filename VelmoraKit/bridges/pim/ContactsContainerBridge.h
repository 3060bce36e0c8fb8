/*
 * Wraps one ContainerInfo for scripts, which can read its identifier and name but not change them;
 * the static lookups produce the instances.
 */
#pragma once
// The script's ContactsContainer: an address book.

#include "ContactStore.h"
#include "PendingSaveRequest.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

namespace velmora {

class ContactsContainerBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ContactsContainerBridge)
public:
    explicit ContactsContainerBridge(ContainerInfo container) : backingContainer(std::move(container)) {}
    // A copy taken at lookup and never refreshed: a book renamed later keeps its old name here
    // until the script looks it up again.
    const ContainerInfo backingContainer;

    static void willInstall(JSCContext* ctx) { dropPendingChangesOnceFor(ctx); }
    std::string identifier() const { return backingContainer.identifier; }
    std::string name() const { return backingContainer.name; }
    static Promise<std::shared_ptr<ContactsContainerBridge>> defaultContainer();
    static Promise<std::vector<std::shared_ptr<ContactsContainerBridge>>> all();
    static Promise<std::shared_ptr<ContactsContainerBridge>> withIdentifier(OrRaiseLater<std::string> identifier);

    static void declare(ClassBuilder<ContactsContainerBridge>& c);
};

}  // namespace velmora
