// The keyboard observer over an injected event source, and the accessory keys.

#include "Velmora/editor/model/KeyboardObserver.h"
#include "Velmora/editor/model/ScriptKeyboardAccessory.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Runs KeyboardObserver without a real keyboard. The observer hands its handler to a
// KeyboardEventSource, the fake keeps that handler so a test can send events by hand, and the
// observer updates its height and visibility and tells its delegate, which records the calls as
// text. Going to the background detaches the handler and coming back attaches it again. The
// accessory keys are tested apart, as a plain mapping from key to action.
class FakeSource : public KeyboardEventSource {
public:
    Handler handler;
    int starts = 0;
    void start(Handler h) override {
        ++starts;
        handler = std::move(h);
    }
    void stop() override { handler = nullptr; }
    void send(KeyboardEvent event) {
        // After stop the handler is empty, so an event sent in the background is dropped here.
        if (handler) handler(event);
    }
};

class Recorder : public KeyboardObserverDelegate {
public:
    std::vector<std::string> calls;
    void keyboardWillShow(KeyboardObserver&, double height, std::optional<Animation> a) override {
        // The curve options are added only when there is an animation, so the text also shows
        // whether one was passed.
        calls.push_back("show " + std::to_string(int(height)) + (a ? " " + std::to_string(a->curveOptions) : ""));
    }
    void keyboardWillHide(KeyboardObserver&, std::optional<Animation>) override { calls.push_back("hide"); }
    void keyboardWillChangeHeight(KeyboardObserver&, double height, std::optional<Animation>) override {
        calls.push_back("change " + std::to_string(int(height)));
    }
};

TEST(KeyboardObserver, ReportsShowChangeAndHide) {
    using K = KeyboardEvent::Kind;
    auto source = std::make_shared<FakeSource>();
    auto delegate = std::make_shared<Recorder>();
    KeyboardObserver observer(source);
    observer.delegate = delegate;

    // Order matters: a frame change counts only once the keyboard has been shown, so the height
    // stays 0 and the delegate hears nothing.
    source->send({K::willChangeFrame, 300, 0.25, 7});  // before any show: ignored
    EXPECT_EQ(observer.keyboardHeight(), 0);
    source->send({K::willShow, 300, 0.25, 7});
    source->send({K::willChangeFrame, 320, std::nullopt, 7});
    source->send({K::willHide, 320, 0.25, 7});
    // The curve 7 arrives shifted into the bits of the animation options: 7 × 65536 = 458752.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"show 300 458752", "change 320", "hide"}));
    EXPECT_FALSE(observer.isKeyboardVisible());
    EXPECT_EQ(observer.keyboardHeight(), 320);  // kept after hiding
    source->send({K::willShow, std::nullopt, std::nullopt, std::nullopt});
    // An event without height, duration or curve still reports a show, with height 0 and no
    // animation.
    EXPECT_EQ(delegate->calls.back(), "show 0");

    // Background and back: delivery resumes once, not twice.
    observer.applicationDidEnterBackground();
    source->send({K::willHide});
    // Still the four calls from before: show, change, hide and show 0.
    EXPECT_EQ(delegate->calls.size(), 4u);
    observer.applicationWillEnterForeground();
    observer.applicationWillEnterForeground();
    // One start came from building the observer and one from the first return to the foreground.
    // The second return must not start again, or events could be delivered twice.
    EXPECT_EQ(source->starts, 2);
    source->send({K::willHide});
    EXPECT_EQ(delegate->calls.size(), 5u);

    // A delegate gone: only the observer's own fields change.
    delegate.reset();
    source->send({K::willShow, 200});
    EXPECT_EQ(observer.keyboardHeight(), 200);
}

TEST(KeyboardObserver, TheDesktopSourceNeverFires) {
    auto delegate = std::make_shared<Recorder>();
    // Built without a source, the observer uses its default one and must still start out hidden.
    KeyboardObserver observer;
    observer.delegate = delegate;
    EXPECT_FALSE(observer.isKeyboardVisible());
    EXPECT_TRUE(delegate->calls.empty());
}

TEST(ScriptKeyboardAccessory, KeysActAsTheyShould) {
    using Key = ScriptKeyboardAccessory;
    using A = AccessoryAction::Kind;
    struct Case {
        Key key;
        A kind;
        std::u32string_view opening, closing;
        bool insertsOpening;
        std::u32string_view text;
    };
    // The two keys of a bracket carry the same pair and differ only in insertsOpening, which says
    // which half goes in at a cursor.
    const std::vector<Case> cases = {
        {Key::indent, A::indent, {}, {}, true, {}},
        {Key::unindent, A::unindent, {}, {}, true, {}},
        {Key::toggleComment, A::toggleComment, {}, {}, true, {}},
        {Key::leftCurlyBracket, A::insertPair, U"{", U"}", true, {}},
        {Key::rightCurlyBracket, A::insertPair, U"{", U"}", false, {}},
        {Key::leftSquareBracket, A::insertPair, U"[", U"]", true, {}},
        {Key::rightSquareBracket, A::insertPair, U"[", U"]", false, {}},
        {Key::leftParenthesis, A::insertPair, U"(", U")", true, {}},
        {Key::rightParenthesis, A::insertPair, U"(", U")", false, {}},
        {Key::dot, A::insertText, {}, {}, true, U"."},
        {Key::quote, A::insertPair, U"\"", U"\"", true, {}},
        {Key::equal, A::insertText, {}, {}, true, U"="},
        {Key::hideKeyboard, A::resignFocus, {}, {}, true, {}},
    };
    ASSERT_EQ(cases.size(), 13u);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        auto action = accessoryAction(c.key);
        EXPECT_EQ(action.kind, c.kind);
        EXPECT_EQ(action.opening, c.opening);
        EXPECT_EQ(action.closing, c.closing);
        // Only a pair gives insertsOpening a meaning; the true in the other rows is a filler and
        // is not compared.
        if (c.kind == A::insertPair) {
            EXPECT_EQ(action.insertsOpening, c.insertsOpening);
        }
        EXPECT_EQ(action.text, c.text);
        EXPECT_FALSE(accessoryAccessibleName(c.key).empty());
    }
    // Twelve keys in eight groups, unindent first; hide keyboard is not among them.
    auto groups = accessoryGroups();
    // Stops the test here on a wrong count, before groups[0] is indexed.
    ASSERT_EQ(groups.size(), 8u);
    size_t keys = 0;
    for (const auto& g : groups) keys += g.size();
    EXPECT_EQ(keys, 12u);
    EXPECT_EQ(groups[0][0], Key::unindent);
    // The row places one separator between neighbouring groups, so eight groups add seven entries
    // to the twelve keys.
    EXPECT_EQ(accessoryRow().size(), 12u + 7u);
}

}  // namespace
}  // namespace velmora
