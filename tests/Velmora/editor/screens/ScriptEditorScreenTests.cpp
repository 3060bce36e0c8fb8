// The script screen's passing notes in a real window: "The log was copied." says what
// just happened, so it goes away by itself after a few seconds, or at once when the
// next run starts; it never stands in for the state of the script.

#include "Velmora/editor/ScriptEditorScreen.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace velmora {
namespace {

TEST(ScriptEditorScreen, TheCopiedNoteGoesAwayByItselfOrAtTheNextRun) {
    ASSERT_TRUE(test::ensureDisplay());
    const auto file = test::makeTempDir("screen-notes") / "Note.js";
    std::ofstream(file) << "log('a')\n";
    Gtk::Window window;
    window.set_default_size(600, 500);
    auto screen = std::make_shared<ScriptEditorScreen>(FileRepresentation::forNewFile(file));
    window.set_child(screen->view());
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->isScriptPrepared(); }));
    auto note = [&]() -> Gtk::Label* {
        return test::findWidget<Gtk::Label>(screen->view(), [](Gtk::Label& label) {
            return label.get_text() == "The log was copied." && label.get_visible();
        });
    };

    // What the log's Share row does.
    screen->drawer().onShare();
    ASSERT_NE(note(), nullptr);
    screen->runScript();
    EXPECT_EQ(note(), nullptr) << "the note outlived the next run";

    screen->drawer().onShare();
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return note() == nullptr; }, 10000)) << "the note stays";
    // Long enough to read.
    EXPECT_GT(std::chrono::steady_clock::now() - shown, std::chrono::seconds(2));
    window.unset_child();
}

}  // namespace
}  // namespace velmora
