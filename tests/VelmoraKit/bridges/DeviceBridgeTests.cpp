// Device and UUID as scripts see them, on a machine without a battery service, without
// a display and without a sound server, the output volume of a sound server of the
// test's own, and the pieces they read the system with.

#include "VelmoraKit/bridges/CurrentLocale.h"
#include "VelmoraKit/bridges/DeviceFacts.h"
#include "MockSystemService.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "support/PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Sets environment variables for one test and restores them after.
class ScopedEnvironment {
public:
    // A null value unsets the variable, any other overwrites it. The old value is copied into a
    // std::string before the change, because the pointer from getenv may not stay valid once
    // setenv or unsetenv runs.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so a
    // failing test does not pass its environment on to the next.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    // An empty optional means the variable was not set at all, which is different from set to an
    // empty string: the first is unset again, the second is written back as empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Each call builds a new ScriptRun, so no log lines carry over from an earlier script. The check
// is an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one; a failed script still hands back whatever it logged.
std::vector<std::string> logsOf(const std::string& source) {
    ScriptRun run;
    EXPECT_TRUE(run.run(source)) << source;
    return run.delegate.logs();
}

}  // namespace

TEST(UUIDBridge, FreshVersionFourIdentifiersInUpperCase) {
    auto logs = logsOf("const a = UUID.string(), b = UUID.string(); log(a); log(b); log(typeof UUID.string)");
    // The lines below index into logs, so a wrong count has to end the test here.
    ASSERT_EQ(logs.size(), 3u);
    // The 4 that opens the third group is the UUID version, and 8, 9, A or B at the start of the
    // fourth is the variant. The classes hold no lower-case letters and regex_match needs the
    // whole line to fit, so lower case or trailing text fails.
    const std::regex form("log:[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(logs[0], form)) << logs[0];
    EXPECT_TRUE(std::regex_match(logs[1], form)) << logs[1];
    EXPECT_NE(logs[0], logs[1]);
    EXPECT_EQ(logs[2], "log:function");
}

TEST(DeviceBridge, EveryMemberAnswersWithoutBatteryServiceOrDisplay) {
    // No system bus (so no UPower) and no display: every member must still answer.
    ScopedEnvironment environment{{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora/system_bus_socket"},
                                  {"DISPLAY", nullptr},
                                  {"WAYLAND_DISPLAY", nullptr},
                                  // No sound server answers there.
                                  {"PULSE_SERVER", "unix:/nonexistent/velmora/pulse/native"},
                                  {"LC_ALL", "de_DE.UTF-8"},
                                  // The desktop's settings as a fresh session has them, not the developer's.
                                  {"GSETTINGS_BACKEND", "memory"}};
    // Strings depend on the machine, so the loop logs only whether they are non-empty; other types
    // are logged by value. The 22 members give one line each, and the five statements after them
    // bring the total to 27. The last two show that a wrong type throws while the out-of-range 1.5
    // is accepted and returns undefined.
    auto logs = logsOf(
        "const members = ['name', 'systemName', 'systemVersion', 'model', 'isPhone', 'isPad', 'screenScale',"
        " 'screenBrightness', 'isInPortrait', 'isInPortraitUpsideDown', 'isInLandscapeLeft', 'isInLandscapeRight',"
        " 'isFaceUp', 'isFaceDown', 'batteryLevel', 'isDischarging', 'isCharging', 'isFullyCharged', 'locale',"
        " 'language', 'isUsingDarkAppearance', 'volume'];\n"
        "for (const m of members) { const v = Device[m](); log(m + ' ' + typeof v + ' ' + (typeof v === 'string' ? v.length > 0 : v)) }\n"
        "const s = Device.screenSize(), r = Device.screenResolution();\n"
        "log([s instanceof Size, s.width, s.height, r instanceof Size, r.width, r.height].join())\n"
        "log(JSON.stringify(Device.preferredLanguages()))\n"
        "log(Device.locale() + ' ' + Device.language())\n"
        "try { Device.setScreenBrightness('bright') } catch (e) { log(e.message) }\n"
        "log(Device.setScreenBrightness(1.5))");
    // Same order as the script's log calls. The volume line reads "object null" because typeof
    // null is "object" in JavaScript, and the screen sizes are still Size instances, with zero for
    // both sides.
    const std::vector<std::string> expected = {
        "log:name string true", "log:systemName string true", "log:systemVersion string true",
        "log:model string true", "log:isPhone boolean false", "log:isPad boolean false",
        "log:screenScale number 1", "log:screenBrightness number -1",
        "log:isInPortrait boolean false", "log:isInPortraitUpsideDown boolean false",
        "log:isInLandscapeLeft boolean false", "log:isInLandscapeRight boolean false", "log:isFaceUp boolean false",
        "log:isFaceDown boolean false", "log:batteryLevel number -1", "log:isDischarging boolean false",
        "log:isCharging boolean false", "log:isFullyCharged boolean false", "log:locale string true",
        "log:language string true", "log:isUsingDarkAppearance boolean false", "log:volume object null",
        "log:true,0,0,true,0,0", "log:[\"de-DE\"]", "log:de_DE de",
        "log:Expected value of type number but got value of type string.", "log:undefined"};
    // A machine with a backlight reports its brightness; everything else is fixed here.
    ASSERT_EQ(logs.size(), expected.size());
    for (size_t i = 0; i < logs.size(); ++i) {
        // Only the brightness line may differ from the table. rfind with position 0 is a
        // starts-with test, so the value must still be a number, but which number is left open.
        if (expected[i] == "log:screenBrightness number -1" && logs[i] != expected[i]) {
            EXPECT_EQ(logs[i].rfind("log:screenBrightness number ", 0), 0u);
            continue;
        }
        EXPECT_EQ(logs[i], expected[i]) << i;
    }
    // The loop above only proved that the name is not empty; here it is compared with the host
    // name GLib reports.
    EXPECT_EQ(logsOf("log(Device.name())").front(), std::string("log:") + g_get_host_name());
}

TEST(DeviceFacts, BatteryStatesFromUPower) {
    struct Case {
        uint32_t state;
        device::BatteryState expected;
    };
    // Pending states count with the direction they wait for: 5 is charging like 1, and 6 is
    // unplugged like 2. State 3 is unplugged too, and values past 6, up to the largest uint32_t,
    // fall back to unknown.
    const Case cases[] = {
        {0, device::BatteryState::unknown},  {1, device::BatteryState::charging},  {2, device::BatteryState::unplugged},
        {3, device::BatteryState::unplugged}, {4, device::BatteryState::full},     {5, device::BatteryState::charging},
        {6, device::BatteryState::unplugged}, {7, device::BatteryState::unknown},  {0xFFFFFFFF, device::BatteryState::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(device::batteryStateFromUPower(c.state), c.expected) << c.state;
}

TEST(DeviceFacts, OSReleaseFileWithQuotesEscapesAndJunk) {
    auto release = device::parseOSRelease(readFile(std::filesystem::path(VELMORA_TEST_FIXTURES_DIR) / "os-release"));
    EXPECT_EQ(release.name, "Debian \"GNU\"/Linux");
    EXPECT_EQ(release.version, "12");

    // A quote that never closes yields no name, and a key with nothing after the equals sign
    // yields no version, rather than an empty string in either case.
    EXPECT_FALSE(device::parseOSRelease("NAME=\"unterminated\nVERSION_ID=\n").name);
    EXPECT_FALSE(device::parseOSRelease("VERSION_ID=\n").version);
    // The length of 7 is needed because of the embedded NUL: built from the bare literal, the
    // string would end after its first two bytes and NAME would never reach the parser.
    EXPECT_FALSE(device::parseOSRelease(std::string("\xff\xfe\0NAME", 7)).name);
    // These two take no input and answer for the machine running the test, so only non-emptiness
    // can be checked.
    EXPECT_FALSE(device::systemName().empty());
    EXPECT_FALSE(device::systemVersion().empty());
}

TEST(CurrentLocale, IdentifiersLanguagesAndPreferences) {
    struct Case {
        const char* posix;
        const char* identifier;
    };
    // The codeset after the dot and the modifier after the @ are dropped, so sr_RS@latin becomes
    // sr_RS. The C and POSIX locales, an empty string and text that is no locale name all give
    // en_US_POSIX.
    const Case cases[] = {
        {"de_DE.UTF-8", "de_DE"}, {"en_US", "en_US"},      {"sr_RS@latin", "sr_RS"}, {"fr", "fr"},
        {"C", "en_US_POSIX"},     {"C.UTF-8", "en_US_POSIX"}, {"POSIX", "en_US_POSIX"}, {"", "en_US_POSIX"},
        {"../../etc", "en_US_POSIX"},
    };
    for (const auto& c : cases) EXPECT_EQ(locale::identifierFromPOSIX(c.posix), c.identifier) << c.posix;

    EXPECT_EQ(locale::languageCode("en_US"), "en");
    EXPECT_EQ(locale::languageCode("de"), "de");
    // Nothing stands before the underscore, so there is no language code to return.
    EXPECT_EQ(locale::languageCode("_US"), std::nullopt);

    {
        // LC_ALL is unset so that the order of the others shows: LC_MESSAGES wins over LANG for
        // the identifier, while LANGUAGE supplies the list of preferred languages.
        ScopedEnvironment environment{{"LC_ALL", nullptr}, {"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "en_GB.UTF-8"},
                                      {"LANGUAGE", "de_AT:fr_CA:de_AT:en"}};
        EXPECT_EQ(locale::currentIdentifier(), "fr_CA");
        // The colon-separated list keeps its order, the second de_AT is dropped, and underscores
        // turn into hyphens.
        EXPECT_EQ(locale::preferredLanguages(), (std::vector<std::string>{"de-AT", "fr-CA", "en"}));
    }
    {
        // The C locale ignores LANGUAGE, as gettext does.
        ScopedEnvironment environment{{"LC_ALL", "C"}, {"LANGUAGE", "de"}};
        // The one entry comes from the identifier en_US_POSIX, with its POSIX part left out.
        EXPECT_EQ(locale::preferredLanguages(), (std::vector<std::string>{"en-US"}));
        EXPECT_EQ(logsOf("log(Device.locale() + ' ' + Device.language())").front(), "log:en_US_POSIX en");
    }
}

TEST(DeviceBridge, BatteryFromUPower) {
    // One mock serves all cases and has to live until the last script has run; each case sets its
    // display device anew.
    MockSystemService upower("org.freedesktop.UPower", "upower");
    ASSERT_TRUE(upower.ready()) << "python3-dbusmock's UPower did not start";
    const std::string probe =
        "log([Device.batteryLevel(), Device.isDischarging(), Device.isCharging(), Device.isFullyCharged()].join())";
    struct Case {
        const char* name;
        uint32_t kind, state;
        double percentage;
        bool present;
        const char* logged;
    };
    // The percentage is divided by 100 and passes through a float: 35 becomes 0.3499999940395355,
    // while 50 and 100 give exactly 0.5 and 1. A device that is absent or not a battery reports -1
    // and three times false, even when its state is 2, which otherwise means discharging.
    const Case cases[] = {
        // The level is a 32-bit value widened without rounding.
        {"discharging", 2, 2, 35, true, "0.3499999940395355,true,false,false"},
        {"charging", 2, 1, 80, true, "0.800000011920929,false,true,false"},
        {"waiting to charge", 2, 5, 99, true, "0.9900000095367432,false,true,false"},
        {"full", 2, 4, 100, true, "1,false,false,true"},
        {"unknown state", 2, 0, 50, true, "0.5,false,false,false"},
        {"no battery present", 2, 2, 35, false, "-1,false,false,false"},
        {"a line-power device", 1, 0, 0, true, "-1,false,false,false"},
    };
    // g_variant_new reads its arguments by the format string, so their C types have to match it:
    // the x fields need 64-bit integers, hence the gint64 casts, and the d fields need doubles,
    // hence 10.0 and not 10.
    for (const auto& c : cases) {
        // The display device stands for all batteries together (UPower kind 2 is a battery).
        ASSERT_TRUE(upower.callMock("/org/freedesktop/UPower", "SetupDisplayDevice",
                                    g_variant_new("(uuddddxxbsu)", c.kind, c.state, c.percentage, 10.0, 20.0, 1.0, gint64(100),
                                                  gint64(0), gboolean(c.present), "", 1u)))
            << c.name;
        EXPECT_EQ(logsOf(probe), std::vector<std::string>{std::string("log:") + c.logged}) << c.name;
    }
}

TEST(DeviceFacts, OutputVolumeIsTheLoudestChannelAsAFractionOfFullVolume) {
    constexpr uint32_t normal = 0x10000;  // the sound server's 100 %
    const struct {
        uint32_t loudest;
        double expected;
    } cases[] = {
        {normal / 2, 0.5}, {21843, 0.333},  // 0.33330…
        {normal, 1}, {0, 0},
        {normal * 3 / 2, 1},                // turned up past 100 %
        {33, 0.001},                        // 0.000503…: a half rounds away from zero
        {32, 0},                            // 0.000488…
    };
    // The fraction is rounded to three decimals and capped at 1: 21843 / 65536 is 0.33330, so
    // 0.333, and 98304 / 65536 is 1.5, so 1.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(device::outputVolume(c.loudest, normal), c.expected) << c.loudest;
    // A full volume of zero gives 0 instead of a division by zero.
    EXPECT_EQ(device::outputVolume(1, 0), 0);
}

// Device.volume() reads the default output of the sound server the session uses.
TEST(DeviceBridge, VolumeIsTheDefaultOutputsVolumeOfTheSoundServer) {
    // Declared first so that it is still running for every script below.
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    // Raw numbers are on the scale where 65536 is full volume, so 32768 reads as 0.5. Two entries
    // set the two channels apart, and the louder one, 70%, is what the script sees.
    const struct {
        std::vector<std::string> volume;  // what `pactl set-sink-volume @DEFAULT_SINK@` is given
        bool muted;
        const char* logged;
    } cases[] = {
        {{"32768"}, false, "log:0.5"},
        {{"21843"}, false, "log:0.333"},
        // The loudest channel, as the desktop's volume slider shows it.
        {{"40%", "70%"}, false, "log:0.7"},
        {{"150%"}, false, "log:1"},
        {{"0"}, false, "log:0"},
        // Muting leaves the volume as it was set.
        {{"50%"}, true, "log:0.5"},
    };
    // The cases share one server, so volume and mute are both set every time; otherwise a case
    // would inherit what the one before it left behind.
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"set-sink-volume", "@DEFAULT_SINK@"};
        // Each volume goes in as an argument of its own, which is how pactl takes one value per
        // channel.
        arguments.insert(arguments.end(), c.volume.begin(), c.volume.end());
        ASSERT_TRUE(server.pactl(arguments)) << c.logged;
        ASSERT_TRUE(server.pactl({"set-sink-mute", "@DEFAULT_SINK@", c.muted ? "1" : "0"}));
        EXPECT_EQ(logsOf("log(Device.volume())"), std::vector<std::string>{c.logged}) << c.volume.front();
    }
}

// A server that takes the connection but never answers gives null too, after a while,
// rather than holding the script for ever.
TEST(DeviceBridge, VolumeOfASoundServerThatNeverAnswersIsNull) {
    // A new temporary directory keeps the socket path clear of any real server's.
    const auto socketPath = test::makeTempDir("silent-server") / "native";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array and snprintf cuts off what does not fit, so the path has to
    // be short enough; the client is given the full path and must find the same name.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing ever calls accept. The kernel completes connections up to the backlog by itself, so
    // the client connects and then waits for a reply that never comes, which is a different case
    // from a missing socket.
    ASSERT_EQ(listen(listener, 4), 0);
    {
        // The temporary string behind c_str() lives until the end of this declaration, and setenv
        // has copied the value by then.
        ScopedEnvironment environment{{"PULSE_SERVER", ("unix:" + socketPath.string()).c_str()}};
        EXPECT_EQ(logsOf("log(Device.volume())"), std::vector<std::string>{"log:null"});
    }
    // The listener stays open until the script is done, since closing it sooner would turn the
    // silence into a refused or dropped connection.
    close(listener);
}
