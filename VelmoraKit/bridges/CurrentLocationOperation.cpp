/*
 * Runs location fixes one at a time. getCurrentLocation queues a request, and startNext turns the
 * front one into a CurrentLocationOperation, whose start checks permission and then leaves the
 * provider's callbacks and the timer to drive it. Its endings meet in finish, which closes the
 * operation once and hands the result to the completion from startNext; that posts to the main
 * queue, where the running slot is freed, the requester called and the next fix started. The
 * process-wide FixQueue holds the waiting requests and the running operation.
 */
#include "VelmoraKit/bridges/CurrentLocationOperation.h"

#include "platform/MainQueue.h"

namespace velmora {

LocationBridgeError LocationBridgeError::make(Kind kind) {
    switch (kind) {
    case Kind::unauthorized:
        return {kind, "Not authorized to use your location. This can be changed from the System settings."};
    case Kind::locationUnavailable:
        return {kind, "Your location could not be determined. Please try again."};
    case Kind::geocodingRateLimit:
        return {kind,
                "Please check your internet connection. It may also be that the rate limit for geocoding have been "
                "reached. Velmora is being limited on how many reverse-geocoding requests it may perform across all "
                "users. The limit may have been reached."};
    case Kind::unknownGeocodingError:
        return {kind, "Geocoding failed for an unknown reason."};
    case Kind::unknownAuthorizationStatus:
        return {kind, "Authorization status is unknown."};
    }
    // Reached only when kind holds a value outside the five enumerators, as each of them returns
    // above.
    return {kind, "Authorization status is unknown."};
}

CurrentLocationOperation::CurrentLocationOperation(double desiredAccuracy, std::unique_ptr<LocationProvider> provider,
                                                   std::optional<double> timeoutSeconds)
    : desiredAccuracy_(desiredAccuracy), provider_(std::move(provider)), timeoutSeconds_(timeoutSeconds) {}

CurrentLocationOperation::~CurrentLocationOperation() {
    if (timeoutTimer_) timeoutTimer_->invalidate();
}

void CurrentLocationOperation::start(Completion completion) {
    completion_ = std::move(completion);
    // weak_from_this() works only once a shared_ptr owns the operation, so this cannot move into
    // the constructor. The operation owns the provider, and the weak delegate keeps the two from
    // owning each other.
    provider_->setDelegate(weak_from_this());
    switch (provider_->authorizationStatus()) {
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        finish(platform::Result<LocationFix>::failure(LocationBridgeError::make(LocationBridgeError::Kind::unauthorized)));
        return;
    case LocationAuthorization::authorizedAlways:
    case LocationAuthorization::authorizedWhenInUse:
        startUpdating();
        return;
    case LocationAuthorization::notDetermined:
        // No time-out while the user decides: an unanswered prompt leaves the fix pending.
        isRequestingAuthorization_ = true;
        provider_->requestWhenInUseAuthorization();
        return;
    case LocationAuthorization::unknown:
        break;
    }
    finish(platform::Result<LocationFix>::failure(LocationBridgeError::make(LocationBridgeError::Kind::unknownAuthorizationStatus)));
}

void CurrentLocationOperation::startUpdating() {
    provider_->startUpdatingLocation(desiredAccuracy_);
    if (finished_) return;  // the provider failed at once
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_.reset();
    if (timeoutSeconds_) {
        // The operation holds the timer, so a strong capture here would keep both alive until the
        // timer is dropped.
        std::weak_ptr<CurrentLocationOperation> weakSelf = weak_from_this();
        timeoutTimer_ = platform::Timer::schedule(*timeoutSeconds_ * 1000.0, false, [weakSelf](platform::Timer&) {
            if (auto self = weakSelf.lock()) self->returnLocation();
        });
    }
}

void CurrentLocationOperation::providerDidChangeAuthorization(LocationAuthorization status) {
    // Only the answer to our own prompt counts. A later change of status must not call
    // startUpdating() again, which would restart the time-out.
    if (!isRequestingAuthorization_ || finished_) return;
    switch (status) {
    case LocationAuthorization::authorizedAlways:
    case LocationAuthorization::authorizedWhenInUse:
        isRequestingAuthorization_ = false;
        startUpdating();
        break;
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        isRequestingAuthorization_ = false;
        finish(platform::Result<LocationFix>::failure(LocationBridgeError::make(LocationBridgeError::Kind::unauthorized)));
        break;
    default:
        break;  // still undecided: keep waiting
    }
}

// The bound is strict and belongs to the chosen constant: at hundredMeters a fix of 65 m is
// accepted and one of 100 m is not. With best, or a value that equals none of the four, no update
// is accepted, so the wait ends only by time-out, failure or cancel.
bool CurrentLocationOperation::accepts(double h) const {
    return (h < 10 && desiredAccuracy_ == locationAccuracy::nearestTenMeters) ||
           (h < 100 && desiredAccuracy_ == locationAccuracy::hundredMeters) ||
           (h < 1000 && desiredAccuracy_ == locationAccuracy::kilometer) ||
           (h < 3000 && desiredAccuracy_ == locationAccuracy::threeKilometers);
}

void CurrentLocationOperation::providerDidUpdateLocations(const std::vector<LocationFix>& locations) {
    if (finished_ || locations.empty()) return;
    const LocationFix& location = locations.back();
    if (accepts(location.horizontalAccuracy)) {
        // Stored first because returnLocation() reports latestLocation_.
        latestLocation_ = location;
        returnLocation();
        return;
    }
    // Kept only when strictly better: on a tie the earlier one stays.
    if (!latestLocation_ || location.horizontalAccuracy < latestLocation_->horizontalAccuracy) latestLocation_ = location;
}

void CurrentLocationOperation::providerDidFail(std::exception_ptr error) {
    if (finished_) return;
    finish(platform::Result<LocationFix>::failure(error));
}

void CurrentLocationOperation::returnLocation() {
    if (finished_) return;
    if (latestLocation_) finish(platform::Result<LocationFix>::success(*latestLocation_));
    else finish(platform::Result<LocationFix>::failure(LocationBridgeError::make(LocationBridgeError::Kind::locationUnavailable)));
}

void CurrentLocationOperation::cancel() {
    if (finished_) return;
    // Dropped before finish(), which then cleans up as usual but has nobody to give the failure
    // to.
    completion_ = nullptr;
    finish(platform::Result<LocationFix>::failure(LocationBridgeError::make(LocationBridgeError::Kind::locationUnavailable)));
}

void CurrentLocationOperation::finish(platform::Result<LocationFix> result) {
    if (finished_) return;
    // Set before the steps below, so a provider callback or a second finish() arriving during them
    // returns at once.
    finished_ = true;
    isRequestingAuthorization_ = false;
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_.reset();
    // Also runs when updates never started, as after a denied permission, so a provider must
    // accept a stop without a start.
    provider_->stopUpdatingLocation();
    // Moved out before the call, so the operation no longer holds the callback or what it captured
    // while it runs.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(result);
}

// The queue: the running operation first, the waiting ones after it.
namespace {

struct QueuedFix {
    uint64_t id;
    double desiredAccuracy;
    std::unique_ptr<LocationProvider> provider;
    std::optional<double> timeoutSeconds;
    CurrentLocationOperation::Completion completion;
};

struct FixQueue {
    std::deque<QueuedFix> waiting;
    std::shared_ptr<CurrentLocationOperation> running;
    uint64_t runningId = 0;
    uint64_t nextId = 1;
    double desiredAccuracy = locationAccuracy::best;
    LocationHelper::ProviderFactory factory;
};

FixQueue& fixQueue() {
    static FixQueue queue;
    return queue;
}

void startNext() {
    FixQueue& queue = fixQueue();
    if (queue.running || queue.waiting.empty()) return;
    // Moved out before pop_front(), which destroys the queue's own element.
    QueuedFix next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    auto operation = std::make_shared<CurrentLocationOperation>(next.desiredAccuracy, std::move(next.provider), next.timeoutSeconds);
    // Filled before start(), which may finish at once. The slot then stays taken until the posted
    // block frees it, so no other fix starts in between.
    queue.running = operation;
    queue.runningId = next.id;
    // The operation stores the completion below, so capturing a shared_ptr in it would make the
    // operation own itself.
    std::weak_ptr<CurrentLocationOperation> weakOperation = operation;
    operation->start([weakOperation, completion = std::move(next.completion)](const platform::Result<LocationFix>& result) {
        // Handed on from the main queue, never from inside the step that finished, and
        // the next fix starts only once this one is done.
        platform::MainQueue::async([weakOperation, completion, result] {
            FixQueue& queue = fixQueue();
            // LocationHelper::cancel() may have emptied the slot and started a later fix before
            // this block runs; the comparison leaves that one in place. Freeing the slot before
            // the completion lets a request made inside it start at once, and the startNext()
            // below then finds the slot taken and returns.
            if (queue.running && queue.running == weakOperation.lock()) queue.running.reset();
            if (completion) completion(result);
            startNext();
        });
    });
}

}  // namespace

double LocationHelper::desiredAccuracy() { return fixQueue().desiredAccuracy; }
void LocationHelper::setDesiredAccuracy(double accuracy) { fixQueue().desiredAccuracy = accuracy; }
const LocationHelper::ProviderFactory& LocationHelper::providerFactory() { return fixQueue().factory; }
void LocationHelper::setProviderFactory(ProviderFactory factory) { fixQueue().factory = std::move(factory); }

uint64_t LocationHelper::getCurrentLocation(double desiredAccuracy, std::unique_ptr<LocationProvider> provider,
                                            std::optional<double> timeoutSeconds, CurrentLocationOperation::Completion completion) {
    FixQueue& queue = fixQueue();
    // Numbers start at 1, so 0 is not given to the first fix and matches runningId only before any
    // fix has run.
    const uint64_t id = queue.nextId++;
    queue.waiting.push_back({id, desiredAccuracy, std::move(provider), timeoutSeconds, std::move(completion)});
    startNext();
    return id;
}

void LocationHelper::cancel(uint64_t fix) {
    FixQueue& queue = fixQueue();
    for (auto it = queue.waiting.begin(); it != queue.waiting.end(); ++it) {
        if (it->id == fix) {
            // A waiting fix has not started, so erasing it discards its provider and completion
            // with nothing to stop.
            queue.waiting.erase(it);
            return;
        }
    }
    if (queue.running && queue.runningId == fix) {
        // The local pointer keeps the operation alive through cancel() after the slot is emptied.
        auto operation = std::move(queue.running);
        queue.running.reset();
        operation->cancel();
        // Needed here because a cancelled operation has lost its completion, and with it the
        // posted block that would start the next fix.
        startNext();
    }
}

// A finished fix still counts as running until its posted block frees the slot.
size_t LocationHelper::pendingCount() { return fixQueue().waiting.size() + (fixQueue().running ? 1 : 0); }

}  // namespace velmora
