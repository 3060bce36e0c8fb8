// A script's desktop launcher, launched the way a desktop launches it: whatever the
// script's or the program's name holds, the program gets exactly one argument, the run
// link of that script. Launchers follow renames and new icons and go with their script.

#include "desktop/services/ScriptLaunchers.h"
#include "desktop/services/URIComponents.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora {
namespace {

struct Launchers : ::testing::Test {
    std::filesystem::path root = test::makeTempDir("launchers");
    // A program folder whose path needs quoting in a command line. (No "%": GLib looks
    // for the program before it reads "%%" as "%", and would not load such an entry.)
    std::filesystem::path programFolder = root / "my bin $HOME `id` \"q\" \\n";
    std::filesystem::path program = programFolder / "velmora";
    ScriptLaunchers launchers{{root / "applications", root / "icons", program.string()}};

    void SetUp() override {
        // GLib tells the session bus of each launch: the test's launches tell no bus.
        g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), TRUE);
        std::filesystem::create_directories(programFolder);
        // Records the arguments it was started with, one per line, beside itself.
        test::writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/arguments.tmp\"\n"
                                 "mv \"$(dirname \"$0\")/arguments.tmp\" \"$(dirname \"$0\")/arguments\"\n");
        chmod(program.c_str(), 0700);
    }

    static FileRepresentationPtr script(std::int64_t identifier, const std::string& name, const std::string& color = "blue",
                                        const std::string& glyph = "rocket") {
        return std::make_shared<FileRepresentation>(identifier, std::nullopt, "/scripts/" + name + ".js",
                                                    std::make_shared<FileVariables>(glyph, color, false,
                                                                                    std::vector<ActionExtensionInput>{}));
    }

    static std::string key(const std::filesystem::path& entry, const char* name) {
        GKeyFile* file = g_key_file_new();
        std::string value;
        if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr))
            if (GCharPtr text{g_key_file_get_string(file, "Desktop Entry", name, nullptr)}) value = text.get();
        g_key_file_unref(file);
        return value;
    }

    static ino_t inode(const std::filesystem::path& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // Launches the entry as a desktop does and returns the arguments the program got.
    std::vector<std::string> launch(const std::filesystem::path& entry) {
        auto arguments = programFolder / "arguments";
        std::filesystem::remove(arguments);
        auto info = adoptGRef(g_desktop_app_info_new_from_filename(entry.c_str()));
        EXPECT_TRUE(info) << "the entry does not load as an application";
        if (!info) return {};
        GErrorHolder error;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, error.out())) << error.message();
        // Nothing wakes this process when the program writes its file: a short tick looks again.
        guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return std::filesystem::exists(arguments); }, 10000));
        g_source_remove(tick);
        std::vector<std::string> lines;
        std::istringstream in(test::readFile(arguments));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(Launchers, AnyNameReachesTheAppAsOneRunLink) {
    struct Case {
        const char* what;
        std::string name;
        std::string shown = name;  // its Name in the entry
    };
    const Case cases[] = {
        {"plain", "Weather"},
        {"spaces", "Daily summary of things"},
        {"quotes", "say \"hi\" and 'bye'"},
        {"shell and field codes", "100% $HOME `id` \\ %u %f"},
        {"separators", "a;b & c | d > e < f ~ * ? # (g)"},
        {"line break", "two\nlines"},
        {"non-ASCII", "Ünïcödé ✓"},
        // A file name that is no UTF-8 made an entry the desktop refused: it shows as GLib
        // shows file names, and the run link keeps its bytes.
        {"no UTF-8", "bad\xff\xfe", "bad\uFFFD\uFFFD"},
        // A direction override made the entry read as another name ("Invoicesj.pdf");
        // it shows as its code, and the run link still names the file.
        {"direction override", "Invoice\u202Efdp.js", "Invoice[U+202E]fdp.js"},
        {"isolates and marks", "\u2067a\u2069\u200Fb", "[U+2067]a[U+2069][U+200F]b"},
    };
    std::int64_t identifier = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto written = launchers.add(*script(++identifier, c.name));
        ASSERT_TRUE(written.isSuccess());
        EXPECT_EQ(key(written.value(), "Name"), c.shown);
        EXPECT_EQ(test::desktopEntryProblems(written.value()), "");
        EXPECT_TRUE(std::filesystem::exists(key(written.value(), "Icon")));
        auto arguments = launch(written.value());
        ASSERT_EQ(arguments.size(), 1u) << "the command line split or grew";
        EXPECT_EQ(arguments[0], ScriptLaunchers::runURL(c.name));
        // The app's router reads the name back, its bytes whole when they are no text.
        auto url = URIComponents::parse(arguments[0]);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path(), "/runFromHomeScreen");
        EXPECT_EQ(url->queryItemBytes("scriptName"), c.name);
    }
}

TEST_F(Launchers, ExecArgumentsFollowTheQuotingRules) {
    struct Case {
        std::string argument, written;
    };
    for (const Case& c : {Case{"velmora", "velmora"}, Case{"/usr/bin/velmora", "/usr/bin/velmora"},
                          Case{"a%20b", "a%%20b"}, Case{"my app", "\"my app\""},
                          Case{"$x `y` \"z\" \\w", "\"\\$x \\`y\\` \\\"z\\\" \\\\w\""}, Case{"", "\"\""}}) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(ScriptLaunchers::execArgument(c.argument), c.written);
    }
}

TEST_F(Launchers, LaunchersFollowTheirScripts) {
    auto kept = script(1, "Kept"), renamed = script(2, "Old name"), recoloured = script(3, "Colours"), gone = script(4, "Gone");
    for (const auto& s : {kept, renamed, recoloured, gone}) ASSERT_TRUE(launchers.add(*s).isSuccess());
    // Entries that are not script launchers stay whatever they hold.
    test::writeFile(root / "applications" / "other.desktop", "[Desktop Entry]\nName=Other\n");
    auto own = root / "applications" / "app.velmora.Velmora.script-notes.desktop";
    test::writeFile(own, "[Desktop Entry]\nName=Hand-made\n");

    auto keptEntry = *launchers.launcher(1);
    const auto keptInode = inode(keptEntry);
    const auto colourIcon = key(*launchers.launcher(3), "Icon");
    const auto oldIcon = test::readFile(colourIcon);
    const auto goneIcon = key(*launchers.launcher(4), "Icon");

    renamed->setFileURL("/scripts/New name.js");
    recoloured->fileVariables()->setIconColorName("red");
    launchers.update({kept, renamed, recoloured});

    EXPECT_EQ(inode(keptEntry), keptInode) << "a launcher that is right is not rewritten";
    ASSERT_TRUE(launchers.launcher(2));
    EXPECT_EQ(key(*launchers.launcher(2), "Name"), "New name");
    EXPECT_EQ(launch(*launchers.launcher(2)), std::vector<std::string>{ScriptLaunchers::runURL("New name")});
    EXPECT_NE(test::readFile(colourIcon), oldIcon) << "the new colour is drawn";
    EXPECT_FALSE(launchers.launcher(4));
    EXPECT_FALSE(std::filesystem::exists(goneIcon));
    EXPECT_TRUE(std::filesystem::exists(root / "applications" / "other.desktop"));
    EXPECT_TRUE(std::filesystem::exists(own));

    // No script listed at all: every launcher goes.
    launchers.update({});
    for (std::int64_t identifier : {1, 2, 3}) EXPECT_FALSE(launchers.launcher(identifier));
}

TEST_F(Launchers, AnUnwritableFolderIsAnErrorNotACrash) {
    ScriptLaunchers blocked{{"/proc/velmora-applications", root / "icons", "velmora"}};
    auto written = blocked.add(*script(1, "Any"));
    EXPECT_FALSE(written.isSuccess());
    EXPECT_TRUE(written.errorAs<std::runtime_error>());
}

}  // namespace
}  // namespace velmora
