// Reading script values as typed native values, and the names in mismatch messages.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/TypeCheck.h"
#include "VelmoraKit/runtime/TypeWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace velmora;

namespace {

// The script's result as text, or "exception: " and the message of what it threw.
std::string evaluateToText(JSCContext* ctx, const std::string& source) {
    // The source goes in as a C string with length -1, so it ends at its first zero byte. A script
    // that needs a zero character has to write it as an escape.
    std::string text = js::toString(js::adopt(jsc_context_evaluate(ctx, source.c_str(), -1)).get());
    // A throwing script still hands back a value, so the text made above is replaced here. The
    // prefix lets a row tell an uncaught error from a script that caught its error and returned
    // the message itself.
    if (JSCException* e = jsc_context_get_exception(ctx)) text = std::string("exception: ") + jsc_exception_get_message(e);
    // The context holds on to an uncaught exception. Without this, the next evaluation in the same
    // context would report the old error as its own.
    jsc_context_clear_exception(ctx);
    return text;
}

class PointBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(PointBridge)
public:
    // The instance is created with both coordinates at zero and then filled in, so make_shared
    // needs nothing but the default constructor. Both the script's constructor and offset go
    // through here.
    static std::shared_ptr<PointBridge> make(double x, double y) {
        auto p = std::make_shared<PointBridge>();
        p->x_ = x;
        p->y_ = y;
        return p;
    }
    double x() const { return x_; }
    void setX(double x) { x_ = x; }
    std::shared_ptr<PointBridge> offset(double dx, double dy) const { return make(x_ + dx, y_ + dy); }
    // A missing label falls back to "point". The casts to int drop the fraction, so that 1.0
    // prints as "1" and not as the "1.000000" that std::to_string gives for a double.
    static std::string describe(std::shared_ptr<PointBridge> p, std::optional<std::string> label) {
        return label.value_or("point") + ":" + std::to_string(int(p->x_)) + "," + std::to_string(int(p->y_));
    }
    // Takes a size instead of a text, so a script can ask for a huge native string without first
    // building one itself. With 2 ** 31 it really allocates 2147483648 bytes.
    static std::string text(double bytes) { return std::string(std::size_t(bytes), 'x'); }
    static void declare(ClassBuilder<PointBridge>& c) {
        c.constructor<&PointBridge::make>()
            .property<&PointBridge::x, &PointBridge::setX>("x")
            .method<&PointBridge::offset>("offset")
            .staticMethod<&PointBridge::describe>("describe")
            .staticMethod<&PointBridge::text>("text");
    }

private:
    double x_ = 0, y_ = 0;
};

// A second bridge class with nothing but a constructor. It gives the tests an object that is
// native yet of the wrong class when a Point is wanted.
class ColorBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ColorBridge)
public:
    static void declare(ClassBuilder<ColorBridge>& c) { c.constructor(); }
};

// A bare context with the two fixture classes installed.
class ScriptValues : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with its own context, and
    // globals declared by one test's scripts do not reach another. Rows inside a single test do
    // share them.
    void SetUp() override {
        ctx_ = adoptGRef(jsc_context_new());
        jsc_context_set_value(ctx_.get(), "Point", declareClass<PointBridge>(ctx_.get(), "Point").get());
        jsc_context_set_value(ctx_.get(), "Color", declareClass<ColorBridge>(ctx_.get(), "Color").get());
    }
    // An exception thrown by the source stays pending in the context. A test that expects one has
    // to fetch it with exceptionMessage, which also clears it. When the result is used as
    // eval(...).get(), the value lives until the end of that full expression.
    OwnedValue eval(const std::string& source) {
        return js::adopt(jsc_context_evaluate(ctx_.get(), source.c_str(), -1));
    }
    std::string exceptionMessage() {
        JSCException* e = jsc_context_get_exception(ctx_.get());
        // The message is copied into a std::string before the exception is cleared, because its
        // characters belong to the exception object. With no exception pending the result is the
        // empty string.
        std::string text = e ? jsc_exception_get_message(e) : "";
        jsc_context_clear_exception(ctx_.get());
        return text;
    }
    // Turns a typed read into text: the error's description when it is refused, "accepted" when it
    // passes. An exception that is no LocalizedError is not caught here and fails the test.
    template <typename T>
    std::string mismatch(const std::string& source) {
        try {
            typeCheck<T>(eval(source).get());
        } catch (const LocalizedError& e) {
            return e.description();
        }
        return "accepted";
    }
    GRef<JSCContext> ctx_;
};

}  // namespace

// Friend-free access to the fixture's helper for the table below.
class TypeCheckTable : public ScriptValues {
public:
    template <typename T>
    std::string run(const std::string& source) { return mismatch<T>(source); }
};

TEST_F(TypeCheckTable, AcceptsAndRejectsByTheTargetsRules) {
    // A template argument cannot be stored in a table row, so the lambdas below each fix one
    // target type behind the same signature, and a row picks its target by naming a lambda.
    struct Case {
        const char* source;
        std::function<std::string(TypeCheckTable&, const std::string&)> check;
        const char* expected;
    };
    // The range has uneven ends when values come as doubles. -(2**63) is exactly the smallest
    // int64 and passes, while 2**63 is one above the largest and is refused. The message prints it
    // as the script would, 9223372036854776000.
    auto asInt = [](TypeCheckTable& t, const std::string& s) { return t.run<int64_t>(s); };
    auto asInt32 = [](TypeCheckTable& t, const std::string& s) { return t.run<int>(s); };
    // A list that fails is described as a whole. For [1, 2.5] the culprit is 2.5, but the message
    // says [number], since both elements are numbers to the script, and it does not quote the
    // element.
    auto asInts = [](TypeCheckTable& t, const std::string& s) { return t.run<std::vector<int64_t>>(s); };
    auto asDouble = [](TypeCheckTable& t, const std::string& s) { return t.run<double>(s); };
    // Of the numbers tried, 1 passes as a boolean and 2 does not. The reverse is refused: true is
    // no number, as the member tests further down show.
    auto asBool = [](TypeCheckTable& t, const std::string& s) { return t.run<bool>(s); };
    auto asString = [](TypeCheckTable& t, const std::string& s) { return t.run<std::string>(s); };
    // A float target takes a number only if the float holds it without rounding. 0.5 is a power of
    // two and passes. 0.1 would be rounded, and so would 16777217, which is 2^24 + 1, the first
    // whole number a 32-bit float cannot hold.
    auto asFloat = [](TypeCheckTable& t, const std::string& s) { return t.run<float>(s); };
    auto asDate = [](TypeCheckTable& t, const std::string& s) { return t.run<Date>(s); };
    auto asPoint = [](TypeCheckTable& t, const std::string& s) { return t.run<std::shared_ptr<PointBridge>>(s); };
    auto asStrings = [](TypeCheckTable& t, const std::string& s) { return t.run<std::vector<std::string>>(s); };
    auto asDict = [](TypeCheckTable& t, const std::string& s) { return t.run<std::map<std::string, NativeValue>>(s); };
    auto asStringDict = [](TypeCheckTable& t, const std::string& s) { return t.run<std::map<std::string, std::string>>(s); };
    auto asAny = [](TypeCheckTable& t, const std::string& s) { return t.run<std::optional<NativeValue>>(s); };
    // Read directly, null is refused even for an optional text. As a call argument it counts as
    // absent, which DeclaredMembersCheckTheirArguments covers with Point.describe(p, null).
    auto asOptString = [](TypeCheckTable& t, const std::string& s) { return t.run<std::optional<std::string>>(s); };
    const char* ok = "accepted";
    // Object literals are wrapped in parentheses because a script statement that begins with a
    // brace is read as a block. The expected texts are compared to the letter, so rewording a
    // message means changing its rows too.
    const Case cases[] = {
        {"3.5", asInt, "Expected value of type Int (a whole number from -9223372036854775808 to 9223372036854775807) but got value of type number (3.5)."},
        {"'5'", asInt, "Expected value of type number but got value of type string."},
        {"3.0", asInt, ok},
        {"-0", asInt, ok},
        {"2**63", asInt, "Expected value of type Int (a whole number from -9223372036854775808 to 9223372036854775807) but got value of type number (9223372036854776000)."},
        {"-(2**63)", asInt, ok},
        {"NaN", asInt, "Expected value of type Int (a whole number from -9223372036854775808 to 9223372036854775807) but got value of type number (NaN)."},
        {"-Infinity", asInt, "Expected value of type Int (a whole number from -9223372036854775808 to 9223372036854775807) but got value of type number (-Infinity)."},
        {"2**31", asInt32, "Expected value of type Int32 (a whole number from -2147483648 to 2147483647) but got value of type number "
                           "(2147483648)."},
        {"'7'", asInt32, "Expected value of type number but got value of type string."},
        {"[1, 2.5]", asInts, "Expected value of type [Int (a whole number from -9223372036854775808 to 9223372036854775807)] but got "
                             "value of type [number]."},
        {"NaN", asDouble, ok},
        {"Infinity", asDouble, ok},
        {"true", asBool, ok},
        {"1", asBool, ok},
        {"2", asBool, "Expected value of type boolean but got value of type number."},
        {"5", asString, "Expected value of type string but got value of type number."},
        {"new Date(0)", asString, "Expected value of type string but got value of type Date."},
        {"0.5", asFloat, ok},
        {"0.1", asFloat, "Expected value of type Float (a number that a 32-bit float holds exactly) but got value of type number (0.1)."},
        {"16777217", asFloat, "Expected value of type Float (a number that a 32-bit float holds exactly) but got value of type number (16777217)."},
        {"null", asOptString, "Expected value of type string but got value of type null."},
        {"({x: 1, y: 2})", asPoint, "Expected value of type Point but got value of type {string: number}."},
        {"new Point(1, 2)", asPoint, ok},
        {"new Color()", asPoint, "Expected value of type Point but got value of type Color."},
        {"['a', 1, 'b']", asStrings, "Expected value of type [string] but got value of type [any]."},
        {"[]", asStrings, ok},
        {"[1, 2]", asDict, "Expected value of type {string: any} but got value of type [number]."},
        {"new Date(0)", asDict, "Expected value of type {string: any} but got value of type Date."},
        {"new Point(0, 0)", asDict, "Expected value of type {string: any} but got value of type Point."},
        {"({a: 'x', b: 1})", asStringDict, "Expected value of type {string: string} but got value of type {string: any}."},
        {"({a: 'x', b: 'y'})", asStringDict, ok},
        {"1234", asDate, "Expected value of type Date but got value of type number."},
        {"'2020-01-01'", asDate, "Expected value of type Date but got value of type string."},
        {"[1, 'a', new Date(0), {k: [true]}]", asAny, ok},
        {"undefined", asAny, "Expected value of type any but got value of type undefined."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check(*this, c.source), c.expected) << c.source;
}

// The engine ends the process when it is handed a text longer than its strings hold
// (FileManager.readString of a file over 2 GiB did that to the app); such a native text
// reaches the script as an error it can catch.
TEST_F(ScriptValues, ATextTooLongForTheEngineIsAnError) {
    // 2 ** 31 is 2147483648, one byte past the limit of 2147483647. The script catches the error
    // itself, so the expected text has no "exception: " prefix; with the prefix it would mean that
    // the catch was not reached.
    EXPECT_EQ(evaluateToText(ctx_.get(), "try { Point.text(2 ** 31) } catch (e) { e.message }"),
              "The text is too long for a script: it has 2147483648 bytes, and a script's text holds at most 2147483647.");
    // The same context still works after the refusal, and a short text passes through the same
    // method.
    EXPECT_EQ(evaluateToText(ctx_.get(), "Point.text(3)"), "xxx");
}

TEST_F(ScriptValues, ReadsTheVeryInstanceAndExactValues) {
    OwnedValue point = eval("new Point(3, 4)");
    // Two reads of one script object must give the same native pointer. A read that built a fresh
    // PointBridge with equal coordinates would pass the check on x but fail the comparison of
    // pointers.
    auto first = typeCheck<std::shared_ptr<PointBridge>>(point.get());
    auto second = typeCheck<std::shared_ptr<PointBridge>>(point.get());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->x(), 3);

    EXPECT_EQ(typeCheck<int64_t>(eval("-(2**63)").get()), INT64_MIN);
    EXPECT_EQ(millisecondsOf(typeCheck<Date>(eval("new Date(1500)").get())), 1500);
    // Reading as NativeValue goes through the whole tree. Objects become dictionaries, arrays
    // become lists, numbers become doubles (hence 1.0 below), and dates and bridge objects keep
    // their native form inside.
    auto any = typeCheck<NativeValue>(eval("({list: [1, 'a'], when: new Date(7), p: new Point(1, 1)})").get());
    const auto& dict = any.get<NativeDictionary>();
    EXPECT_EQ(dict.at("list"), NativeValue(NativeArray{1.0, "a"}));
    EXPECT_EQ(millisecondsOf(dict.at("when").get<Date>()), 7);
    // The instance is stored under its base type BridgeObject, so the concrete class has to be
    // recovered with a dynamic cast, which gives null for any other class.
    EXPECT_NE(std::dynamic_pointer_cast<PointBridge>(dict.at("p").get<std::shared_ptr<BridgeObject>>()), nullptr);
    // An invalid date inside a value stands for no value, as JSON writes it.
    auto invalid = typeCheck<NativeValue>(eval("({when: new Date('never'), list: [new Date(NaN)]})").get());
    // A default NativeValue is the null value. The invalid date keeps its key in the dictionary,
    // and its place in the list below, so neither changes in size.
    EXPECT_EQ(invalid.get<NativeDictionary>().at("when"), NativeValue());
    EXPECT_EQ(invalid.get<NativeDictionary>().at("list"), NativeValue(NativeArray{NativeValue()}));
}

// A dictionary reaches the script with every entry as a property of its own, whatever
// its key: what JSON.parse makes of a text, shortcut output read back, response headers.
TEST_F(ScriptValues, DictionariesKeepEveryKeyAsTheirOwnProperty) {
    struct Case {
        const char* name;
        const char* json;  // the script's own reading of the dictionary, and the expected result
    };
    const Case cases[] = {
        {"plain keys", R"({"a":1,"b":{"c":"x"}})"},
        {"a key named __proto__", R"({"__proto__":{"polluted":true},"k":1})"},
        {"a nested key named __proto__", R"({"n":{"__proto__":[1,2]}})"},
        {"a key with a zero byte beside its prefix", R"({"k":2,"k\u0000z":1})"},
        {"a key that is only a zero byte", R"({"\u0000":"zero"})"},
    };
    // Reports three things: the object's JSON, whether its prototype is still the ordinary one,
    // and whether "polluted" can be reached. Setting the key __proto__ by plain assignment would
    // replace the prototype instead, so the key would vanish from the JSON and the answers would
    // become false and true.
    OwnedValue describe = eval(
        "(function (o) { return JSON.stringify(o) + ' ' + (Object.getPrototypeOf(o) === Object.prototype) + ' ' + "
        "('polluted' in o) })");
    for (const auto& c : cases) {
        // The JSON parser makes __proto__ an ordinary own property, so the starting object is
        // right and a wrong result must come from one of the two conversions that follow.
        OwnedValue parsed = js::adopt(jsc_value_new_from_json(ctx_.get(), c.json));
        NativeValue native = typeCheck<NativeValue>(parsed.get());
        OwnedValue back = toJS(ctx_.get(), native);
        OwnedValue text = js::adopt(jsc_value_function_call(describe.get(), JSC_TYPE_VALUE, back.get(), G_TYPE_NONE));
        EXPECT_EQ(js::toString(text.get()), std::string(c.json) + " true false") << c.name;
    }
}

// A list of numbers reaches the script as an array of the very numbers its elements make
// one by one: the extremes of each type, integers past a double's exact range, negative
// zero, the smallest double, floats without a short decimal of their own, and NaN and
// the infinities.
TEST_F(ScriptValues, ListsOfNumbersArriveAsTheSameNumbers) {
    // Object.is is stricter than === where it matters here: it tells -0 from 0 and takes NaN as
    // equal to NaN. With === a lost sign would go unnoticed and the NaN list would fail.
    OwnedValue same = eval(
        "(function (a, b) { return Array.isArray(a) && a.length === b.length && a.every((x, i) => Object.is(x, b[i])) })");
    // The reference is the same list built element by element, not a literal. The check is
    // therefore that both routes agree, including on how they round values a script number cannot
    // hold.
    auto check = [&](const auto& values, const char* name) {
        OwnedValue whole = toJS(ctx_.get(), values);
        OwnedValue each = arrayOfElements(ctx_.get(), values);
        OwnedValue result =
            js::adopt(jsc_value_function_call(same.get(), JSC_TYPE_VALUE, whole.get(), JSC_TYPE_VALUE, each.get(), G_TYPE_NONE));
        EXPECT_TRUE(jsc_value_to_boolean(result.get())) << name << ": " << js::toString(whole.get());
    };
    // The last two lie beyond 2^53, where doubles are 2 apart. 9007199254740993 has no double of
    // its own and rounds to 9007199254740992, so both routes must round alike.
    check(std::vector<int64_t>{0, -1, 255, INT64_MAX, INT64_MIN, (int64_t(1) << 53) + 1, -(int64_t(1) << 53) - 3}, "int64");
    check(std::vector<int>{INT_MIN, INT_MAX, 0}, "int");
    check(std::vector<double>{0.1, -0.0, 5e-324, 1.7976931348623157e308, 1.0 / 3, -123456789.125}, "double");
    // 0.1f widened to a double is about 0.10000000149, not 0.1. A route that went through a short
    // decimal text such as "0.1" would give the script a different number.
    check(std::vector<float>{0.1f, -0.0f, 1e-45f, 3.4028235e38f, 16777216.0f, 1.0f / 3}, "float");
    check(std::vector<double>{1, NAN, INFINITY, -INFINITY}, "NaN and the infinities");
    // With no elements, every() is true by itself, so this row checks that the result is an array
    // and that its length is zero.
    check(std::vector<double>{}, "empty");
}

// A list of texts reaches the script as the same texts its elements make one by one:
// quotes, backslashes, control characters, characters beyond the basic plane, line and
// paragraph separators; and a list with a NUL or bytes that are no UTF-8 still arrives.
TEST_F(ScriptValues, ListsOfTextsArriveAsTheSameTexts) {
    // Also used with texts, where Object.is compares character by character. Array.isArray guards
    // against an object that merely has a length and indexes.
    OwnedValue same = eval(
        "(function (a, b) { return Array.isArray(a) && a.length === b.length && a.every((x, i) => Object.is(x, b[i])) })");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"", "plain", "say \"hi\"", "back\\slash", "tab\tnew\nline\rbell\x07", "\x1f\x7f", "\xC3\xA9 \xF0\x9F\x99\x82",
         "\xE2\x80\xA8\xE2\x80\xA9", "]\",\"[", "\\u0041"},
        {"before", std::string("nul\0inside", 11), "after"},
        {"before", "\xFF\xFE no UTF-8", "after"},
    };
    for (const auto& values : cases) {
        OwnedValue whole = toJS(ctx_.get(), values);
        OwnedValue each = arrayOfElements(ctx_.get(), values);
        OwnedValue result =
            js::adopt(jsc_value_function_call(same.get(), JSC_TYPE_VALUE, whole.get(), JSC_TYPE_VALUE, each.get(), G_TYPE_NONE));
        // This proves that the two routes agree. What the bytes that are no UTF-8 turn into is not
        // fixed here.
        EXPECT_TRUE(jsc_value_to_boolean(result.get())) << js::toString(whole.get());
    }
    // The list is the script's own to change.
    OwnedValue list = toJS(ctx_.get(), std::vector<std::string>{"a", "b"});
    // A push would throw on a frozen array, so the joined "abc" shows that the array can be
    // extended like one the script made.
    OwnedValue push = eval("(function (a) { a.push('c'); return a.join('') })");
    OwnedValue joined = js::adopt(jsc_value_function_call(push.get(), JSC_TYPE_VALUE, list.get(), G_TYPE_NONE));
    EXPECT_EQ(js::toString(joined.get()), "abc");
}

// A text is handed to the engine without a copy of our own: the string the script gets
// must be the engine's, whatever becomes of ours after.
TEST_F(ScriptValues, ATextHandedOverIsTheEnginesOwn) {
    // Held by pointer so that it can be freed in mid-test. The text is long and has a character
    // outside ASCII; its start, "h\xC3\xA9llo ", takes 7 bytes because the accented letter takes
    // two.
    auto text = std::make_unique<std::string>("h\xC3\xA9llo " + std::string(100000, 'x'));
    OwnedValue value = js::string(ctx_.get(), *text);
    // The order matters: hand over, overwrite, free, and then read back. If the script's string
    // still used our buffer, the text read would show z characters or freed memory.
    std::fill(text->begin(), text->end(), 'z');
    text.reset();
    const std::string back = js::toString(value.get());
    EXPECT_EQ(back.substr(0, 7), "h\xC3\xA9llo ");
    EXPECT_EQ(back.size(), 7u + 100000u);
}

TEST_F(ScriptValues, CyclesAndDeepNestingFailInsteadOfOverflowing) {
    // An object holding itself, a list holding itself, and a chain of 100000 nested objects. The
    // last has no cycle, so detecting repeated objects is not enough and depth has to be limited
    // as well.
    for (const char* source : {"var o = {}; o.self = o; o", "var a = []; a.push(a); a",
                               "var d = {}; var c = d; for (let i = 0; i < 100000; i++) { c.n = {}; c = c.n }; d"}) {
        try {
            // The next line is reached only if the value was accepted. An exception of another
            // type is not caught by the handler and fails the test.
            typeCheck<NativeValue>(eval(source).get());
            ADD_FAILURE() << "accepted " << source;
        } catch (const TypeCheckerError& e) {
            EXPECT_EQ(e.kind(), TypeCheckerError::Kind::cannotTypeCheckValue) << source;
        }
        // Naming such a value for a mismatch message must not recurse without end either.
        EXPECT_EQ(mismatch<std::string>(source), "Expected value of type string but got value of type any.") << source;
    }
    // A value met twice without a cycle is fine.
    EXPECT_NO_THROW(typeCheck<NativeValue>(eval("var s = {v: 1}; ({a: s, b: s})").get()));
}

TEST_F(ScriptValues, WhatAConversionProducesIsBounded) {
    struct Case {
        const char* name;
        const char* source;
    };
    // The bound is 2 ** 22, or 4194304, entries for the whole value. In the third row the inner
    // list has 4194303 and fits alone, but its two neighbours and the outer list's two entries
    // bring the total to 4194307. Setting length stores no elements, so these sources cost the
    // script little.
    const Case cases[] = {
        {"length set to the largest array length", "var a = []; a.length = 4294967295; a"},
        {"one element past the bound", "var a = [1]; a.length = 2 ** 22 + 1; a"},
        {"elements of nested lists count together", "var a = []; a.length = 2 ** 22 - 1; [[1, 2], a]"},
        {"entries of a dictionary count", "var a = []; a.length = 2 ** 22; ({a, b: 1})"},
    };
    for (const auto& c : cases) {
        try {
            typeCheck<NativeValue>(eval(c.source).get());
            ADD_FAILURE() << "accepted " << c.name;
        } catch (const TypeCheckerError& e) {
            // Size has a kind of its own, apart from the cannotTypeCheckValue that cycles and deep
            // nesting give, so a caller can tell the two apart.
            EXPECT_EQ(e.kind(), TypeCheckerError::Kind::valueTooLarge) << c.name;
            EXPECT_EQ(e.description(), "The value is too large to be converted.") << c.name;
        }
    }
    // The same bounds, made small: text counts too, also text a getter makes anew on
    // every read, and so do the keys of dictionaries.
    struct SmallCase {
        const char* name;
        const char* source;
        bool fits;
    };
    // The limits are 10 entries and 100 bytes of text. The getters give 3 * 40 = 120 bytes, too
    // many even before their keys are counted. A key of 99 bytes fits, and the two bytes of "lm"
    // bring it to 101.
    const SmallCase small[] = {
        {"ten elements fit", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", true},
        {"eleven do not", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]", false},
        {"100 bytes of text fit", "['x'.repeat(50), 'y'.repeat(50)]", true},
        {"101 do not", "['x'.repeat(50), 'y'.repeat(51)]", false},
        {"text from getters", "var o = {}; for (let i = 0; i < 3; i++) Object.defineProperty(o, 'k' + i, {enumerable: true, get: () => 'x'.repeat(40)}); o", false},
        {"keys are text", "({['k'.repeat(99)]: 1})", true},
        {"keys are text past the bound", "({['k'.repeat(99)]: 1, lm: 2})", false},
    };
    for (const auto& c : small) {
        // Each row gets a new path, so that nothing counted for one row weighs on the next.
        typecheck::ConversionPath path(10, 100);
        OwnedValue value = eval(c.source);
        if (c.fits) {
            EXPECT_NO_THROW(typecheck::nativeForm(value.get(), path)) << c.name;
        } else {
            EXPECT_THROW(typecheck::nativeForm(value.get(), path), TypeCheckerError) << c.name;
        }
    }
    // A typed list is bounded alike, and a sparse list within the bound converts with
    // its holes as null.
    EXPECT_THROW(typeCheck<std::vector<std::string>>(eval("var a = []; a.length = 4294967295; a").get()), TypeCheckerError);
    // Assigning a[3] gives a list of length 4 with three holes. They are kept as nulls, so the 1
    // stays at index 3.
    EXPECT_EQ(typeCheck<NativeValue>(eval("var a = []; a[3] = 1; a").get()), NativeValue(NativeArray{{}, {}, {}, 1.0}));
}

// Needs no script context, as the writer works on the notation's text alone. Optionals are dropped
// at any depth, the number types all become "number", PointBridge is named Point as scripts know
// it, and an unknown plain name such as GdkPixbuf becomes "any".
TEST(TypeWriter, NamesTypeNotations) {
    const std::pair<const char*, const char*> cases[] = {
        {"String", "string"}, {"Int", "number"}, {"Double", "number"}, {"Float", "number"}, {"CGFloat", "number"},
        {"Bool", "boolean"}, {"Date", "Date"}, {"Any", "any"}, {"Optional<Optional<Date>>", "Date"},
        {"Array<String>", "[string]"}, {"Optional<Array<Int>>", "[number]"}, {"Array<PointBridge>", "[Point]"},
        {"Dictionary<String, Any>", "{string: any}"}, {"Dictionary<String, String>", "{string: string}"},
        {"ColorBridge", "Color"}, {"GdkPixbuf", "any"},
    };
    for (const auto& [notation, name] : cases) EXPECT_EQ(TypeWriter::writeTypeForTypeNotation(notation), name) << notation;

    // The 3 in the message is what splitting at each comma gives: String, then Dictionary<String,
    // then Int>. A dictionary as the value type of another is therefore refused, not written out.
    try {
        TypeWriter::writeTypeForTypeNotation("Dictionary<String, Dictionary<String, Int>>");
        ADD_FAILURE();
    } catch (const TypeWriterError& e) {
        EXPECT_EQ(e.description(), "Encountered an unexpected number (3) of key/value components in a dictionary type while writing type for class.");
    }
    // An unknown name around angle brackets is an error, while an unknown plain name is written as
    // "any".
    try {
        TypeWriter::writeTypeForTypeNotation("Set<String>");
        ADD_FAILURE();
    } catch (const TypeWriterError& e) {
        EXPECT_EQ(e.description(), "Encountered unsupported wrapper idenitifer 'Set' while writing type for class.");
    }
}

TEST_F(ScriptValues, NamesScriptValues) {
    // The value's text form has a say. Math.max is named "function" because its text contains the
    // native code marker, a function written in script is named as an object without entries, and
    // a plain string spelled like a native function is named "function" too.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "number"}, {"3.5", "number"}, {"'s'", "string"}, {"true", "boolean"}, {"new Date()", "Date"},
        {"[1, 2]", "[number]"}, {"[1, 'a']", "[any]"}, {"[]", "[any]"}, {"({a: 1})", "{string: number}"},
        {"({a: 1, b: 'x'})", "{string: any}"}, {"({})", "{any: any}"}, {"Math.max", "function"},
        {"(function f() {})", "{any: any}"}, {"new Color()", "Color"}, {"undefined", "undefined"}, {"null", "null"},
        {"'function x() { [native code] }'", "function"},
    };
    for (const auto& [source, name] : cases) EXPECT_EQ(TypeWriter::writeTypeOf(eval(source).get()), name) << source;
    // A symbol is given no name, not even "any", so a caller that names arbitrary values has to be
    // ready for this error.
    EXPECT_THROW(TypeWriter::writeTypeOf(eval("Symbol('s')").get()), TypeWriterError);
}

// A list longer than any conversion takes is named "any" as soon as its length is read:
// its text form alone would join billions of empty elements (gigabytes of commas), or
// ask a proxy for each of a billion elements.
TEST_F(ScriptValues, ListsTooLongToConvertAreNamedAtOnce) {
    // Both lengths are far past the conversion bound of 4194304. The proxy wraps a real array, so
    // it counts as an array to the script while its length is invented by the handler.
    const std::pair<const char*, const char*> cases[] = {
        {"length set to the largest array length", "var a = []; a.length = 4294967295; a"},
        {"a proxy answering a length of a billion", "new Proxy([], {get: (t, k) => k === 'length' ? 1e9 : t[k]})"},
    };
    for (const auto& [name, source] : cases) {
        // The name is plain "any", not "[any]", which is what a short mixed list or an empty one
        // gets.
        EXPECT_EQ(TypeWriter::writeTypeOf(eval(source).get()), "any") << name;
        EXPECT_EQ(mismatch<std::string>(source), "Expected value of type string but got value of type any.") << name;
    }
    // Within the bound, a list's text form still decides first.
    EXPECT_EQ(TypeWriter::writeTypeOf(eval("['function', '[native code]']").get()), "function");
}

TEST_F(ScriptValues, DeclaredMembersCheckTheirArguments) {
    // The Point that offset returns is a new native object wrapped for the script; reading x from
    // it shows that the result is a full Point and not a plain copy.
    EXPECT_EQ(js::toString(eval("new Point(1, 2).offset(1, 1).x").get()), "2");
    EXPECT_EQ(js::toString(eval("Point.describe(new Point(1, 2))").get()), "point:1,2");
    EXPECT_EQ(js::toString(eval("Point.describe(new Point(1, 2), null)").get()), "point:1,2");
    EXPECT_EQ(js::toString(eval("Point.describe(new Point(1, 2), 'p')").get()), "p:1,2");

    struct Case {
        const char* source;
        const char* message;
    };
    // A missing argument is checked as undefined and refused, not taken as zero. The last row
    // passes a cyclic object, so building the message has to cope with the cycle too.
    const Case cases[] = {
        {"new Point('1', 2)", "Expected value of type number but got value of type string."},
        {"new Point(1)", "Expected value of type number but got value of type undefined."},
        {"new Point(1, 2).offset(1, true)", "Expected value of type number but got value of type boolean."},
        {"Point.describe({x: 1})", "Expected value of type Point but got value of type {string: number}."},
        {"Point.describe(new Point(1, 2), 5)", "Expected value of type string but got value of type number."},
        {"var p = new Point(1, 2); p.x = 'nine'", "Expected value of type number but got value of type string."},
        {"var o = {}; o.self = o; Point.describe(new Point(0, 0), o)", "Expected value of type string but got value of type any."},
    };
    for (const auto& c : cases) {
        // The result is dropped because the outcome is the pending exception. exceptionMessage
        // then clears it, so each row starts without one, and a row that threw nothing would give
        // "" and fail.
        eval(c.source);
        EXPECT_EQ(exceptionMessage(), c.message) << c.source;
    }
    // A refused property value leaves the stored one in place.
    EXPECT_EQ(js::toString(eval("var q = new Point(4, 2); try { q.x = '9' } catch (e) {}; q.x").get()), "4");
}

TEST_F(ScriptValues, ArgumentCheckRaisesOnlyInsideAScriptCall) {
    // Outside a call from a script there is no current context: nothing is raised.
    EXPECT_FALSE(typeCheckArgument<int64_t>(eval("'x'").get()).has_value());
    EXPECT_EQ(jsc_context_get_exception(ctx_.get()), nullptr);
    EXPECT_EQ(TypeCheckerError::cannotTypeCheckValue().description(), "The value could not be type checked.");
}

namespace {
// Counts its live instances: every object the engine was given must be released with
// the context that holds it.
class CountedBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(CountedBridge)
public:
    // Shared by all contexts in the process, so the counts in the test hold only while no other
    // instance is alive when it starts.
    static inline int alive = 0;
    CountedBridge() { ++alive; }
    ~CountedBridge() override { --alive; }
    // Like the geometry constructors: a bad argument raises the script error and counts as 0.
    static std::shared_ptr<CountedBridge> construct(CallContext& call) {
        typeCheckArgument<double>(call.argument(0));
        return std::make_shared<CountedBridge>();
    }
    static void declare(ClassBuilder<CountedBridge>& c) { c.constructor<&CountedBridge::construct>(); }
};
}  // namespace

TEST(ClassBuilderConstructor, AnObjectBuiltBesideARaisedErrorIsReleased) {
    {
        auto ctx = adoptGRef(jsc_context_new());
        jsc_context_set_value(ctx.get(), "Counted", declareClass<CountedBridge>(ctx.get(), "Counted").get());
        // The global variable kept holds on to the first object so that it cannot be collected,
        // while refused shows that the second call did throw inside the script.
        auto result = js::adopt(jsc_context_evaluate(
            ctx.get(), "var kept = new Counted(1); var refused = 0; try { new Counted('x') } catch (e) { refused++ }; refused", -1));
        EXPECT_EQ(js::toString(result.get()), "1");
        // Two instances were built and one is left while the context still lives, so the refused
        // one is released at once and does not wait for the context to end.
        EXPECT_EQ(CountedBridge::alive, 1);
    }
    EXPECT_EQ(CountedBridge::alive, 0);
}

namespace {
// Two read-write texts whose native reads are counted.
class LabelBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(LabelBridge)
public:
    // One counter for all instances, set back to zero before each step. It shows whether a value
    // came from the native getter or from the remembered ones.
    static inline int nativeReads = 0;
    static std::shared_ptr<LabelBridge> make(std::string title) {
        auto label = std::make_shared<LabelBridge>();
        label->title_ = std::move(title);
        return label;
    }
    std::string title() const {
        ++nativeReads;
        return title_;
    }
    void setTitle(std::string title) { title_ = std::move(title); }
    // Derived from title_, so setting the title changes this property as well. That is why an
    // assignment has to drop all of an object's remembered values and not just the one assigned.
    std::string subtitle() const {
        ++nativeReads;
        return "sub " + title_;
    }
    void setSubtitle(std::string) {}
    static void declare(ClassBuilder<LabelBridge>& c) {
        c.constructor<&LabelBridge::make>()
            .property<&LabelBridge::title, &LabelBridge::setTitle>("title")
            .property<&LabelBridge::subtitle, &LabelBridge::setSubtitle>("subtitle");
    }

private:
    std::string title_;
};
}  // namespace

// Values handed over in bulk answer reads without native calls, until the script
// assigns to the object; nothing about them is visible to the script.
TEST(ClassBuilderRememberedValues, AnswerReadsUntilTheScriptAssigns) {
    auto ctx = adoptGRef(jsc_context_new());
    jsc_context_set_value(ctx.get(), "Label", declareClass<LabelBridge>(ctx.get(), "Label").get());
    auto eval = [&](const std::string& source) { return evaluateToText(ctx.get(), source); };
    // The object's visible shape is recorded before any values are handed over, from an object
    // that gets none, to serve as the baseline for the row that looks for traces.
    eval("var labels = [new Label('a'), new Label('b'), new Label('c')]; var plain = new Label('d');"
         "var shapeBefore = JSON.stringify([Object.getOwnPropertyNames(plain), Object.getOwnPropertySymbols(plain), Object.keys(plain), plain])");
    OwnedValue labels = js::adopt(jsc_context_get_value(ctx.get(), "labels"));
    // The first two are handed values that differ from the native ones, to tell which answered;
    // the third is left to native reads.
    rememberPropertyValues(ctx.get(), labels.get(), R"(["title"])", R"([["A \"quoted\"\n\u2028 😀"], [null], null])");

    LabelBridge::nativeReads = 0;
    struct Case {
        const char* what;
        const char* script;
        const char* expected;
        int nativeReads;
    };
    // The rows run in order on the same objects, so those that assign must stay last. Names
    // declared with const or let at the top level last for the whole context, so a new row must
    // not declare s, saved, used, spy or t again.
    const Case cases[] = {
        {"a handed-over text", "labels[0].title", "A \"quoted\"\n\u2028 😀", 0},
        {"a handed-over null", "String(labels[1].title)", "null", 0},
        {"a property not handed over", "labels[0].subtitle", "sub a", 1},
        {"an object handed nothing", "labels[2].title", "c", 1},
        {"an object not in the hand-over", "plain.title", "d", 1},
        {"a prototype property of the same name does not leak in",
         "Object.prototype.subtitle = 'polluted'; const s = labels[0].subtitle; delete Object.prototype.subtitle; s", "sub a", 1},
        {"nothing shows on the object",
         "JSON.stringify([Object.getOwnPropertyNames(labels[0]), Object.getOwnPropertySymbols(labels[0]), Object.keys(labels[0]), "
         "labels[0]]) === shapeBefore",
         "true", 0},
        {"another receiver reads natively",
         "Reflect.get(Object.getPrototypeOf(plain), 'title', plain) + (() => { try { return Reflect.get(Object.getPrototypeOf(plain), 'title', 5) } catch (e) { return ' threw' } })()",
         "d threw", 1},
        {"methods a script replaced are not what reads the values",
         "const saved = [WeakMap.prototype.get, WeakMap.prototype.has, Function.prototype.call, Function.prototype.apply];"
         "let used = 0; const spy = function () { used++; return undefined };"
         "WeakMap.prototype.get = WeakMap.prototype.has = Function.prototype.call = Function.prototype.apply = spy;"
         "const t = labels[1].title;"
         "WeakMap.prototype.get = saved[0]; WeakMap.prototype.has = saved[1]; Function.prototype.call = saved[2];"
         "Function.prototype.apply = saved[3];"
         "String(t) + ' ' + used",
         "null 0", 0},
        {"an assignment drops the object's values", "labels[0].title = 'x'; labels[0].title + ' ' + labels[0].subtitle", "x sub x", 2},
        {"the other objects keep theirs", "String(labels[1].title)", "null", 0},
        {"a refused assignment drops them too", "try { labels[1].title = 5 } catch (e) {}; labels[1].title", "b", 1},
    };
    for (const auto& c : cases) {
        // The reset has to come before the script and the count check after it. Reads made by an
        // earlier row would otherwise be added to this one.
        LabelBridge::nativeReads = 0;
        EXPECT_EQ(eval(c.script), c.expected) << c.what;
        EXPECT_EQ(LabelBridge::nativeReads, c.nativeReads) << c.what;
    }
}

namespace {
// Three read-write properties and one read-only one, each over members of its own.
class SwatchBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(SwatchBridge)
public:
    // The getters put "r" or "g" in front of the stored text, so a property wired to the wrong
    // getter shows up in the result and a swapped setter shows up as the wrong letter after it.
    std::string red() const { return "r" + red_; }
    void setRed(std::string v) { red_ = std::move(v); }
    std::string green() const { return "g" + green_; }
    void setGreen(std::string v) { green_ = std::move(v); }
    double alpha() const { return alpha_; }
    void setAlpha(double v) { alpha_ = v; }
    std::string label() const { return red_ + green_; }
    static void declare(ClassBuilder<SwatchBridge>& c) {
        // The read-only label stands between the read-write ones on purpose of the order check:
        // the list of accessors must skip it and still keep red, green, alpha.
        c.constructor()
            .property<&SwatchBridge::red, &SwatchBridge::setRed>("red")
            .property<&SwatchBridge::label>("label")
            .property<&SwatchBridge::green, &SwatchBridge::setGreen>("green")
            .property<&SwatchBridge::alpha, &SwatchBridge::setAlpha>("alpha");
    }

private:
    std::string red_, green_;
    double alpha_ = 1;
};
}  // namespace

// Read-write properties are accessors on the prototype, defined in the declared order,
// each over its own getter and setter.
TEST(ClassBuilderAccessors, EachReadWritePropertyRunsItsOwnMembers) {
    auto ctx = adoptGRef(jsc_context_new());
    jsc_context_set_value(ctx.get(), "Swatch", declareClass<SwatchBridge>(ctx.get(), "Swatch").get());
    auto eval = [&](const std::string& source) { return evaluateToText(ctx.get(), source); };
    // Describes a prototype property in one line. An accessor has get and set functions and no
    // value field, so the last word must be false; a plain data property would give true there.
    eval("var s = new Swatch(); var proto = Object.getPrototypeOf(s);"
         "var shape = n => { const d = Object.getOwnPropertyDescriptor(proto, n);"
         "  return d ? [typeof d.get, typeof d.set, d.enumerable, d.configurable, 'value' in d].join(' ') : 'missing' }");
    struct Case {
        const char* what;
        const char* script;
        const char* expected;
    };
    // The rows share the object s, and the last depends on the earlier write: y and x make the
    // label "yx". At first the label is empty, which is why "r g 1 " ends in a space. Names with
    // the _velmora_ prefix are filtered out before the order is compared.
    const Case cases[] = {
        {"the accessors in declared order", "Object.keys(proto).filter(k => !k.startsWith('_velmora_')).join(',')", "red,green,alpha"},
        {"the first one's shape", "shape('red')", "function function true true false"},
        {"the last one's shape", "shape('alpha')", "function function true true false"},
        {"none on the object itself", "Object.getOwnPropertyNames(s).join(',')", ""},
        {"each reads its own getter", "[s.red, s.green, s.alpha, s.label].join(' ')", "r g 1 "},
        {"each writes through its own setter", "s.green = 'x'; s.alpha = 0.5; s.red = 'y'; [s.red, s.green, s.alpha, s.label].join(' ')",
         "ry gx 0.5 yx"},
        {"a setter checks its own type", "try { s.alpha = 'no'; 'assigned' } catch (e) { e.message }",
         "Expected value of type number but got value of type string."},
        {"the read-only one refuses a write silently", "s.label = 'z'; s.label", "yx"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.what;
}

// A script string read as UTF-8: pairs of surrogates make one character, a lone one
// becomes U+FFFD and the text goes on after it, zero characters stay, and Latin-1
// texts (which the engine keeps in one byte per character) read the same as others.
TEST(ScriptTextAsUTF8, ReadsEveryUnitOfTheString) {
    struct Case {
        const char* name;
        const char* source;
        // A std::string and not a C string, because one expected text contains zero bytes and
        // would be cut at the first.
        std::string expected;
    };
    const std::string longText(5000, 'x');
    // The doubled backslashes leave the escapes to the script, so the source handed over is plain
    // ASCII. Some expected texts are split, as in "\x80" "b", because a hex escape would otherwise
    // take the following b as one more digit.
    const Case cases[] = {
        {"ASCII", "'plain text'", "plain text"},
        {"Latin-1", "'caf\\u00e9 \\u00ff'", "caf\xC3\xA9 \xC3\xBF"},
        {"two- and three-byte characters", "'\\u0394\\u2028\\u20AC'", "\xCE\x94\xE2\x80\xA8\xE2\x82\xAC"},
        {"surrogate pair", "'a\\uD83D\\uDE00b'", "a\xF0\x9F\x98\x80" "b"},
        {"lone high surrogate in the middle", "'a\\uD800b'", "a\xEF\xBF\xBD" "b"},
        {"lone high surrogate at the end", "'ab\\uD800'", "ab\xEF\xBF\xBD"},
        {"lone low surrogate first", "'\\uDC00ab'", "\xEF\xBF\xBD" "ab"},
        {"low before high is two lone ones", "'\\uDC00\\uD800'", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"zero characters", "'a\\0b\\0'", std::string("a\0b\0", 4)},
        {"empty", "''", ""},
        {"long text with a lone surrogate", "'x'.repeat(5000) + '\\uD800' + 'x'.repeat(5000) + '\\uD83D\\uDE00'",
         longText + "\xEF\xBF\xBD" + longText + "\xF0\x9F\x98\x80"},
        {"a number is not read as a string", "42", "42"},
    };
    auto ctx = adoptGRef(jsc_context_new());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedValue value = js::adopt(jsc_context_evaluate(ctx.get(), c.source, -1));
        // Stops the test if there is no value, since the lines below use it without checking
        // again.
        ASSERT_TRUE(value);
        EXPECT_EQ(js::toString(value.get()), c.expected);
        // js::toString turns any value into text, but the typed read refuses a number as a string,
        // so the 42 row takes only the first route. For strings both routes must give the same
        // bytes.
        if (jsc_value_is_string(value.get())) {
            EXPECT_EQ(typeCheck<std::string>(value.get()), c.expected);
        }
    }
}
