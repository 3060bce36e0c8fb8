#pragma once
// Positions from GeoClue 2 on the system bus. GeoClue asks its agent for permission
// when a client starts, so the status reads as authorized and a refusal arrives as
// the start's failure: access denied gives the unauthorized error, and a missing
// service (no GeoClue, no system bus) the unavailable one, both at once.

#include "VelmoraKit/bridges/CurrentLocationOperation.h"

#include <memory>

namespace velmora {

class GeoClueLocationProvider : public LocationProvider {
public:
    GeoClueLocationProvider();
    ~GeoClueLocationProvider() override;

    LocationAuthorization authorizationStatus() override { return LocationAuthorization::authorizedWhenInUse; }
    void requestWhenInUseAuthorization() override {}
    void startUpdatingLocation(double desiredAccuracy) override;
    void stopUpdatingLocation() override;

    // GeoClue's accuracy level for a desired accuracy in metres.
    static int accuracyLevel(double desiredAccuracy);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace velmora
