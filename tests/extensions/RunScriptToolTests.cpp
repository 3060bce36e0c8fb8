// velmora-run-script runs a script without a window: whatever would present something is
// refused at once with an error the script can catch, the run does not claim to be in the
// app, warnings of bridges and deprecations are printed, and the value it returned is
// printed after its end.

#include "ProcessRunner.h"
#include "support/TestSupport.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "platform/GRef.h"

#include <gio/gio.h>

#include <glib.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

test::ProcessResult runScript(const std::string& source) {
    auto file = test::makeTempDir("run-script") / "probe.js";
    test::writeFile(file, source);
    // Far below the 60-second time-out a presentation waited for before.
    return test::runTool("velmora-run-script", {file.string()}, "", std::chrono::seconds(30));
}

TEST(RunScriptTool, PresentationsAreRefusedAtOnce) {
    struct Case {
        const char* name;
        const char* call;
        const char* refusal;
    } cases[] = {
        {"alert", "new Alert().present()", "Alerts are not supported in velmora-run-script."},
        {"table", "new UITable().present()", "Presenting a table is not supported in velmora-run-script."},
        {"widget preview", "new ListWidget().presentSmall()", "Previewing widget is not supported in velmora-run-script."},
        {"text preview", "QuickLook.present('hello')", "Previewing text is not supported in velmora-run-script."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caught = runScript(std::string("try { await ") + c.call + " } catch (e) { log(e.message) }");
        EXPECT_FALSE(caught.killed);
        EXPECT_EQ(caught.exitStatus, 0) << caught.err;
        EXPECT_EQ(caught.out, std::string(c.refusal) + "\nScript ended without error.\n");
        // Uncaught, it ends the run with the error at the script's line.
        auto uncaught = runScript(std::string("log('first')\nawait ") + c.call);
        EXPECT_EQ(uncaught.exitStatus, 1) << uncaught.err;
        EXPECT_EQ(uncaught.out.rfind("first\nScript ended with an error: Error on line 2", 0), 0u) << uncaught.out;
        EXPECT_NE(uncaught.out.find(c.refusal), std::string::npos) << uncaught.out;
    }
}

// Without windows, the app's theme setting is the appearance in force: colours resolve
// for it, and Device reports it.
TEST(RunScriptTool, ColoursResolveForTheThemeSetting) {
    const char* probe = "log(Color.dynamic(Color.white(), Color.black()).hex + ' ' + Color.red().hex + ' ' +"
                        " Device.isUsingDarkAppearance())";
    struct Case {
        Theme theme;
        const char* out;
    } cases[] = {
        {Theme::dark, "000000 FF453A true\nScript ended without error.\n"},
        {Theme::light, "FFFFFF FF3B30 false\nScript ended without error.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.theme)));
        ASSERT_TRUE(SettingsStore().setTheme(c.theme));
        auto run = runScript(probe);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    SettingsStore().setTheme(Theme::system);
}

TEST(RunScriptTool, TheRunIsHeadlessAndItsReturnedValueIsPrinted) {
    struct Case {
        const char* name;
        const char* source;
        const char* out;
    } cases[] = {
        {"not in the app", "log(config.runsInApp + ' ' + config.runsWithSiri + ' ' + config.runsInWidget)",
         "false false false\nScript ended without error.\n"},
        {"whole number", "return 6 * 7", "Script ended without error.\nReturned value: 42\n"},
        {"text", "return 'done'", "Script ended without error.\nReturned value: \"done\"\n"},
        {"object", "return {a: 1, b: [2.5, 'x', null]}", "Script ended without error.\nReturned value: {\"a\":1,\"b\":[2.5,\"x\",null]}\n"},
        {"the output the script set wins", "Script.setShortcutOutput('set'); return 'returned'",
         "Script ended without error.\nReturned value: \"set\"\n"},
        {"nothing returned", "log('quiet')", "quiet\nScript ended without error.\n"},
        {"an error has no returned value", "throw new Error('stop')", "Script ended with an error: Error on line 1:16: stop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = runScript(c.source);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// Warnings that do not come through the script's own log functions reach the terminal
// too, in the order the script caused them, as its own warnings do.
TEST(RunScriptTool, BridgeWarningsAndDeprecationsArePrintedAsWarnings) {
    struct Case {
        const char* name;
        const char* source;
        const char* out;
    } cases[] = {
        {"a file that does not exist", "log(FileManager.local().readString('/nowhere/missing.txt')); log('after')",
         "warning: missing.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.\n"
         "null\nafter\nScript ended without error.\n"},
        {"a deprecated member", "logWarning('own'); console.logError('old')",
         "warning: own\nwarning: console.logError was deprecated in version 1.3. Use console.error(message) instead.\n"
         "error: old\nScript ended without error.\n"},
        {"the global object's console", "globalThis.console.warn('through the global object')",
         "warning: through the global object\nScript ended without error.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = runScript(c.source);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// The editor hides a script's header, and intents and widgets run the script after it:
// an error names the line the editor shows, here as there.
TEST(RunScriptTool, ErrorLinesAreTheLinesTheEditorShows) {
    const std::string header =
        "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
        "// icon-color: red; icon-glyph: magic;\n";
    struct Case {
        const char* name;
        std::string source;
        const char* ended;
    } cases[] = {
        {"after the header", header + "log('a')\n\nthrow new Error('third')", "Error on line 3:16: third"},
        {"no header", "log('a')\n\nthrow new Error('third')", "Error on line 3:16: third"},
        // Comments that hold no header variables are the script's own lines.
        {"comments, no header", "// notes\n// more notes\nthrow new Error('third')", "Error on line 3:16: third"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = runScript(c.source);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.out.find(std::string("Script ended with an error: ") + c.ended + "\n"), std::string::npos) << result.out;
    }
}

// A rejected bridge call the script does not catch ends the run naming the line of the
// call, as a thrown error names its own: on both ways scripts call native code.
TEST(RunScriptTool, AnUncaughtRejectionNamesTheLineOfTheCall) {
    struct Case {
        const char* name;
        const char* source;
        const char* ended;
    } cases[] = {
        {"a body that is not JSON", "log('a')\n\nawait new Request('data:text/plain,hello').loadJSON()",
         "Error on line 3: The data couldn't be read because it isn't in the correct format: the response body is not a "
         "JSON object or array."},
        {"a refused connection, in a function", "async function load() {\n  return await new Request('http://127.0.0.1:1/').load()\n}\nawait load()",
         "Error on line 2: "},
        {"not awaited at once", "const p = new Request('http://127.0.0.1:1/').loadString()\nlog('waiting')\nawait p", "Error on line 1: "},
        {"caught, the run ends without error", "try { await new Request('http://127.0.0.1:1/').load() } catch (e) { log('caught') }", nullptr},
    };
    for (const char* publicAPI : {"", "1"}) {
        SCOPED_TRACE(*publicAPI ? "through the engine's GLib API" : "through the engine's internals");
        if (*publicAPI) g_setenv("VELMORA_ENGINE_PUBLIC_API", publicAPI, TRUE);
        else g_unsetenv("VELMORA_ENGINE_PUBLIC_API");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto result = runScript(c.source);
            if (!c.ended) {
                EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
                continue;
            }
            EXPECT_EQ(result.exitStatus, 1) << result.err;
            EXPECT_NE(result.out.find(std::string("Script ended with an error: ") + c.ended), std::string::npos) << result.out;
        }
    }
    g_unsetenv("VELMORA_ENGINE_PUBLIC_API");
}

// A script without a header gets one written into its file, in place (the file's inode
// is the script's identity), by the first program that lists it. The tool read the file
// without the lock that writer holds, and now and then ran a file cut short, even an
// empty one: "Script ended without error." with nothing logged. The header writers and
// the tool start together, round after round; every run of the tool logs the script's line.
TEST(RunScriptTool, AScriptWhoseHeaderAnotherProgramWritesMeanwhileRunsWhole) {
    const auto scripts = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Documents";
    const auto file = scripts / "race.js";
    // Long enough that writing the header in front of it takes a while.
    std::string padding;
    for (int line = 0; line < 40000; ++line) padding += "// padding that makes rewriting the file take a while\n";
    auto spawn = [](const std::vector<std::string>& arguments) {
        auto launcher = adoptGRef(g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
        g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
        g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
        std::vector<const char*> argv;
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        GError* error = nullptr;
        auto process = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
        EXPECT_TRUE(process) << (error ? error->message : "");
        if (error) g_error_free(error);
        return process;
    };
    const std::string bin = VELMORA_BIN_DIR;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string line = "round " + std::to_string(round);
        // The widget's run ends once it has its widget.
        test::writeFile(file, "log('" + line + "')\nif (config.runsInWidget) Script.setWidget(new ListWidget())\n" + padding);
        std::vector<GRef<GSubprocess>> writers, runs;
        for (int i = 0; i < 2; ++i)
            writers.push_back(spawn({bin + "/velmora-widget", "timeline", "--family", "small", "--script", "race"}));
        for (int i = 0; i < 4; ++i) runs.push_back(spawn({bin + "/velmora-run-script", file.string()}));
        for (auto& run : runs) {
            ASSERT_TRUE(run);
            char* out = nullptr;
            char* err = nullptr;
            ASSERT_TRUE(g_subprocess_communicate_utf8(run.get(), nullptr, nullptr, &out, &err, nullptr));
            EXPECT_EQ(g_subprocess_get_exit_status(run.get()), 0) << err;
            EXPECT_EQ(std::string(out ? out : ""), line + "\nScript ended without error.\n") << err;
            g_free(out);
            g_free(err);
        }
        for (auto& writer : writers)
            if (writer) g_subprocess_communicate_utf8(writer.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
        // The header was written while the runs read: the race was run.
        EXPECT_EQ(test::readFile(file).rfind("// Variables used by Velmora.", 0), 0u);
    }
}

}  // namespace
}  // namespace velmora
