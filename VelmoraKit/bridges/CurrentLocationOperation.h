#pragma once
// One fix of the device's position: asks for permission when needed, collects
// updates until one is accurate enough for the desired accuracy or the run context's
// time-out ends the wait, then reports the best location seen. The position source
// sits behind LocationProvider (GeoClue in the location bridge library, a fake in
// tests), so the rules here do not depend on where positions come from.
//
// Main thread only: providers deliver on the main thread, the time-out runs on the
// main loop, and completions are posted to the main queue.

#include "VelmoraKit/runtime/LocalizedError.h"
#include "platform/Result.h"
#include "platform/Timer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The desired accuracies in metres; best asks for the best the source can do.
namespace locationAccuracy {
inline constexpr double best = -1;
inline constexpr double nearestTenMeters = 10;
inline constexpr double hundredMeters = 100;
inline constexpr double kilometer = 1000;
inline constexpr double threeKilometers = 3000;
}  // namespace locationAccuracy

struct LocationFix {
    double latitude = 0, longitude = 0, altitude = 0;
    double horizontalAccuracy = 0;   // metres
    double verticalAccuracy = -1;    // metres; negative when the altitude is unknown
};

class LocationBridgeError : public LocalizedError {
public:
    enum class Kind { unauthorized, locationUnavailable, geocodingRateLimit, unknownGeocodingError, unknownAuthorizationStatus };
    static LocationBridgeError make(Kind kind);
    Kind kind() const { return kind_; }

private:
    LocationBridgeError(Kind kind, const std::string& description) : LocalizedError(description), kind_(kind) {}
    Kind kind_;
};

enum class LocationAuthorization { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse, unknown };

class LocationProviderDelegate {
public:
    virtual ~LocationProviderDelegate() = default;
    virtual void providerDidChangeAuthorization(LocationAuthorization status) = 0;
    // Only the last location of each delivery counts; an empty delivery is ignored.
    virtual void providerDidUpdateLocations(const std::vector<LocationFix>& locations) = 0;
    // The source failed; the error's text reaches the script.
    virtual void providerDidFail(std::exception_ptr error) = 0;
};

// A source of positions, one per operation. Calls its delegate on the main thread,
// never from inside one of these calls.
class LocationProvider {
public:
    virtual ~LocationProvider() = default;
    void setDelegate(std::weak_ptr<LocationProviderDelegate> delegate) { delegate_ = std::move(delegate); }
    virtual LocationAuthorization authorizationStatus() = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void startUpdatingLocation(double desiredAccuracy) = 0;
    virtual void stopUpdatingLocation() = 0;

protected:
    std::shared_ptr<LocationProviderDelegate> delegate() const { return delegate_.lock(); }

private:
    std::weak_ptr<LocationProviderDelegate> delegate_;
};

class CurrentLocationOperation : public LocationProviderDelegate,
                                 public std::enable_shared_from_this<CurrentLocationOperation> {
public:
    using Completion = std::function<void(const platform::Result<LocationFix>&)>;

    // `timeoutSeconds`: none starts no time-out (no run context to ask).
    CurrentLocationOperation(double desiredAccuracy, std::unique_ptr<LocationProvider> provider,
                             std::optional<double> timeoutSeconds);
    ~CurrentLocationOperation() override;

    // Starts the operation; `completion` is called exactly once, directly from the
    // step that finished it.
    void start(Completion completion);
    bool isFinished() const { return finished_; }

    void providerDidChangeAuthorization(LocationAuthorization status) override;
    void providerDidUpdateLocations(const std::vector<LocationFix>& locations) override;
    void providerDidFail(std::exception_ptr error) override;

    // The time-out's action: the best location seen, or unavailable.
    void returnLocation();
    // Stops without reporting anything (nobody waits for the fix any more).
    void cancel();

private:
    void startUpdating();
    void finish(platform::Result<LocationFix> result);
    bool accepts(double horizontalAccuracy) const;

    double desiredAccuracy_;
    std::unique_ptr<LocationProvider> provider_;
    std::optional<double> timeoutSeconds_;
    Completion completion_;
    bool isRequestingAuthorization_ = false;
    bool finished_ = false;
    std::shared_ptr<platform::Timer> timeoutTimer_;
    std::optional<LocationFix> latestLocation_;
};

// The process's one queue of fixes and its desired accuracy, which stays as a script
// set it until another script sets it again.
class LocationHelper {
public:
    using ProviderFactory = std::function<std::unique_ptr<LocationProvider>()>;

    static double desiredAccuracy();
    static void setDesiredAccuracy(double accuracy);

    // Where positions come from; tests put a fake in place. None: the bridge's own.
    static const ProviderFactory& providerFactory();
    static void setProviderFactory(ProviderFactory factory);

    // Queues a fix; fixes run one after another in order. The completion runs on a
    // later turn of the main queue. Returns the fix's number for `cancel`.
    static uint64_t getCurrentLocation(double desiredAccuracy, std::unique_ptr<LocationProvider> provider,
                                       std::optional<double> timeoutSeconds, CurrentLocationOperation::Completion completion);
    // Drops a fix whose run has ended, waiting or running, so one that never settles
    // (a permission prompt nobody answers) does not hold up the fixes of later runs.
    static void cancel(uint64_t fix);
    // Operations queued or running.
    static size_t pendingCount();
};

}  // namespace velmora
