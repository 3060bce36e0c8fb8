// Widgets built by scripts: the JSON they leave as, the type errors they raise, and
// the previews they ask of the run context.

#include "VelmoraKit/bridges/WidgetBridges.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/RunContextBase.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using nlohmann::json;

namespace velmora {
namespace {

class ScriptWidgets : public testing::Test {
protected:
    // The context comes from the run scope, so a test can change scope_->hooks later and the
    // bridges of this context follow.
    void SetUp() override { ctx_ = test::contextOfRun(scope_); }

    // Runs a script; returns its exception message, or "" when it ran through.
    std::string run(const std::string& source) {
        OwnedValue result = js::adopt(jsc_context_evaluate(ctx_.get(), source.c_str(), -1));
        JSCException* e = jsc_context_get_exception(ctx_.get());
        std::string message = e ? jsc_exception_get_message(e) : "";
        // Clears the exception so the next script isn't blamed for it.
        jsc_context_clear_exception(ctx_.get());
        return message;
    }
    // Evaluates an expression without looking at exceptions, so it is meant for reading state that
    // a script has already set up.
    OwnedValue value(const std::string& expression) {
        return js::adopt(jsc_context_evaluate(ctx_.get(), expression.c_str(), -1));
    }
    std::string text(const std::string& expression) { return js::toString(value(expression).get()); }

    // The widget data of the ListWidget in global `w`, identifiers replaced by their
    // order of first appearance so documents compare as values.
    json widget(const std::string& name = "w") {
        // Takes the native object behind the script value. A global that is no list widget gives a
        // null document, which fails the comparison instead of crashing the test.
        auto bridge = std::dynamic_pointer_cast<ListWidgetBridge>(js::nativeObject(value(name).get()));
        if (!bridge) return nullptr;
        // Identifiers come through unchanged. Comparing whole documents needs withoutIdentifiers,
        // while some tests compare the identifiers themselves.
        return bridge->snapshot().toJSON();
    }

    // Declared before the context, so it is destroyed after it.
    std::shared_ptr<RunScope> scope_ = RunScope::make();
    GRef<JSCContext> ctx_;
};

// Drops identifiers (checked on their own) so whole documents compare as values.
json withoutIdentifiers(json j) {
    // The document is taken by value, so the caller's copy keeps its identifiers for later checks.
    // Erasing a key that isn't there does nothing.
    if (j.is_object()) {
        j.erase("identifier");
        // The loop variable refers to the stored value, so the assignment replaces it in place at
        // every depth.
        for (auto& [key, v] : j.items()) v = withoutIdentifiers(v);
    } else if (j.is_array()) {
        for (auto& v : j) v = withoutIdentifiers(v);
    }
    return j;
}

json components(double r, double g, double b, double a) {
    return {{"red", r}, {"green", g}, {"blue", b}, {"alpha", a}};
}
json color(double r, double g, double b, double a = 1) {
    return {{"lightComponents", components(r, g, b, a)}, {"darkComponents", components(r, g, b, a)}};
}

// The styling of a text or date the script hasn't touched. It has no textColor key, because an
// unset text colour is left out rather than written as null.
json defaultStyling(json font = {{"type", "textStyle"}, {"textStyle", "body"}}) {
    return {{"textOpacity", 1.0},  {"lineLimit", 0},           {"font", font},
            {"shadowColor", color(0, 0, 0)}, {"shadowRadius", 0.0}, {"shadowOffset", {0.0, 0.0}},
            {"minimumScaleFactor", 1.0}};
}

TEST_F(ScriptWidgets, ANewListWidgetHasNoElementsAndNoOptionalValues) {
    ASSERT_EQ(run("var w = new ListWidget()"), "");
    // The unset values are missing from the document altogether, and with no elements there is no
    // identifier to strip.
    EXPECT_EQ(widget(), (json{{"type", "list"}, {"spacing", 0.0}, {"elements", json::array()}}));
}

TEST_F(ScriptWidgets, AScriptBuiltWidgetSerializesEveryElementAndValue) {
    // Sets values of every kind the document can carry, and leaves others alone, such as the
    // length of the second spacer, so that the expected JSON shows both written values and
    // defaults.
    ASSERT_EQ(run(R"(
        var w = new ListWidget()
        w.backgroundColor = new Color("#FF0000")
        var g = new LinearGradient()
        g.colors = [Color.dynamic(Color.white(), Color.black()), new Color("0000FF", 0.5)]
        g.locations = [0, 1]
        g.startPoint = new Point(0, 0)
        g.endPoint = new Point(1, 1)
        w.backgroundGradient = g
        w.spacing = 6
        w.setPadding(1, 2, 3, 4)
        w.url = "https://example.com/w"
        w.refreshAfterDate = new Date(Date.UTC(2001, 0, 2))
        var t = w.addText("Hello")
        t.font = Font.boldRoundedSystemFont(20)
        t.textColor = Color.dynamic(new Color("#FFFFFF"), new Color("#000000"))
        t.lineLimit = 2
        t.rightAlignText()
        t.url = "a b"
        var d = w.addDate(new Date(Date.UTC(2001, 0, 1, 0, 1)))
        d.applyTimerStyle()
        w.addSpacer(8)
        w.addSpacer()
        var s = w.addStack()
        s.layoutVertically()
        s.centerAlignContent()
        s.size = new Size(100, 0)
        s.cornerRadius = 4
        s.setPadding(5, 5, 5, 5)
        var inner = s.addText("In a stack")
        inner.font = Font.caption2()
    )"),
              "");
    // Dates are written as seconds since the start of 2001 in UTC: 2 January 2001 is 86400, and
    // one minute past midnight on 1 January is 60. The text's link "a b" is no valid URL and is
    // kept as written under rawOpenURL, while the widget's own link is under openURL. The spacer
    // made without a length has no length key.
    json expected = {
        {"type", "list"},
        {"backgroundColor", color(1, 0, 0)},
        {"backgroundGradient",
         {{"colors", {{{"lightComponents", components(1, 1, 1, 1)}, {"darkComponents", components(0, 0, 0, 1)}},
                      color(0, 0, 1, 0.5)}},
          {"locations", {0.0, 1.0}},
          {"startPoint", {0.0, 0.0}},
          {"endPoint", {1.0, 1.0}}}},
        {"padding", {1.0, 2.0, 3.0, 4.0}},
        {"spacing", 6.0},
        {"openURL", "https://example.com/w"},
        {"refreshAfterDate", 86400.0},
        {"elements",
         {{{"type", "text"},
           {"text", "Hello"},
           {"styling", [] {
                // Starts from the defaults and changes just what the script set. Bold is written
                // as weight 700.
                json s = defaultStyling({{"type", "roundedSystem"}, {"size", 20.0}, {"weight", 700.0}});
                s["lineLimit"] = 2;
                s["textColor"] = {{"lightComponents", components(1, 1, 1, 1)}, {"darkComponents", components(0, 0, 0, 1)}};
                return s;
            }()},
           {"horizontalTextAlignment", "right"},
           {"verticalTextAlignment", "top"},
           {"rawOpenURL", "a b"}},
          {{"type", "date"},
           {"date", 60.0},
           {"styling", defaultStyling()},
           {"dateStyle", "timer"},
           {"horizontalTextAlignment", "left"}},
          {{"type", "spacer"}, {"length", 8.0}},
          {{"type", "spacer"}},
          {{"type", "stack"},
           {"contentDirection", "vertical"},
           {"spacing", 0.0},
           {"alignment", "center"},
           {"elements",
            {{{"type", "text"},
              {"text", "In a stack"},
              {"styling", defaultStyling({{"type", "textStyle"}, {"textStyle", "caption2"}})},
              {"horizontalTextAlignment", "left"},
              {"verticalTextAlignment", "top"}}}},
           {"size", {100.0, 0.0}},
           {"cornerRadius", 4.0},
           {"borderWidth", 0.0},
           {"borderColor", color(0, 0, 0)},
           {"padding", {5.0, 5.0, 5.0, 5.0}}}}}};
    json actual = widget();
    // Strips a copy, because the identifiers in actual are checked next.
    EXPECT_EQ(withoutIdentifiers(actual), expected) << actual.dump(2);

    // Every element and styling carries its own upper-case UUID.
    std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    // A set drops duplicates, so its size falls short if two identifiers are equal.
    std::set<std::string> identifiers;
    for (const auto& e : actual["elements"]) {
        ASSERT_TRUE(std::regex_match(e["identifier"].get<std::string>(), uuid)) << e.dump();
        identifiers.insert(e["identifier"]);
        // Spacers and the stack have no styling of their own, and the text inside the stack isn't
        // visited.
        if (e.contains("styling")) identifiers.insert(e["styling"]["identifier"]);
    }
    // Text, date, two spacers and the stack give five identifiers, and the stylings of the text
    // and the date give two more.
    EXPECT_EQ(identifiers.size(), 7u) << "five elements, two stylings";
}

TEST_F(ScriptWidgets, WrongTypesRaiseTheTypeErrorAndKeepTheValue) {
    // Gives every object a known value first, so a failed call that changed something can be told
    // from one that did nothing.
    ASSERT_EQ(run(R"(
        var w = new ListWidget()
        var t = w.addText("x")
        var d = w.addDate(new Date(0))
        var s = w.addStack()
        var sp = w.addSpacer(3)
        t.url = "kept"
        w.url = "kept"
        w.setPadding(1, 1, 1, 1)
    )"),
              "");
    struct Case {
        const char* script;
        const char* check;  // an expression that is true when nothing changed
    };
    // Where the check is simply true, or compares something with itself, the effect can't be read
    // from the script. Those calls are covered by the counts and the padding checked in the JSON
    // at the end.
    const Case cases[] = {
        {"w.addText(5)", "w.addSpacer === w.addSpacer"},
        {"t.font = null", "t.font !== null"},
        {"t.shadowColor = null", "t.shadowColor.hex === '000000'"},
        {"t.lineLimit = 2.5", "t.lineLimit === 0"},
        {"t.textOpacity = '1'", "t.textOpacity === 1"},
        {"d.date = 0", "d.date.getTime() === 0"},
        {"s.addSpacer('8')", "true"},
        {"s.addDate(5)", "true"},
        {"s.size = null", "s.size.width === 0"},
        {"w.setPadding(2, 2, 'x', 2)", "true"},
        {"w.spacing = '4'", "w.spacing === 0"},
        {"sp.length = 'long'", "sp.length === 3"},
    };
    for (const auto& c : cases) {
        std::string message = run(c.script);
        // Tests that the message starts with this text, as the rest differs with the wanted and
        // given types.
        EXPECT_TRUE(message.rfind("Expected value of type ", 0) == 0) << c.script << ": " << message;
        EXPECT_EQ(text(c.check), "true") << c.script;
    }
    // The argument is evaluated first, so the type error leaves the script before the outer Error
    // is made.
    EXPECT_EQ(run("throw new Error(w.addText(5))"), "Expected value of type string but got value of type number.");
    // A number that is no whole number: the message names the kind of number wanted.
    for (const char* given : {"2.5", "NaN", "Infinity"}) {
        // The range named is that of a signed 64-bit integer, and the given number is quoted as
        // the script writes it.
        const std::string wanted = "Expected value of type Int (a whole number from -9223372036854775808 to 9223372036854775807) but got "
                                   "value of type number (" + std::string(given) + ").";
        EXPECT_EQ(run(std::string("t.lineLimit = ") + given), wanted);
        EXPECT_EQ(run(std::string("d.lineLimit = ") + given), wanted);
    }
    EXPECT_EQ(text("t.lineLimit === 0 && d.lineLimit === 0"), "true");

    // Nothing was added by the failed calls, and the padding is the one set before.
    json data = widget();
    // The four are the text, date, stack and spacer of the setup script.
    EXPECT_EQ(data["elements"].size(), 4u);
    // Three of the four arguments in setPadding(2, 2, 'x', 2) were valid, yet none of them was
    // applied.
    EXPECT_EQ(data["padding"], json({1.0, 1.0, 1.0, 1.0}));
    // Index 2 is the stack, where addSpacer('8') and addDate(5) were refused.
    EXPECT_EQ(data["elements"][2]["elements"].size(), 0u);
}

TEST_F(ScriptWidgets, ClearableValuesClearAndLinksStay) {
    // Every value is set before it is cleared, so a missing key below means it was removed, not
    // that it was never there. Null and undefined are both tried.
    ASSERT_EQ(run(R"(
        var w = new ListWidget()
        w.backgroundColor = Color.red()
        w.backgroundGradient = new LinearGradient()
        w.refreshAfterDate = new Date()
        w.url = "https://a"
        var t = w.addText("x")
        t.textColor = Color.blue()
        t.url = "https://t"
        var sp = w.addSpacer(10)
        w.backgroundColor = null
        w.backgroundGradient = undefined
        w.refreshAfterDate = null
        w.url = null
        t.textColor = null
        t.url = undefined
        sp.length = null
    )"),
              "");
    json data = widget();
    EXPECT_FALSE(data.contains("backgroundColor"));
    EXPECT_FALSE(data.contains("backgroundGradient"));
    EXPECT_FALSE(data.contains("refreshAfterDate"));
    // Links are the exception: assigning null or undefined raises nothing and keeps the earlier
    // link, for the widget as for the text.
    EXPECT_EQ(data["openURL"], "https://a");
    EXPECT_FALSE(data["elements"][0]["styling"].contains("textColor"));
    EXPECT_EQ(data["elements"][0]["rawOpenURL"], "https://t");
    // A spacer whose length is cleared looks like one made by addSpacer() without an argument.
    EXPECT_FALSE(data["elements"][1].contains("length"));
    EXPECT_EQ(text("w.url"), "https://a");
    EXPECT_EQ(text("sp.length"), "null");
}

// Dates a script can make that no widget instant can hold: far ones are kept at the
// nearest end of 1700 through 2250, an invalid one counts as no date.
TEST_F(ScriptWidgets, DatesOutsideWhatAWidgetHoldsAreClampedAndInvalidOnesDropped) {
    // The first numbers are the Unix times of 1 January 2250 and 1 January 1700. Subtracting
    // 978307200, the Unix time of 1 January 2001, turns them into the seconds the JSON uses.
    const double year2250 = 8835955200.0 - 978307200.0, year1700 = -8520336000.0 - 978307200.0;
    struct Case {
        const char* name;
        const char* date;
        std::optional<double> referenceSeconds;  // as serialized; none when no date is kept
        const char* yearReadBack;
    };
    const Case cases[] = {
        {"year 2300", "new Date(Date.UTC(2300, 0, 1))", year2250, "2250"},
        {"year -30000", "new Date(Date.UTC(-30000, 0, 1))", year1700, "1700"},
        {"invalid", "new Date(NaN)", std::nullopt, "none"},
        {"infinite", "new Date(Infinity)", std::nullopt, "none"},
        {"ordinary", "new Date(Date.UTC(2001, 0, 2))", 86400.0, "2001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A date can enter in three ways: as the refresh date, as an argument of addDate and
        // through the date setter. The last starts from a valid date, so an invalid one has to
        // remove it rather than be ignored.
        ASSERT_EQ(run(std::string("var d = ") + c.date + R"(
            var w = new ListWidget()
            w.refreshAfterDate = d
            var added = w.addDate(d)
            var set = w.addDate(new Date())
            set.date = d
        )"),
                  "");
        json data = widget();
        // Reading a missing key of this non-const document yields null, so an absent date and a
        // null one are treated alike. The list holds copies of the three values.
        for (const json& value : {data["refreshAfterDate"], data["elements"][0]["date"], data["elements"][1]["date"]}) {
            if (c.referenceSeconds) EXPECT_DOUBLE_EQ(value.get<double>(), *c.referenceSeconds);
            else EXPECT_TRUE(value.is_null()) << value;
        }
        // A dropped date reads back as null, and asking that for its year would throw, hence the
        // fallback text.
        EXPECT_EQ(text("w.refreshAfterDate ? w.refreshAfterDate.getUTCFullYear() : 'none'"), c.yearReadBack);
        EXPECT_EQ(text("added.date ? added.date.getUTCFullYear() : 'none'"), c.yearReadBack);
    }
}

TEST_F(ScriptWidgets, GettersHandOutCopiesAndWidgetDataIsASnapshot) {
    // The gradient is changed twice after it was assigned: once through the original, to 0.75, and
    // once through what the getter returned, to 0.5. If either shared its state with the widget,
    // 0.25 would be lost.
    ASSERT_EQ(run(R"(
        var w = new ListWidget()
        var t = w.addText("before")
        var s = w.addStack()
        var g = new LinearGradient()
        g.locations = [0.25]
        w.backgroundGradient = g
        g.locations = [0.75]
        var read = w.backgroundGradient
        read.locations = [0.5]
    )"),
              "");
    // Two reads give two different objects, so a script can't change the widget by changing what
    // it read.
    EXPECT_EQ(text("w.backgroundGradient !== w.backgroundGradient"), "true");
    EXPECT_EQ(text("t.textColor === null && t.shadowColor !== t.shadowColor"), "true");
    // Taken before the text changes. The first document must go on saying before, while the second
    // one says after.
    json first = widget();
    EXPECT_EQ(first["backgroundGradient"]["locations"], json({0.25}));
    ASSERT_EQ(run("t.text = 'after'"), "");
    json second = widget();
    EXPECT_EQ(first["elements"][0]["text"], "before");
    EXPECT_EQ(second["elements"][0]["text"], "after");
    // Text elements keep their identifier; a stack is rebuilt with a new one each time.
    EXPECT_EQ(first["elements"][0]["identifier"], second["elements"][0]["identifier"]);
    EXPECT_NE(first["elements"][1]["identifier"], second["elements"][1]["identifier"]);
}

TEST_F(ScriptWidgets, OnePictureShownInManyPlacesIsHeldOnce) {
    // The second picture is drawn by the same fill but comes from its own getImage call. It has to
    // count as another picture, because sharing goes by object and not by what is drawn.
    ASSERT_EQ(run(R"(
        var d = new DrawContext(); d.size = new Size(4, 4); d.fillRect(new Rect(0, 0, 4, 4))
        var picture = d.getImage()
        d.fillRect(new Rect(0, 0, 4, 4)); var other = d.getImage()
        var w = new ListWidget(); w.backgroundImage = picture
        w.addImage(picture); w.addImage(picture)
        var s = w.addStack(); s.backgroundImage = picture; s.addImage(picture); s.addImage(other)
    )"),
              "");
    auto bridge = std::dynamic_pointer_cast<ListWidgetBridge>(js::nativeObject(value("w").get()));
    ASSERT_TRUE(bridge);
    // Kept in a variable because list and stack below point into it.
    const WidgetData data = bridge->snapshot();
    const ListWidgetData& list = *data.list();
    ASSERT_EQ(list.elements.size(), 3u);
    const auto* stack = list.elements[2].as<WidgetStackElement>();
    // The stack must exist and hold both images before they are indexed below.
    ASSERT_TRUE(stack && stack->elements.size() == 2);
    // The comparisons that follow are between pointers, so they hold only if every place refers to
    // the same image object and not to an equal copy.
    const CodableImagePtr once = list.backgroundImage;
    ASSERT_TRUE(once);
    EXPECT_EQ(list.elements[0].as<WidgetImageElement>()->codableImage, once);
    EXPECT_EQ(list.elements[1].as<WidgetImageElement>()->codableImage, once);
    EXPECT_EQ(stack->backgroundImage, once);
    EXPECT_EQ(stack->elements[0].as<WidgetImageElement>()->codableImage, once);
    EXPECT_NE(stack->elements[1].as<WidgetImageElement>()->codableImage, once) << "another picture is another";
}

TEST_F(ScriptWidgets, StacksCannotNestBeyondWhatAWidgetDraws) {
    // Goes far past the limit; the first refused addStack throws and so ends the loop.
    std::string message = run("var w = new ListWidget(); var s = w.addStack(); for (var i = 0; i < 1000; i++) s = s.addStack()");
    EXPECT_EQ(message, "Stacks cannot be nested more than 64 levels deep.");
    // The stacks added before the refusal remain, and that deepest allowed tree must still turn
    // into widget data.
    EXPECT_NO_THROW(widget());
}

TEST_F(ScriptWidgets, ColoursFromHexTextsAndTheirReadableComponents) {
    struct Case {
        const char* construct;
        const char* hex;
        double alpha;
    };
    // Two digits are repeated three times, AB to ABABAB, and three digits twice, so F00 is F00F00
    // and not FF0000 as in CSS. Of eight digits the last two are the alpha, 80 being 128 of 255,
    // and they win over the argument 0.5. Surrounding spaces and a missing hash are accepted. Any
    // other form gives opaque black, even with an alpha argument.
    const Case cases[] = {
        {"new Color('#FF0000')", "FF0000", 1},
        {"new Color(' ff0000 ', 0.5)", "FF0000", 0.5},
        {"new Color('#FF000080', 0.5)", "FF0000", 0x80 / 255.0},
        {"new Color('#AB')", "ABABAB", 1},
        {"new Color('#F00')", "F00F00", 1},
        {"new Color('#ABCD', 0.5)", "000000", 1},
        {"new Color('')", "000000", 1},
        {"new Color('##FF0000')", "000000", 1},
        {"Color.white()", "FFFFFF", 1},
        {"Color.clear()", "000000", 0},
        {"Color.dynamic(Color.white(), Color.black())", "FFFFFF", 1},
    };
    // The dynamic colour of the table reads back as FFFFFF, its light half.
    for (const auto& c : cases) {
        EXPECT_EQ(text(std::string(c.construct) + ".hex"), c.hex) << c.construct;
        // Compared with a tolerance, since an alpha such as 128/255 has no exact binary form.
        EXPECT_NEAR(jsc_value_to_double(value(std::string(c.construct) + ".alpha").get()), c.alpha, 1e-9) << c.construct;
    }
    EXPECT_EQ(run("Color.dynamic(Color.white(), 'black')"), "Expected value of type Color but got value of type string.");
}

TEST_F(ScriptWidgets, GeometryValuesReadBackAndDropOrRefuseBadValues) {
    // Assigning text to a coordinate raises nothing here and keeps the old number, unlike the
    // wrong types given to text elements.
    ASSERT_EQ(run("var p = new Point(3, 4); p.x = 'a'; var z = new Size(10, 20); z.width = 'x'"), "");
    EXPECT_EQ(text("p.x + ',' + p.y"), "3,4");
    EXPECT_EQ(text("z.width + ',' + z.height"), "10,20");
    // Leaving out a constructor argument does raise an error.
    EXPECT_NE(run("var one = new Size(1)"), "");
    // The negative width is kept as given. The rectangle then spans from 10 - 4 = 6 to 10, which
    // is what minX and maxX report.
    ASSERT_EQ(run("var r = new Rect(10, 20, -4, 6)"), "");
    EXPECT_EQ(text("[r.width, r.minX, r.maxX].join()"), "-4,6,10");
    ASSERT_EQ(run("r.y = 1"), "");
    // Writing y also settles the width at 4, while x stays 10, so the span is now 10 to 14.
    EXPECT_EQ(text("[r.x, r.width, r.minX, r.maxX].join()"), "10,4,10,14");
    EXPECT_NE(run("r.size = 5"), "");
    // The refused size leaves all four numbers alone, including the y written before.
    EXPECT_EQ(text("[r.x, r.y, r.width, r.height].join()"), "10,1,4,6");
    ASSERT_EQ(run("r.origin = new Point(7, 8)"), "");
    // A new origin moves the rectangle and keeps its size.
    EXPECT_EQ(text("[r.x, r.y, r.width, r.height].join()"), "7,8,4,6");
}

TEST_F(ScriptWidgets, FontsFallBackToTheBodyStyleOnBadArguments) {
    EXPECT_NE(run("var bad = new Font(12, 'x')"), "");
    // Stores the expression's value in a global so that the native font behind it can be reached.
    // Something that is no font gives a null document, which matches none of the expectations.
    auto font = [&](const std::string& expression) {
        run("var __f = " + expression);
        auto bridge = std::dynamic_pointer_cast<FontBridge>(js::nativeObject(value("__f").get()));
        return bridge ? bridge->backingFont().toJSON() : json(nullptr);
    };
    EXPECT_EQ(font("new Font('Fira Code', 11)"), (json{{"type", "font"}, {"name", "Fira Code"}, {"size", 11.0}}));
    // The family, size and weight are separate keys: thin is 200, as bold is 700 for the rounded
    // font above.
    EXPECT_EQ(font("Font.thinMonospacedSystemFont(9)"), (json{{"type", "monospacedSystem"}, {"size", 9.0}, {"weight", 200.0}}));
    EXPECT_EQ(font("Font.title1()"), (json{{"type", "textStyle"}, {"textStyle", "title1"}}));
    EXPECT_EQ(run("Font.systemFont('12')"), "Expected value of type number but got value of type string.");
}

// A run context that records the previews it is asked for, and can refuse them.
struct RecordingHooks : RunContextBase {
    // An entry belongs to the dismissal with the same index, as both are added by one call.
    std::vector<std::pair<std::shared_ptr<WidgetData>, WidgetFamily>> previews;
    // Calling an entry tells the bridge that this preview was closed, which settles the script's
    // promise.
    std::vector<Dismissed> dismissals;
    // While this holds a message, a preview is refused with it and nothing is recorded.
    std::optional<std::string> refusal;

    using RunContextBase::presentPreview;
    // Returns with the preview still open; it ends when the test calls the stored dismissal.
    void presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) override {
        if (refusal) throw LocalizedError(*refusal);
        previews.emplace_back(widget, family);
        dismissals.push_back(std::move(didDismiss));
    }
    ExternalExecutorSource source() const override { return ExternalExecutorSource::hostApp; }

protected:
    // Has to leave by throwing, because it is declared not to return.
    [[noreturn]] void refuse(RunContextRequest) override { throw LocalizedError("Not available in tests."); }
};

TEST_F(ScriptWidgets, OnePreviewAtATimeSettlingWhenDismissed) {
    auto hooks = std::make_shared<RecordingHooks>();
    // The context was made in SetUp without these hooks, so the bridge has to look them up when a
    // preview is asked for.
    scope_->hooks = hooks;
    ASSERT_EQ(run(R"(
        var w = new ListWidget()
        w.addText("previewed")
        var settled = []
        w.presentMedium().then(() => settled.push("first"))
    )"),
              "");
    // The request reaches the hooks during the script itself, without waiting for the main loop.
    ASSERT_EQ(hooks->previews.size(), 1u);
    EXPECT_EQ(hooks->previews[0].second, WidgetFamily::systemMedium);
    EXPECT_EQ(hooks->previews[0].first->toJSON()["elements"][0]["text"], "previewed");

    // The error is thrown by the call and not given as a rejection, so run sees it and the
    // script's catch is never attached.
    EXPECT_EQ(run("w.presentSmall().catch(e => settled.push(e.message))"), "The widget is already presented.");
    EXPECT_EQ(hooks->previews.size(), 1u) << "the running preview is undisturbed";

    // Closes the first preview, which must both settle its promise and free the widget for
    // another.
    hooks->dismissals[0]();
    run("");  // lets the engine run the settled promises' reactions
    EXPECT_EQ(text("settled.join('|')"), "first") << "the refused call threw before a handler could be attached";

    ASSERT_EQ(run("w.presentLarge()"), "");
    EXPECT_EQ(hooks->previews.size(), 2u) << "presented again after the dismissal";

    // A refusing run context: its message is raised, and the widget is free again.
    hooks->refusal = "Previewing widget in event is not supported in notifications.";
    // A new widget is needed, because w is still presented after presentLarge, whose dismissal
    // isn't called.
    ASSERT_EQ(run("var other = new ListWidget()"), "");
    // Asked twice on purpose. If the refusal had left the widget marked as presented, the second
    // try would say so instead of repeating the message.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run("other.presentSmall()"), "Previewing widget in event is not supported in notifications.");

    // Without a run context nothing is shown and nothing is raised.
    scope_->hooks = nullptr;
    // The second call would raise the already presented error if the first one had marked the
    // widget without a context to close it.
    EXPECT_EQ(run("var third = new ListWidget(); third.presentSmall(); third.presentSmall()"), "");
}

}  // namespace
}  // namespace velmora
