// Setters and members that read their value leniently: each lenient form of the
// argument reader, through script calls of a probe class, and every bridge setter that
// reads through one, against what scripts saw before the setters were typed.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// What a member received, as text: the value, "none" or "none (mismatch)".
template <typename T>
std::string described(const Lenient<T>& value) {
    // An empty reading has two causes, and this line keeps them apart: a value that was given but
    // has another type shows as "none (mismatch)", while undefined, null or no argument shows as
    // "none". It has to come first, since every branch below dereferences the value.
    if (!value) return value.isMismatch() ? "none (mismatch)" : "none";
    // The branches are chosen at compile time because each one's expression only compiles for its
    // own type. Text is quoted so that an empty string shows as '' and can't be taken for a
    // missing result. A number goes through int, so 7 prints as "7" rather than "7.000000", and a
    // fraction would be cut off. A list shows only its length.
    if constexpr (std::is_same_v<T, std::string>) return "'" + *value + "'";
    else if constexpr (std::is_same_v<T, bool>) return *value ? "true" : "false";
    else if constexpr (std::is_same_v<T, double>) return std::to_string(int(*value));
    else return "[" + std::to_string(value->size()) + "]";
}

// Hands back what each form read.
class ReadingProbe : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ReadingProbe)
public:
    // The lenient members take the reading itself as their parameter, so a value of the wrong type
    // doesn't raise before the body runs. The body is reached for each kind of value and returns
    // what it saw as text.
    static std::string lenientNumber(Lenient<double> v) { return described(v); }
    static std::string lenientText(Lenient<std::string> v) { return described(v); }
    static std::string lenientFlag(Lenient<bool> v) { return described(v); }
    static std::string lenientList(Lenient<std::vector<std::string>> v) { return described(v); }
    // Gives the number when there is one and raises otherwise. Nothing is converted on the way:
    // true raises here, while convertedNumber turns it into 1.
    static double strictNumber(Lenient<double> v) { return v.orRaise(); }
    static std::string mismatchRaised(Lenient<std::string> v) {
        // Raises only when a value of another type was given. An undefined, null or absent
        // argument passes through, so the next line can return "none" but never "none (mismatch)".
        v.raiseMismatch();
        return described(v);
    }
    // The fallback is part of the parameter's type, and the body can't tell whether it was used.
    // Both true and 's' arrive as 60, just as a missing argument does, while 1 arrives as 1.
    static int defaultNumber(OrDefault<int, 60> v) { return v; }
    // With no second template argument the fallback is the empty string, which the quotes make
    // visible as ''. The value member is named because the + of std::string is a template and
    // doesn't apply a wrapper's implicit conversion.
    static std::string defaultText(OrDefault<std::string> v) { return "'" + v.value + "'"; }
    // Falls back to false instead of testing truthiness: 7 and 's' give false here, though
    // convertedFlag gives true for both. The number 1 still counts as a bool and gives true.
    static bool defaultFlag(OrDefault<bool, false> v) { return v; }
    // Follows JavaScript truthiness, so 7, 's' and an empty object are true, while undefined, null
    // and a missing argument are false.
    static bool convertedFlag(Converted<bool> v) { return v; }
    // Follows JavaScript's number conversion: true becomes 1, null becomes 0, and undefined, 's',
    // a plain object and a missing argument become NaN. It can run script code, because an
    // object's valueOf is called.
    static double convertedNumber(Converted<double> v) { return v; }

    static std::shared_ptr<ReadingProbe> make() { return std::make_shared<ReadingProbe>(); }
    double number() const { return number_; }
    // The conversion is finished before this body starts. If it throws, the assignment never
    // happens and number_ keeps its earlier value.
    void setNumber(Converted<double> v) { number_ = v; }

    // Ties the script names used in the tables below to the members above. A string in a test's
    // table must match a name given here, otherwise the call fails as a script error rather than
    // at compile time.
    static void declare(ClassBuilder<ReadingProbe>& c) {
        c.constructor<&ReadingProbe::make>()
            .property<&ReadingProbe::number, &ReadingProbe::setNumber>("number")
            .staticMethod<&ReadingProbe::lenientNumber>("lenientNumber", {"v"})
            .staticMethod<&ReadingProbe::lenientText>("lenientText", {"v"})
            .staticMethod<&ReadingProbe::lenientFlag>("lenientFlag", {"v"})
            .staticMethod<&ReadingProbe::lenientList>("lenientList", {"v"})
            .staticMethod<&ReadingProbe::strictNumber>("strictNumber", {"v"})
            .staticMethod<&ReadingProbe::mismatchRaised>("mismatchRaised", {"v"})
            .staticMethod<&ReadingProbe::defaultNumber>("defaultNumber", {"v"})
            .staticMethod<&ReadingProbe::defaultText>("defaultText", {"v"})
            .staticMethod<&ReadingProbe::defaultFlag>("defaultFlag", {"v"})
            .staticMethod<&ReadingProbe::convertedFlag>("convertedFlag", {"v"})
            .staticMethod<&ReadingProbe::convertedNumber>("convertedNumber", {"v"});
    }

private:
    double number_ = 5;
};

VELMORA_INSTALL_BRIDGE(ReadingProbe)

// The kinds of value each case passes, in the order of the expected outcomes; an
// empty source passes no argument at all.
struct Kind {
    // Used for more than failure messages: the test of the reading forms builds the type name in
    // an expected error from it, so renaming a kind can change what that test expects.
    const char* name;
    // Script text that is pasted between the parentheses of a call or to the right of an
    // assignment, so it must be a complete expression or empty.
    const char* source;
};
// The number 1 is listed apart from 7 because the two part ways when a bool is read: lenientFlag
// accepts 1 as true but reports 7 as a mismatch.
const Kind kKinds[] = {{"number", "7"}, {"one", "1"},   {"string", "'s'"}, {"bool", "true"},
                       {"undefined", "undefined"}, {"null", "null"}, {"object", "({})"}, {"missing", ""}};
// Sizes the arrays of expected outcomes, 8 entries at present. When a kind is added, each row
// needs a new entry at the same position: a row that is too short still compiles, but its last
// entries are null pointers, which must not be turned into a std::string.
constexpr size_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

// Each test gets its own fixture, and with it a new scope and a new script context. Within one
// test, all evaluate calls share that context, so globals and top-level const names from one
// script are still there for the next.
class SetterReading : public ::testing::Test {
protected:
    void SetUp() override {
        // The context is tied to scope_, which already exists because it is initialized with the
        // fixture. This must come before the lines below, which add to the context.
        ctx_ = test::contextOfRun(scope_);
        // Puts the class on the global object under the short name that the test scripts use,
        // which differs from its C++ name.
        jsc_context_set_value(ctx_.get(), "Probe", declareClass<ReadingProbe>(ctx_.get(), "Probe").get());
        // Defines show, which writes a value with its type so that the number 7 ("number:7") and
        // the string '7' ("string:7") differ. The order of its checks matters: undefined and null
        // go first because reading their constructor would throw, and arrays, dates and the named
        // classes come before the general object case, which would otherwise catch them. That last
        // case prints the class name and its JSON, so an object with nothing to serialize shows as
        // "Font{}". Being on globalThis, show is visible to later scripts.
        evaluate(R"JS(
            globalThis.show = v => {
                if (v === undefined) return "undefined";
                if (v === null) return "null";
                if (Array.isArray(v)) return "[" + v.map(show).join(",") + "]";
                if (v instanceof Date) return "Date(" + v.getTime() + ")";
                if (v.constructor && v.constructor.name === "Size") return "Size(" + v.width + "," + v.height + ")";
                if (v.constructor && v.constructor.name === "Point") return "Point(" + v.x + "," + v.y + ")";
                if (v.constructor && v.constructor.name === "Color") return "Color(" + v.hex + ")";
                if (typeof v === "object") return v.constructor.name + JSON.stringify(v);
                return typeof v + ":" + String(v);
            })JS");
    }
    // Ends the run while ctx_ is still alive, since the fixture's members are destroyed only after
    // TearDown.
    void TearDown() override { scope_->end(); }

    // The result as text, or "throws " and the message of what was thrown.
    std::string evaluate(const std::string& source) {
        // The result comes with a reference that the caller owns, so it is adopted. The length -1
        // says that the source ends at its null character.
        OwnedValue result = js::adopt(jsc_context_evaluate(ctx_.get(), source.c_str(), -1));
        std::string text = js::toString(result.get());
        // A script that throws is reported through the context's pending exception, not through
        // the return value, so the text taken from the result is replaced here. The exception and
        // its message belong to the context, and the message must be copied before the next line
        // clears them.
        if (JSCException* e = jsc_context_get_exception(ctx_.get())) text = std::string("throws ") + jsc_exception_get_message(e);
        // Without this, the exception would stay pending and the next script of the same test
        // would be reported as having thrown it.
        jsc_context_clear_exception(ctx_.get());
        return text;
    }

    // Declared before ctx_, so it is destroyed after it: members go in reverse order, and the
    // context is released while the fixture still holds its scope.
    std::shared_ptr<RunScope> scope_ = RunScope::make();
    GRef<JSCContext> ctx_;
};

}  // namespace

// Calls each of the 11 probe members with each of the 8 kinds, 88 calls in all, and compares the
// result as text. A member that returns a number or a bool is covered too, because evaluate turns
// its result into a string such as "60" or "false".
TEST_F(SetterReading, EachFormReadsEveryKindOfValue) {
    struct Case {
        const char* member;
        // An outcome's position is its only link to a kind. The empty strings in the strictNumber
        // row are placeholders, filled in by the loop below.
        std::array<const char*, kKindCount> expected;
    };
    // The start of an error text; the loop adds the name of the offending type and the closing
    // full stop.
    const char* numberMismatch = "throws Expected value of type number but got value of type ";
    const Case cases[] = {
        // A value of the type, or none; only a value that is given and of another type
        // is a mismatch.
        {"lenientNumber", {"7", "1", "none (mismatch)", "none (mismatch)", "none", "none", "none (mismatch)", "none"}},
        {"lenientText", {"none (mismatch)", "none (mismatch)", "'s'", "none (mismatch)", "none", "none", "none (mismatch)", "none"}},
        // A Bool takes 1 and 0 as typeCheck does.
        {"lenientFlag", {"none (mismatch)", "true", "none (mismatch)", "true", "none", "none", "none (mismatch)", "none"}},
        {"lenientList", {"none (mismatch)", "none (mismatch)", "none (mismatch)", "none (mismatch)", "none", "none", "none (mismatch)", "none"}},
        // orRaise raises what the strict reading raises, undefined and null included.
        {"strictNumber", {"7", "1", "", "", "", "", "", ""}},
        // raiseMismatch raises for a value of another type only.
        {"mismatchRaised", {"throws Expected value of type string but got value of type number.",
                            "throws Expected value of type string but got value of type number.", "'s'",
                            "throws Expected value of type string but got value of type boolean.", "none", "none",
                            "throws Expected value of type string but got value of type {any: any}.", "none"}},
        {"defaultNumber", {"7", "1", "60", "60", "60", "60", "60", "60"}},
        {"defaultText", {"''", "''", "'s'", "''", "''", "''", "''", "''"}},
        {"defaultFlag", {"false", "true", "false", "true", "false", "false", "false", "false"}},
        // The language's own conversions.
        {"convertedFlag", {"true", "true", "true", "true", "false", "false", "true", "false"}},
        {"convertedNumber", {"7", "1", "NaN", "1", "NaN", "0", "NaN", "NaN"}},
    };
    for (const auto& c : cases) {
        for (size_t k = 0; k < kKindCount; ++k) {
            std::string expected = c.expected[k];
            // The member is checked along with the empty text so that an empty outcome in another
            // row is compared as it stands and not replaced by an error.
            if (std::string(c.member) == "strictNumber" && expected.empty()) {
                const std::string kind = kKinds[k].name;
                // Three kinds are worded differently in the error than in the table: bool is
                // "boolean", object is "{any: any}" and missing is "undefined". The others use
                // their own name. For the kind "bool" the result is "throws Expected value of type
                // number but got value of type boolean."
                expected = numberMismatch + (kind == "bool" ? std::string("boolean") : kind == "object" ? std::string("{any: any}")
                                             : kind == "missing" ? std::string("undefined") : kind) + ".";
            }
            // Builds calls such as Probe.lenientFlag(1), or Probe.lenientFlag() for the missing
            // kind. A failed comparison doesn't stop the loop, so one run shows every pair that
            // differs.
            EXPECT_EQ(evaluate(std::string("Probe.") + c.member + "(" + kKinds[k].source + ")"), expected)
                << c.member << " given " << kKinds[k].name;
        }
    }
}

// Compares two live results instead of fixed texts, so the two ways of reading must agree on
// accepted values as well as on error messages, whatever the wording is.
TEST_F(SetterReading, AStrictReadingRaisesWhatATypedParameterRaises) {
    // The same values through Lenient::orRaise and through a plain double parameter of a
    // bridge setter that reads strictly.
    for (const auto& kind : kKinds) {
        // The missing kind has no source, and an assignment with nothing on its right side would
        // be a syntax error rather than a reading.
        if (!*kind.source) continue;
        // The braces keep p local to this script; without them the second pass would declare the
        // same const again in the shared context and fail. The final expression reads the property
        // back, so 7 gives "7", as the probe does, and a refused value gives the text of its
        // error.
        const std::string typed = evaluate(std::string("{ const p = new DatePicker(); p.countdownDuration = ") + kind.source +
                                           "; p.countdownDuration }");
        const std::string lenient = evaluate(std::string("Probe.strictNumber(") + kind.source + ")");
        EXPECT_EQ(lenient, typed) << kind.name;
    }
}

// Covers values whose own code throws while they are being read. What was stored before must
// survive: the probe still holds 8 and the mail still has its one recipient 'a'. The scripts use
// different const names because they share the context's top level.
TEST_F(SetterReading, AConversionThatThrowsLeavesTheSetterUncalled) {
    // The try statement's value becomes the script's result. Since valueOf throws, that is the
    // catch block's text: the message "no" and then the number, still 8.
    EXPECT_EQ(evaluate("const p = new Probe(); p.number = 8; try { p.number = {valueOf() { throw new Error('no') }} } "
                       "catch (e) { String(e.message) + ' ' + p.number }"),
              "no 8");
    // The counterpart, where valueOf returns normally: its 9 is stored, which shows that the
    // conversion really asks the object for a number.
    EXPECT_EQ(evaluate("const q = new Probe(); q.number = {valueOf() { return 9 }}; q.number"), "9");
    // The same for a value read leniently: a getter that throws while a list is read.
    EXPECT_EQ(evaluate("const m = new Mail(); m.toRecipients = ['a']; const list = ['b']; "
                       "Object.defineProperty(list, 0, {get() { throw new Error('getter') }}); "
                       "try { m.toRecipients = list } catch (e) { e.message + ' ' + show(m.toRecipients) }"),
              "getter [string:a]");
}

// Every bridge setter that reads its value leniently or converts it, assigned each
// kind of value after a value of its own: what the property reads back, or the error
// and what it reads back then.
TEST_F(SetterReading, BridgeSettersKeepWhatScriptsSaw) {
    struct Case {
        // An expression and not a shared object, since it is evaluated anew for every kind and no
        // outcome can depend on the one before.
        const char* make;
        const char* property;
        // Differs from what the setter falls back to wherever that matters, so that a kept value
        // can be told from a reset one. With 5 stored first, a string leaves a Size's width at 5
        // but sets a cell's widthWeight to 0.
        const char* before;
        std::array<const char*, kKindCount> expected;
    };
    // The rows differ mainly in what a wrong or absent value does. Size and Point keep the old
    // number; Mail, Message and Request fall back to a default, such as 60 for timeoutInterval;
    // the UITableRow numbers and flags are converted, so 's' gives NaN or true. Others raise and
    // stay unchanged, but disagree about undefined: minimumDate keeps its date, titleColor becomes
    // null and countdownDuration raises. The number 1 needs care as well: isBodyHTML takes it as
    // true, while showSeparators reads it as false.
    const Case cases[] = {
        {"new Size(1, 2)", "width", "5",
         {"number:7",
          "number:1",
          "number:5",
          "number:5",
          "number:5",
          "number:5",
          "number:5",
          "number:5"}},
        {"new Point(1, 2)", "y", "5",
         {"number:7",
          "number:1",
          "number:5",
          "number:5",
          "number:5",
          "number:5",
          "number:5",
          "number:5"}},
        {"new DatePicker()", "minimumDate", "new Date(5)",
         {"throws Expected value of type Date but got value of type number. then Date(5)",
          "throws Expected value of type Date but got value of type number. then Date(5)",
          "throws Expected value of type Date but got value of type string. then Date(5)",
          "throws Expected value of type Date but got value of type boolean. then Date(5)",
          "Date(5)",
          "Date(5)",
          "throws Expected value of type Date but got value of type {any: any}. then Date(5)",
          "Date(5)"}},
        {"new DatePicker()", "countdownDuration", "5",
         {"number:7",
          "number:1",
          "throws Expected value of type number but got value of type string. then number:5",
          "throws Expected value of type number but got value of type boolean. then number:5",
          "throws Expected value of type number but got value of type undefined. then number:5",
          "throws Expected value of type number but got value of type null. then number:5",
          "throws Expected value of type number but got value of type {any: any}. then number:5",
          "throws Expected value of type number but got value of type undefined. then number:5"}},
        {"new DatePicker()", "minuteInterval", "5",
         {"number:7",
          "number:1",
          "throws Expected value of type number but got value of type string. then number:5",
          "throws Expected value of type number but got value of type boolean. then number:5",
          "throws Expected value of type number but got value of type undefined. then number:5",
          "throws Expected value of type number but got value of type null. then number:5",
          "throws Expected value of type number but got value of type {any: any}. then number:5",
          "throws Expected value of type number but got value of type undefined. then number:5"}},
        {"new Mail()", "toRecipients", "['x']",
         {"[]",
          "[]",
          "[]",
          "[]",
          "[]",
          "[]",
          "[]",
          "[]"}},
        {"new Mail()", "subject", "'x'",
         {"string:",
          "string:",
          "string:s",
          "string:",
          "string:",
          "string:",
          "string:",
          "string:"}},
        {"new Mail()", "isBodyHTML", "true",
         {"boolean:false",
          "boolean:true",
          "boolean:false",
          "boolean:true",
          "boolean:false",
          "boolean:false",
          "boolean:false",
          "boolean:false"}},
        {"new Message()", "recipients", "['x']",
         {"[]",
          "[]",
          "[]",
          "[]",
          "[]",
          "[]",
          "[]",
          "[]"}},
        {"new Message()", "body", "'x'",
         {"string:",
          "string:",
          "string:s",
          "string:",
          "string:",
          "string:",
          "string:",
          "string:"}},
        {"UITableCell.text('t')", "widthWeight", "5",
         {"number:7",
          "number:1",
          "number:0",
          "number:0",
          "number:0",
          "number:0",
          "number:0",
          "number:0"}},
        {"UITableCell.text('t')", "dismissOnTap", "true",
         {"boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:false",
          "boolean:false",
          "boolean:true",
          "boolean:false"}},
        {"UITableCell.text('t')", "titleColor", "Color.red()",
         {"throws Expected value of type Color but got value of type number. then Color(FF3B30)",
          "throws Expected value of type Color but got value of type number. then Color(FF3B30)",
          "throws Expected value of type Color but got value of type string. then Color(FF3B30)",
          "throws Expected value of type Color but got value of type boolean. then Color(FF3B30)",
          "null",
          "null",
          "throws Expected value of type Color but got value of type {any: any}. then Color(FF3B30)",
          "null"}},
        {"UITableCell.text('t')", "subtitleFont", "Font.body()",
         {"throws Expected value of type Font but got value of type number. then Font{}",
          "throws Expected value of type Font but got value of type number. then Font{}",
          "throws Expected value of type Font but got value of type string. then Font{}",
          "throws Expected value of type Font but got value of type boolean. then Font{}",
          "null",
          "null",
          "throws Expected value of type Font but got value of type {any: any}. then Font{}",
          "null"}},
        {"new UITableRow()", "cellSpacing", "5",
         {"number:7",
          "number:1",
          "number:NaN",
          "number:1",
          "number:NaN",
          "number:0",
          "number:NaN",
          "number:NaN"}},
        {"new UITableRow()", "height", "5",
         {"number:7",
          "number:1",
          "number:NaN",
          "number:1",
          "number:NaN",
          "number:0",
          "number:NaN",
          "number:NaN"}},
        {"new UITableRow()", "isHeader", "true",
         {"boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:false",
          "boolean:false",
          "boolean:true",
          "boolean:false"}},
        {"new UITableRow()", "dismissOnSelect", "false",
         {"boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:false",
          "boolean:false",
          "boolean:true",
          "boolean:false"}},
        {"new UITableRow()", "backgroundColor", "Color.red()",
         {"throws Expected value of type Color but got value of type number. then Color(FF3B30)",
          "throws Expected value of type Color but got value of type number. then Color(FF3B30)",
          "throws Expected value of type Color but got value of type string. then Color(FF3B30)",
          "throws Expected value of type Color but got value of type boolean. then Color(FF3B30)",
          "null",
          "null",
          "throws Expected value of type Color but got value of type {any: any}. then Color(FF3B30)",
          "null"}},
        {"new UITable()", "showSeparators", "true",
         {"boolean:false",
          "boolean:false",
          "boolean:false",
          "boolean:true",
          "boolean:false",
          "boolean:false",
          "boolean:false",
          "boolean:false"}},
        {"new DrawContext()", "size", "new Size(5, 5)",
         {"Size(200,200)",
          "Size(200,200)",
          "Size(200,200)",
          "Size(200,200)",
          "Size(200,200)",
          "Size(200,200)",
          "Size(200,200)",
          "Size(200,200)"}},
        {"new DrawContext()", "respectScreenScale", "true",
         {"boolean:false",
          "boolean:true",
          "boolean:false",
          "boolean:true",
          "boolean:false",
          "boolean:false",
          "boolean:false",
          "boolean:false"}},
        {"new DrawContext()", "opaque", "false",
         {"boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true",
          "boolean:true"}},
        {"new Request('https://a.example')", "url", "'https://x.example'",
         {"string:",
          "string:",
          "string:s",
          "string:",
          "string:",
          "string:",
          "string:",
          "string:"}},
        {"new Request('https://a.example')", "method", "'PUT'",
         {"string:",
          "string:",
          "string:s",
          "string:",
          "string:",
          "string:",
          "string:",
          "string:"}},
        {"new Request('https://a.example')", "headers", "({x: 'y'})",
         {"Object{}",
          "Object{}",
          "Object{}",
          "Object{}",
          "Object{}",
          "Object{}",
          "Object{}",
          "Object{}"}},
        {"new Request('https://a.example')", "body", "'x'",
         {"number:7",
          "number:1",
          "string:s",
          "boolean:true",
          "undefined",
          "undefined",
          "Object{}",
          "undefined"}},
        {"new Request('https://a.example')", "timeoutInterval", "5",
         {"number:7",
          "number:1",
          "number:60",
          "number:60",
          "number:60",
          "number:60",
          "number:60",
          "number:60"}},
        {"new Request('https://a.example')", "allowInsecureRequest", "true",
         {"boolean:false",
          "boolean:true",
          "boolean:false",
          "boolean:true",
          "boolean:false",
          "boolean:false",
          "boolean:false",
          "boolean:false"}},
        {"new Rect(0, 0, -2, -3)", "origin", "new Point(1, 1)",
         {"throws Expected value of type Point but got value of type number. then Point(1,1)",
          "throws Expected value of type Point but got value of type number. then Point(1,1)",
          "throws Expected value of type Point but got value of type string. then Point(1,1)",
          "throws Expected value of type Point but got value of type boolean. then Point(1,1)",
          "throws Expected value of type Point but got value of type undefined. then Point(1,1)",
          "throws Expected value of type Point but got value of type null. then Point(1,1)",
          "throws Expected value of type Point but got value of type {any: any}. then Point(1,1)",
          "throws Expected value of type Point but got value of type undefined. then Point(1,1)"}},
        {"new Contact()", "givenName", "'x'",
         {"throws Expected value of type string but got value of type number. then string:x",
          "throws Expected value of type string but got value of type number. then string:x",
          "string:s",
          "throws Expected value of type string but got value of type boolean. then string:x",
          "throws Expected value of type string but got value of type undefined. then string:x",
          "throws Expected value of type string but got value of type null. then string:x",
          "throws Expected value of type string but got value of type {any: any}. then string:x",
          "throws Expected value of type string but got value of type undefined. then string:x"}},
        {"new Contact()", "emailAddresses", "[]",
         {"throws Expected value of type [any] but got value of type number. then []",
          "throws Expected value of type [any] but got value of type number. then []",
          "throws Expected value of type [any] but got value of type string. then []",
          "throws Expected value of type [any] but got value of type boolean. then []",
          "throws Expected value of type [any] but got value of type undefined. then []",
          "throws Expected value of type [any] but got value of type null. then []",
          "throws Expected value of type [any] but got value of type {any: any}. then []",
          "throws Expected value of type [any] but got value of type undefined. then []"}},
        {"new XMLParser('<a/>')", "string", "'<x/>'",
         {"string:",
          "string:",
          "string:s",
          "string:",
          "string:",
          "string:",
          "string:",
          "string:"}},
    };
    for (const auto& c : cases) {
        for (size_t k = 0; k < kKindCount; ++k) {
            // An assignment always passes a value, so the missing kind fetches the setter itself
            // and calls it on o with no arguments. It is looked up on the object's direct
            // prototype, so a property defined anywhere else would make this script throw instead
            // of testing the setter.
            const std::string assign = *kKinds[k].source
                ? std::string("o.") + c.property + " = " + kKinds[k].source
                : std::string("Object.getOwnPropertyDescriptor(Object.getPrototypeOf(o), '") + c.property + "').set.call(o)";
            // For a Size's width and the kind "number" this runs: make the object, set width to 5,
            // set it to 7 and show it, giving "number:7". Only the tested assignment and the
            // reading after it are inside the try, so a failure while preparing the object comes
            // out without the "then" part and can't match an expected error. The catch block shows
            // the property again, which proves that a refused value changed nothing. The outer
            // braces let each pass declare its own o.
            const std::string source = std::string("{ const o = ") + c.make + "; o." + c.property + " = " + c.before +
                                       "; try { " + assign + "; show(o." + c.property + ") } catch (e) { 'throws ' + e.message + "
                                       "' then ' + show(o." + c.property + ") } }";
            // The message names the expression, the property and the kind, because this one line
            // checks the whole table and its position alone wouldn't tell which outcome differed.
            EXPECT_EQ(evaluate(source), c.expected[k]) << c.make << "." << c.property << " given " << kKinds[k].name;
        }
    }
}
