#include "VelmoraKit/runtime/ExecutorHooks.h"

namespace velmora {

namespace {
std::shared_ptr<ExecutorHooks>& currentHooks() {
    static std::shared_ptr<ExecutorHooks> hooks;
    return hooks;
}
}  // namespace

std::shared_ptr<ExecutorHooks> ExecutorHooks::current() { return currentHooks(); }
void ExecutorHooks::setCurrent(std::shared_ptr<ExecutorHooks> hooks) { currentHooks() = std::move(hooks); }

}  // namespace velmora
