#pragma once
// The process's link to Evolution Data Server, shared by the event and contact
// stores: the source registry, one open client per source, and the bus check that
// tells "no service" from "no data". Only the stores' sources and their conversions
// (ICalendarConversion, VCardConversion) include this header.

#include "PimTypes.h"
#include "platform/GRef.h"

#include <libebook/libebook.h>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <map>
#include <mutex>
#include <string>

namespace velmora {

class EdsConnection {
public:
    static EdsConnection& shared();

    // Asks the session bus for `serviceName`, which starts it where the bus can;
    // throws `unavailable` when there is no bus or nobody provides the name.
    void preflight(const char* serviceName, const PimError& unavailable);

    // The registry, opened on first use and again after the service went away.
    GRef<ESourceRegistry> registry(const PimError& unavailable);
    GRef<ESource> source(const std::string& uid, const PimError& unavailable);
    // The registry when it is open and nobody is opening it: null rather than a wait.
    GRef<ESourceRegistry> openRegistry();

    // An open client of the source, connected on first use and again after its
    // backend died.
    GRef<ECalClient> calendarClient(ESource* source, ECalClientSourceType type);
    GRef<EBookClient> bookClient(ESource* source);

    // Forgets the clients and the registry: the next call opens them again. Called
    // when a call failed because the service went away.
    void reset();

    // True for errors that mean the service or its backend is gone (worth one
    // reconnect), as opposed to a refusal of the call itself.
    static bool isDisconnection(const GError* error);

    // Runs `call` once, and once more after a reset when it failed because the
    // service went away.
    template <typename F>
    auto withReconnect(F&& call) {
        try {
            return call();
        } catch (const Disconnected&) {
            reset();
        }
        try {
            return call();
        } catch (const Disconnected& error) {
            throw PimError(error.what());
        }
    }

    // Thrown by `check` for a disconnection, PimError otherwise.
    class Disconnected : public PimError {
        using PimError::PimError;
    };
    // Throws for a set error: Disconnected or a PimError with the error's text.
    static void check(const GErrorHolder& error, const char* fallback);

private:
    EdsConnection() = default;
    void clientDied(const std::string& key);

    std::mutex mutex_;
    GRef<ESourceRegistry> registry_;
    std::map<std::string, GRef<EClient>> clients_;
};

}  // namespace velmora
