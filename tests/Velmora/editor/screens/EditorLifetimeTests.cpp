// The code editor gives back what it made when it goes: the app stays open all day and
// the script screen is opened and closed again and again, so a source view or its buffer
// kept per opening grows the app without end. The script screen is closed right after
// its first layout, before the work that layout queued has run.

#include "Velmora/editor/CodeTextView.h"
#include "Velmora/editor/ScriptEditorScreen.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(EditorLifetime, TheSourceViewAndItsBufferGoWithTheEditor) {
    ASSERT_TRUE(test::ensureDisplay());
    struct Case {
        const char* name;
        // Builds an editor, shows it in `window` and hands its code view to `watch`; the
        // editor goes when the returned holder is released.
        std::function<std::shared_ptr<void>(Gtk::Window& window, const std::function<void(CodeTextView&)>& watch)> open;
    };
    const Case cases[] = {
        {"the code view alone",
         [](Gtk::Window& window, const auto& watch) {
             auto view = std::make_shared<CodeTextView>();
             view->setText("log('x')\n");
             window.set_child(view->widget());
             watch(*view);
             return std::shared_ptr<void>(view.get(), [view, &window](void*) mutable {
                 window.unset_child();
                 view.reset();
             });
         }},
        {"the script screen",
         [](Gtk::Window& window, const auto& watch) {
             auto screen = std::make_shared<ScriptEditorScreen>(nullptr);
             window.set_child(screen->view());
             watch(screen->editor());
             return std::shared_ptr<void>(screen.get(), [screen, &window](void*) mutable {
                 window.unset_child();
                 screen.reset();
             });
         }},
    };
    for (const auto& c : cases) {
        test::LiveCount views, buffers;
        Gtk::Window window;
        window.set_default_size(500, 400);
        window.present();
        for (int i = 0; i < 5; ++i) {
            auto editor = c.open(window, [&](CodeTextView& view) {
                views.watch(view.sourceView());
                buffers.watch(view.buffer());
            });
            test::runMainLoopUntil([] { return false; }, 50);  // shown and laid out
            editor.reset();
            test::runMainLoopUntil([&] { return views.live == 0 && buffers.live == 0; }, 2000);
        }
        EXPECT_EQ(views.live, 0) << c.name;
        EXPECT_EQ(buffers.live, 0) << c.name;
    }
}

}  // namespace
}  // namespace velmora
