#include "VelmoraKit/runtime/Bridge.h"
#include "ContactBridges.h"

namespace velmora {

namespace {

std::shared_ptr<ContactsContainerBridge> containerWithIdentifier(const std::string& identifier) {
    for (const auto& c : sharedContactStore()->containers())
        if (c.identifier == identifier) return std::make_shared<ContactsContainerBridge>(c);
    throw LocalizedError("The contacts container could not be found.");
}

}  // namespace

void ContactsContainerBridge::declare(ClassBuilder<ContactsContainerBridge>& c) {
    c.property<&ContactsContainerBridge::identifier>("identifier")
        .property<&ContactsContainerBridge::name>("name")
        .staticMethod<&ContactsContainerBridge::defaultContainer>("default")
        .staticMethod<&ContactsContainerBridge::all>("all")
        .staticMethod<&ContactsContainerBridge::withIdentifier>("withIdentifier");
}

VELMORA_INSTALL_BRIDGE(ContactsContainerBridge)

Promise<std::shared_ptr<ContactsContainerBridge>> ContactsContainerBridge::defaultContainer() {
    return performWithContactsAccess<std::shared_ptr<ContactsContainerBridge>>(
        [] { return containerWithIdentifier(sharedContactStore()->defaultContainerIdentifier()); });
}

Promise<std::vector<std::shared_ptr<ContactsContainerBridge>>> ContactsContainerBridge::all() {
    return performWithContactsAccess<std::vector<std::shared_ptr<ContactsContainerBridge>>>([] {
        std::vector<std::shared_ptr<ContactsContainerBridge>> result;
        for (const auto& c : sharedContactStore()->containers()) result.push_back(std::make_shared<ContactsContainerBridge>(c));
        return result;
    });
}

Promise<std::shared_ptr<ContactsContainerBridge>> ContactsContainerBridge::withIdentifier(JSCValue* value) {
    // Script values are read on the main thread; a wrong one rejects the promise after
    // the access check, as reading it in the work would.
    std::optional<std::string> identifier;
    std::exception_ptr refused;
    try {
        identifier = typeCheck<std::string>(value);
    } catch (...) {
        refused = std::current_exception();
    }
    return performWithContactsAccess<std::shared_ptr<ContactsContainerBridge>>([identifier, refused] {
        if (refused) std::rethrow_exception(refused);
        return containerWithIdentifier(*identifier);
    });
}

}  // namespace velmora
