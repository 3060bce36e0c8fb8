// Pasteboard: text and images copied and pasted back through the general pasteboard.

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "platform/GRef.h"
#include "platform/Pasteboard.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

namespace velmora {
namespace {

// A 1×1 PNG.
constexpr const char* kPixel = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

// Every call gets a new script context, so nothing but the general pasteboard carries over from
// one call to the next. An uncaught error comes back as text starting with "threw: ", which lets a
// test compare failures like results.
std::string evaluate(const std::string& source) {
    auto context = adoptGRef(jsc_context_new());
    BridgeInstaller::installAll(context.get());
    auto result = adoptGRef(jsc_context_evaluate(context.get(), source.c_str(), -1));
    // Checked before the result is converted, because a script that threw has no useful value. The
    // exception still belongs to the context and so is not adopted.
    if (JSCException* exception = jsc_context_get_exception(context.get()))
        return std::string("threw: ") + jsc_exception_get_message(exception);
    return js::toString(result.get());
}

class PasteboardBridgeTest : public ::testing::Test {
protected:
    // A new pasteboard for every test keeps copied content from leaking into the next one.
    void SetUp() override { platform::Pasteboard::setGeneral(std::make_shared<platform::InProcessPasteboard>()); }
    void TearDown() override { platform::Pasteboard::setGeneral(nullptr); }
};

TEST_F(PasteboardBridgeTest, TextAndImagesReplaceEachOther) {
    EXPECT_EQ(evaluate("String(Pasteboard.paste()) + ' ' + Pasteboard.pasteImage()"), "null null");
    EXPECT_EQ(evaluate("Pasteboard.copyString('héllo\\u{1F600}'); Pasteboard.paste() + ' ' + Pasteboard.pasteString()"),
              "héllo\xF0\x9F\x98\x80 héllo\xF0\x9F\x98\x80");
    // Read from the native side, so the text is known to have left the script context.
    EXPECT_EQ(platform::Pasteboard::general().string(), "héllo\xF0\x9F\x98\x80") << "reaches the general pasteboard";
    // The pasted image is 1 wide, and pasteString() gives null because copying the image replaced
    // the text.
    EXPECT_EQ(evaluate(std::string("Pasteboard.copyImage(Image.fromData(Data.fromBase64String('") + kPixel +
                       "')))\nlet i = Pasteboard.pasteImage(); (i instanceof Image) + ' ' + i.size.width + ' ' + Pasteboard.pasteString()"),
              "true 1 null");
    EXPECT_EQ(evaluate("Pasteboard.copy('back to text'); Pasteboard.pasteImage() + ' ' + Pasteboard.paste()"), "null back to text");
}

TEST_F(PasteboardBridgeTest, WrongTypesLeaveThePasteboardAlone) {
    // Set natively before the loop and checked after each case, so a failed copy that cleared or
    // changed the text would show.
    platform::Pasteboard::general().setString("kept");
    const std::pair<const char*, const char*> cases[] = {
        {"Pasteboard.copy(5)", "threw: Expected value of type string but got value of type number."},
        {"Pasteboard.copyString(null)", "threw: Expected value of type string but got value of type null."},
        {"Pasteboard.copyImage('x')", "threw: Expected value of type Image but got value of type string."},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(evaluate(source), expected) << source;
        EXPECT_EQ(platform::Pasteboard::general().string(), "kept") << source;
    }
}

}  // namespace
}  // namespace velmora
