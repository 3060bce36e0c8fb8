// The service dies in the middle of a run: the next call opens it again.

#include "PimTestSupport.h"

#include "platform/GRef.h"

#include <gio/gio.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace {

using Lines = std::vector<std::string>;
// Checks that stored calendar and contact data can be used again after the service processes were
// killed between two script runs. The first run saves an event and a contact, killService ends the
// owners of the three bus names, and the second run reads both back and saves another event. Both
// runs happen in one process, so whatever connections it kept from the first run are stale by the
// second.
class PimReconnect : public PimTest {};

GRef<GDBusConnection> sessionBus() { return GRef<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), adopt); }

// Passes no GError, so a name without an owner, a failed call and a 5 second timeout all come back
// as nullopt.
std::optional<guint32> ownerPid(GDBusConnection* bus, const char* name) {
    GRef<GVariant> reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                     "GetConnectionUnixProcessID", g_variant_new("(s)", name),
                                                     G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr),
                         adopt);
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    return pid;
}

// The children a service started for its backends.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    GDir* dir = g_dir_open("/proc", 0, nullptr);
    while (const char* entry = dir ? g_dir_read_name(dir) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry + "/stat");
        std::string pid, comm, state;
        pid_t ppid = 0;
        // The fields of stat are read in order up to the fourth, the parent's pid. Entries of
        // /proc that are not processes fail the read and are skipped.
        if (stat >> pid >> comm >> state >> ppid && ppid == parent) children.push_back(pid_t(std::stoi(pid)));
    }
    if (dir) g_dir_close(dir);
    return children;
}

// Kills the processes that own the service's names in this test's private bus, and
// waits until the bus saw them go.
void killService(const std::vector<const char*>& names) {
    auto bus = sessionBus();
    ASSERT_TRUE(bus);
    for (const char* name : names) {
        auto pid = ownerPid(bus.get(), name);
        ASSERT_TRUE(pid) << name;
        // Children go first: once the parent is dead they get another parent, and its pid no
        // longer finds them.
        for (pid_t child : childrenOf(pid_t(*pid))) kill(child, SIGKILL);
        kill(pid_t(*pid), SIGKILL);
    }
    for (const char* name : names) {
        // Without this wait the next script could still meet the old owner of a name.
        EXPECT_TRUE(runMainLoopUntil([&] { return !ownerPid(bus.get(), name); }, 10000)) << name << " is still on the bus";
    }
}

}  // namespace

TEST_F(PimReconnect, TheNextCallAfterTheServiceDiedReconnects) {
    const Lines before = runScript(R"JS(
        const e = new CalendarEvent()
        e.title = "Survives"
        e.startDate = new Date("2026-09-01T10:00:00Z"); e.endDate = new Date("2026-09-01T11:00:00Z")
        e.save()
        log((await CalendarEvent.between(new Date("2026-09-01T00:00:00Z"), new Date("2026-09-02T00:00:00Z"))).map(x => x.title).join())
        const c = new Contact(); c.givenName = "Kept"; Contact.add(c); await Contact.persistChanges()
    )JS");
    ASSERT_EQ(before, (Lines{"log:Survives", "end:nil"}));

    killService({"org.gnome.evolution.dataserver.Calendar8", "org.gnome.evolution.dataserver.AddressBook10",
                  "org.gnome.evolution.dataserver.Sources5"});

    // The first query comes before any save, so reading alone has to reconnect. Titles are sorted,
    // which puts "After" ahead of "Survives" although it starts two hours later.
    const Lines after = runScript(R"JS(
        log((await CalendarEvent.between(new Date("2026-09-01T00:00:00Z"), new Date("2026-09-02T00:00:00Z"))).map(x => x.title).join())
        const e = new CalendarEvent()
        e.title = "After"
        e.startDate = new Date("2026-09-01T12:00:00Z"); e.endDate = new Date("2026-09-01T13:00:00Z")
        e.save()
        log((await CalendarEvent.between(new Date("2026-09-01T00:00:00Z"), new Date("2026-09-02T00:00:00Z"))).map(x => x.title).sort().join())
        log((await Contact.all([await ContactsContainer.default()])).map(x => x.givenName).join())
    )JS", 60000);
    EXPECT_EQ(after, (Lines{"log:Survives", "log:After,Survives", "log:Kept", "end:nil"}));
}
