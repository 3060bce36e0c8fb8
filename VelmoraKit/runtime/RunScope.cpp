/*
 * Ties clean-ups and per-run states to one run's life. A clean-up waits in a map keyed by id until
 * its Registration is released or end() takes it. The destructor also calls end(), which does
 * nothing the second time.
 */
#include "VelmoraKit/runtime/RunScope.h"

#include "VelmoraKit/runtime/VelmoraJSContext.h"

namespace velmora {

namespace {
RunScope::InputFileAccess& installedInputFileAccess() {
    static RunScope::InputFileAccess access = nullptr;
    return access;
}
}  // namespace

RunScope::Registration& RunScope::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        scope_ = std::move(other.scope_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void RunScope::Registration::reset() {
    // Ids start at 1, so 0 means nothing registered; an id end() has already taken is no longer in
    // the map, and erasing it does nothing.
    if (auto scope = scope_.lock(); scope && id_) scope->cleanUps_.erase(id_);
    scope_.reset();
    id_ = 0;
}

void RunScope::setInputFileAccess(InputFileAccess access) { installedInputFileAccess() = access; }

std::shared_ptr<RunScope> RunScope::of(JSCContext* ctx) {
    VelmoraJSContext* context = VelmoraJSContext::from(ctx);
    return context ? context->runScope : nullptr;
}

RunScope::~RunScope() { end(); }

RunScope::Registration RunScope::addCleanUp(CleanUp cleanUp) {
    if (ended_) {
        if (cleanUp) cleanUp();
        return {};
    }
    const uint64_t id = nextId_++;
    cleanUps_.emplace(id, std::move(cleanUp));
    return Registration(weak_from_this(), id);
}

void RunScope::accessInputFile(const std::filesystem::path& fileURL) {
    if (auto access = installedInputFileAccess()) access(*this, fileURL);
}

void RunScope::end() {
    if (ended_) return;
    // Set before any callback runs, so a clean-up that calls end() again returns at once.
    ended_ = true;
    // Taken out first: a clean-up or a released state can release the last context
    // of the run, and with it a reference to this scope or another clean-up.
    auto cleanUps = std::move(cleanUps_);
    cleanUps_.clear();
    for (auto it = cleanUps.rbegin(); it != cleanUps.rend(); ++it)
        if (it->second) it->second();
    auto states = std::move(states_);
    states_.clear();
    // Every state is told before the first is released, so one state's ending can still use
    // another.
    for (auto it = states.rbegin(); it != states.rend(); ++it) it->runDidEnd(it->object.get());
    while (!states.empty()) states.pop_back();
}

}  // namespace velmora
