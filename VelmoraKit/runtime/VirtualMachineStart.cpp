#include "VelmoraKit/runtime/VirtualMachineStart.h"

namespace velmora::VirtualMachineStart {

namespace {
std::function<void()>& preparation() {
    static std::function<void()> prepare;
    return prepare;
}
}  // namespace

void setBeforeFirstVirtualMachine(std::function<void()> prepare) { preparation() = std::move(prepare); }

void runPreparation() {
    // Taken out before it runs, so it runs once even if it makes a machine itself.
    if (auto prepare = std::move(preparation())) {
        preparation() = nullptr;
        prepare();
    }
}

void willCreateVirtualMachine() { runPreparation(); }

}  // namespace velmora::VirtualMachineStart
