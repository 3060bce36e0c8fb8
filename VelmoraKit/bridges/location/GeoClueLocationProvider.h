#pragma once
// Positions from GeoClue 2 on the system bus. GeoClue asks its agent for permission
// when a client starts, so starting the client is the authorization request: the
// status reads as undetermined until the client has started, a refusal (access
// denied) arrives as the denied status, and a missing service (no GeoClue, no system
// bus) fails at once with the unavailable error. The fix's time-out thus runs only
// once the user has decided, however long the agent's prompt stays up.
//
// Each provider talks to GeoClue over a system-bus connection of its own, and every
// step it waits for holds its own references: nothing of a stopped provider is left
// for a late reply to reach, and the connection closes with the provider, which ends
// its client on GeoClue's side. The process-wide system bus is not used: once that
// bus goes away (restarted, or a test's private bus taken down) its connection stays
// closed for the rest of the process, and by default ends the process when it closes.

#include "VelmoraKit/bridges/CurrentLocationOperation.h"

#include <memory>

namespace velmora {

class GeoClueLocationProvider : public LocationProvider {
public:
    // GeoClue takes the accuracy when the client is made, before updates start.
    explicit GeoClueLocationProvider(double desiredAccuracy);
    ~GeoClueLocationProvider() override;

    LocationAuthorization authorizationStatus() override;
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation(double desiredAccuracy) override;
    void stopUpdatingLocation() override;

    // GeoClue's accuracy level for a desired accuracy in metres.
    static int accuracyLevel(double desiredAccuracy);

    struct State;

private:
    void startClient(double desiredAccuracy);

    double desiredAccuracy_;
    std::shared_ptr<State> state_;
};

}  // namespace velmora
