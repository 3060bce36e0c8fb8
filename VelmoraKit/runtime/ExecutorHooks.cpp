/*
 * Looks up a run's hooks through the RunScope its script context belongs to.
 */
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/RunScope.h"

namespace velmora {

std::shared_ptr<ExecutorHooks> ExecutorHooks::of(JSCContext* ctx) {
    // A null context never reaches RunScope::of and gives null hooks, as a missing scope does.
    auto scope = ctx ? RunScope::of(ctx) : nullptr;
    return scope ? scope->hooks : nullptr;
}

std::shared_ptr<ExecutorHooks> ExecutorHooks::ofCurrentCall() { return of(js::currentContext()); }

}  // namespace velmora
