/*
 * Keeps the registered application in one function-local static, which is empty until setShared
 * fills it and is emptied again by passing null.
 */
#include "VelmoraKit/core/SharedApplication.h"

namespace velmora {

namespace {
std::shared_ptr<SharedApplication>& current() {
    static std::shared_ptr<SharedApplication> application;
    return application;
}
}  // namespace

std::shared_ptr<SharedApplication> SharedApplication::shared() { return current(); }
void SharedApplication::setShared(std::shared_ptr<SharedApplication> application) { current() = std::move(application); }

}  // namespace velmora
