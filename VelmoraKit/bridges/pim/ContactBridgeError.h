#pragma once
// The contacts classes' error, and how their work meets it: behind the access check,
// with a script's wrong argument rejecting the promise rather than throwing at once.

#include "PimAccess.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

#include <exception>
#include <optional>
#include <utility>

namespace velmora {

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

template <typename T>
Promise<T> performWithContactsAccess(std::function<T()> work) {
    Promise<T> promise;
    performWithAccess<T>(AccessEntity::contacts, ContactBridgeError::unauthorized().description(), promise, std::move(work));
    return promise;
}

}  // namespace velmora
