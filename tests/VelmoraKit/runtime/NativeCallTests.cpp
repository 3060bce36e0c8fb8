// Calls from scripts into bridge members: arguments read from the engine's own values
// agree with typeCheck, results arrive as the same values, exceptions raised inside
// a member reach the calling script, and a call finds its own instance however many
// objects came and went before it.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The engine's collector, from its C API.
extern "C" void JSGarbageCollect(const OpaqueJSContext* ctx);
extern "C" void JSSynchronousGarbageCollectForDebugging(const OpaqueJSContext* ctx);
OpaqueJSContext* jscContextGetJSContext(JSCContext* context);

using namespace velmora;
using namespace velmora::test;

namespace {

// Hands each argument back, read as the member's parameter type.
class EchoBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(EchoBridge)
public:
    static std::string text(std::string v) { return v; }
    static double number(double v) { return v; }
    static float real(float v) { return v; }
    static int64_t integer(int64_t v) { return v; }
    static int small(int v) { return v; }
    static bool flag(bool v) { return v; }
    static void nothing() {}
    static std::optional<std::string> maybeText(std::optional<std::string> v) { return v; }
    static std::optional<int64_t> maybeInteger(std::optional<int64_t> v) { return v; }
    // Bytes that are no UTF-8, which the engine's own conversion decides about.
    static std::string notUTF8() { return "a\xff" "b"; }
    // Calls `f`, then fails when asked to: the script's exception must win.
    static double callThenFail(JSCValue* f, bool fail) {
        js::adopt(jsc_value_function_call(f, G_TYPE_NONE));
        if (fail) throw LocalizedError("the member failed");
        return 1;
    }
    static void declare(ClassBuilder<EchoBridge>& c) {
        c.staticMethod<&EchoBridge::text>("text")
            .staticMethod<&EchoBridge::number>("number")
            .staticMethod<&EchoBridge::real>("real")
            .staticMethod<&EchoBridge::integer>("integer")
            .staticMethod<&EchoBridge::small>("small")
            .staticMethod<&EchoBridge::flag>("flag")
            .staticMethod<&EchoBridge::nothing>("nothing")
            .staticMethod<&EchoBridge::maybeText>("maybeText")
            .staticMethod<&EchoBridge::maybeInteger>("maybeInteger")
            .staticMethod<&EchoBridge::notUTF8>("notUTF8")
            .staticMethod<&EchoBridge::callThenFail>("callThenFail");
    }
};

VELMORA_INSTALL_BRIDGE(EchoBridge)

// Objects that know their number, made by `new` and by a static factory.
class TagBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(TagBridge)
public:
    static std::shared_ptr<TagBridge> make(double number) {
        auto tag = std::make_shared<TagBridge>();
        tag->number_ = number;
        return tag;
    }
    double number() const { return number_; }
    void setNumber(double number) { number_ = number; }
    double plus(double a, double b) const { return number_ + a + b; }
    static void declare(ClassBuilder<TagBridge>& c) {
        c.constructor<&TagBridge::make>()
            .staticMethod<&TagBridge::make>("of")
            .property<&TagBridge::number>("number")
            .property<&TagBridge::number, &TagBridge::setNumber>("value")
            .method<&TagBridge::plus>("plus");
    }

private:
    double number_ = 0;
};

VELMORA_INSTALL_BRIDGE(TagBridge)

// Read-only properties whose values an object keeps once read when it says they can
// never change; counts the reads that reach native code.
class FixedBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(FixedBridge)
public:
    static inline int nativeReads = 0;
    static std::shared_ptr<FixedBridge> make(bool fixed) {
        auto object = std::make_shared<FixedBridge>();
        object->fixed_ = fixed;
        return object;
    }
    bool propertiesAreFixed() const { return fixed_; }
    double number() const { return ++nativeReads, 7; }
    std::string text() const { return ++nativeReads, "seven"; }
    std::shared_ptr<TagBridge> tag() const { return ++nativeReads, TagBridge::make(7); }
    static void declare(ClassBuilder<FixedBridge>& c) {
        c.constructor<&FixedBridge::make>({"fixed"})
            .property<&FixedBridge::number>("number")
            .property<&FixedBridge::text>("text")
            .property<&FixedBridge::tag>("tag");
    }

private:
    bool fixed_ = false;
};

VELMORA_INSTALL_BRIDGE(FixedBridge)

// Read-write number properties that scripts read from the instance's own numbers: `a`
// drops what is no number, `b` raises the type error; `twice()` changes both natively
// and `same()` hands out the very instance again, as a second script object. Counts
// the reads that reach native code and the instances that went.
class NumbersBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(NumbersBridge)
public:
    static inline int nativeReads = 0;
    static inline int destroyed = 0;
    ~NumbersBridge() override { ++destroyed; }
    static std::shared_ptr<NumbersBridge> make(double a, double b) {
        auto object = std::make_shared<NumbersBridge>();
        object->values_ = {a, b};
        return object;
    }
    double a() const { return ++nativeReads, values_[0]; }
    double b() const { return ++nativeReads, values_[1]; }
    void setA(Lenient<double> a) {
        if (a) values_[0] = *a;
    }
    void setB(double b) { values_[1] = b; }
    void twice() { values_ = {values_[0] * 2, values_[1] * 2}; }
    std::shared_ptr<NumbersBridge> same() { return std::static_pointer_cast<NumbersBridge>(shared_from_this()); }
    static constexpr std::array<std::string_view, 2> valueProperties{"a", "b"};
    std::span<double> propertyValues() { return values_; }
    static void declare(ClassBuilder<NumbersBridge>& c) {
        c.constructor<&NumbersBridge::make>({"a", "b"})
            .property<&NumbersBridge::a, &NumbersBridge::setA>("a")
            .property<&NumbersBridge::b, &NumbersBridge::setB>("b")
            .method<&NumbersBridge::twice>("twice")
            .method<&NumbersBridge::same>("same");
    }

private:
    std::array<double, 2> values_{};
};

VELMORA_INSTALL_BRIDGE(NumbersBridge)

// Read-only live properties: what `level` answers changes with `current`, and
// liveValuesChanged() says so. Counts the reads that reach native code.
class LiveBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(LiveBridge)
public:
    static inline int nativeReads = 0;
    static inline std::atomic<int> current{1};
    static constexpr bool propertiesAreLive = true;
    static std::shared_ptr<LiveBridge> make() { return std::make_shared<LiveBridge>(); }
    double level() const { return ++nativeReads, current.load(); }
    std::string name() const { return ++nativeReads, "level " + std::to_string(current.load()); }
    std::shared_ptr<TagBridge> tag() const { return ++nativeReads, TagBridge::make(current.load()); }
    static void declare(ClassBuilder<LiveBridge>& c) {
        c.constructor<&LiveBridge::make>()
            .property<&LiveBridge::level>("level")
            .property<&LiveBridge::name>("name")
            .property<&LiveBridge::tag>("tag");
    }
};

VELMORA_INSTALL_BRIDGE(LiveBridge)

class NativeCalls : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = adoptGRef(jsc_context_new());
        jsc_context_set_value(ctx_.get(), "Echo", declareClass<EchoBridge>(ctx_.get(), "Echo").get());
        jsc_context_set_value(ctx_.get(), "Tag", declareClass<TagBridge>(ctx_.get(), "Tag").get());
        jsc_context_set_value(ctx_.get(), "Fixed", declareClass<FixedBridge>(ctx_.get(), "Fixed").get());
        jsc_context_set_value(ctx_.get(), "Numbers", declareClass<NumbersBridge>(ctx_.get(), "Numbers").get());
        jsc_context_set_value(ctx_.get(), "Live", declareClass<LiveBridge>(ctx_.get(), "Live").get());
        jsc_context_set_value(ctx_.get(), "Color", declareClass<ColorBridge>(ctx_.get(), "Color").get());
    }
    void collectGarbage() { JSSynchronousGarbageCollectForDebugging(jscContextGetJSContext(ctx_.get())); }
    // The result as text, or "exception: " and the message of what was thrown. Each
    // source is a block of its own, so its declarations meet no earlier source's.
    std::string evaluate(const std::string& source) {
        const std::string block = "{" + source + "\n}";
        OwnedValue result = js::adopt(jsc_context_evaluate(ctx_.get(), block.c_str(), -1));
        std::string text = js::toString(result.get());
        if (JSCException* e = jsc_context_get_exception(ctx_.get())) text = std::string("exception: ") + jsc_exception_get_message(e);
        jsc_context_clear_exception(ctx_.get());
        return text;
    }
    // What typeCheck makes of the value of `source`, as the member hands it back.
    template <typename T>
    std::string typeChecked(const std::string& source) {
        OwnedValue value = js::adopt(jsc_context_evaluate(ctx_.get(), source.c_str(), -1));
        try {
            return js::toString(toJS<T>(ctx_.get(), typeCheck<T>(value.get())).get());
        } catch (const LocalizedError& error) {
            return "exception: " + error.description();
        }
    }
    template <typename T>
    std::string optionalTypeChecked(const std::string& source) {
        OwnedValue value = js::adopt(jsc_context_evaluate(ctx_.get(), source.c_str(), -1));
        try {
            return js::toString(toJS<std::optional<T>>(ctx_.get(), typeCheckOptional<T>(value.get())).get());
        } catch (const LocalizedError& error) {
            return "exception: " + error.description();
        }
    }
    GRef<JSCContext> ctx_;
};

}  // namespace

// Each argument is read without a wrapper where it can be; whatever it becomes, or
// the error it raises, must be what typeCheck makes of the same value.
TEST_F(NativeCalls, ArgumentsReadAsTypeCheckReadsThem) {
    const char* values[] = {"'text'",      "''",          "'caf\\u00e9 \\ud83d\\ude00'", "'a\\u0000b'", "'\\ud800'",
                            "0",           "-0",          "1",                           "1.5",         "2 ** 53",
                            "2 ** 63",     "-(2 ** 63)",  "2 ** 31",                     "-(2 ** 31)",  "NaN",
                            "Infinity",    "0.1",         "3.4028234663852886e38",       "true",        "false",
                            "null",        "undefined",   "'1'",                         "[1]",         "({a: 1})",
                            "new Date(0)", "Symbol('s')", "new Number(1)",               "10n"};
    for (const char* value : values) {
        const std::string v = value;
        EXPECT_EQ(evaluate("Echo.text(" + v + ")"), typeChecked<std::string>(v)) << v;
        EXPECT_EQ(evaluate("Echo.number(" + v + ")"), typeChecked<double>(v)) << v;
        EXPECT_EQ(evaluate("Echo.real(" + v + ")"), typeChecked<float>(v)) << v;
        EXPECT_EQ(evaluate("Echo.integer(" + v + ")"), typeChecked<int64_t>(v)) << v;
        EXPECT_EQ(evaluate("Echo.small(" + v + ")"), typeChecked<int>(v)) << v;
        EXPECT_EQ(evaluate("Echo.flag(" + v + ")"), typeChecked<bool>(v)) << v;
        EXPECT_EQ(evaluate("Echo.maybeText(" + v + ")"), optionalTypeChecked<std::string>(v)) << v;
        EXPECT_EQ(evaluate("Echo.maybeInteger(" + v + ")"), optionalTypeChecked<int64_t>(v)) << v;
    }
    // A member that answers nothing answers undefined.
    EXPECT_EQ(evaluate("[Echo.nothing() === undefined, typeof Echo.nothing(), [Echo.nothing()].length].join()"), "true,undefined,1");
    // A missing argument reads as undefined.
    EXPECT_EQ(evaluate("Echo.number()"), "exception: Expected value of type number but got value of type undefined.");
    EXPECT_EQ(evaluate("String(Echo.maybeText())"), "null");
}

// Numbers, Booleans, undefined and null are read and made straight from the engine's
// values: each must come back as the very value the script passed, -0 and NaN too,
// and integers as the integers the engine makes (usable as indexes, equal by ===).
TEST_F(NativeCalls, NumbersAndBooleansComeBackAsTheSameValues) {
    const char* numbers[] = {"0",          "-0",         "1",           "-1",           "1.5",
                             "0.1",        "2 ** 31 - 1", "-(2 ** 31)", "2 ** 31",      "-(2 ** 31) - 1",
                             "2 ** 53",    "1e300",      "-1e-300",     "Number.MIN_VALUE", "Number.MAX_VALUE",
                             "Infinity",   "-Infinity",  "NaN",         "0 / 0 * -1",   "[0.5, 3][1] * 1.5 * 2 / 3"};
    for (const char* number : numbers)
        EXPECT_EQ(evaluate("const v = " + std::string(number) + "; [Object.is(Echo.number(v), v)].join()"), "true") << number;
    EXPECT_EQ(evaluate("const a = [10, 20, 30, 40]; [a[Echo.number(3)], a[Echo.small(2)], Echo.number(6 / 2) === 3].join()"), "40,30,true");
    EXPECT_EQ(evaluate("[Echo.flag(true) === true, Echo.flag(false) === false, Echo.flag(1 < 2)].join()"), "true,true,true");
    EXPECT_EQ(evaluate("[Echo.maybeInteger(null), Echo.maybeInteger(undefined), Echo.maybeInteger(-0)].map(String).join()"),
              "null,null,0");
}

TEST_F(NativeCalls, TextsArriveAsTheSameStrings) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"ASCII", "const s = 'plain'; Echo.text(s) === s", "true"},
        {"empty", "Echo.text('') === ''", "true"},
        {"accents and an emoji", "const s = 'caf\\u00e9 \\ud83d\\ude00'; Echo.text(s) === s", "true"},
        {"a zero character", "const s = 'a\\u0000b'; Echo.text(s) === s", "true"},
        {"a lone surrogate becomes the replacement character", "Echo.text('a\\udc00') === 'a\\ufffd'", "true"},
        {"long text", "const s = 'x\\u00e9'.repeat(100000); Echo.text(s) === s", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate(c.source), c.expected) << c.name;
    // Bytes that are no UTF-8 become what the engine makes of them elsewhere.
    GCharPtr elsewhere(jsc_value_to_json(js::string(ctx_.get(), EchoBridge::notUTF8()).get(), 0));
    EXPECT_EQ(evaluate("JSON.stringify(Echo.notUTF8())"), elsewhere.get());
}

// A short text a member answers again is answered with the value made the first time:
// it must stay that text through collections, when other texts take its place, and in
// each context only with values of that context.
TEST_F(NativeCalls, ShortTextsAnsweredAgainStayTheirTexts) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"one text many times", "Array.from({length: 5000}, () => Echo.text('name')).every(s => s === 'name')", "true"},
        {"more texts than are kept, twice over",
         "const r = []; for (let k = 0; k < 2; k++) for (let i = 0; i < 300; i++) r.push(Echo.text('t' + i));"
         " r.every((s, n) => s === 't' + (n % 300))",
         "true"},
        {"texts that differ in their last character only",
         "['ab', 'ac', 'ab', 'a', 'ab\\u00e9', 'ab'].map(s => Echo.text(s)).join()", "ab,ac,ab,a,ab\u00e9,ab"},
        {"a text at the length still kept and one past it", "const s = 'k'.repeat(64), l = 'k'.repeat(65);"
         " [Echo.text(s), Echo.text(l), Echo.text(s), Echo.text(l)].map(t => t.length).join()", "64,65,64,65"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate(c.source), c.expected) << c.name;

    // Answered once and dropped by the script, collected in between, its cells given to
    // other strings: the next answer is still the text.
    EXPECT_EQ(evaluate("Echo.text('dropped').length"), "7");
    for (int round = 0; round < 3; ++round) {
        collectGarbage();
        evaluate("globalThis.filler = Array.from({length: 20000}, (_, i) => 'f' + i)");
        EXPECT_EQ(evaluate("Echo.text('dropped') + Echo.text('dropped').length"), "dropped7") << round;
    }

    // A context of another machine answers with its own values, and outlives one that goes.
    GRef<JSCContext> other = adoptGRef(jsc_context_new());
    jsc_context_set_value(other.get(), "Echo", declareClass<EchoBridge>(other.get(), "Echo").get());
    auto inOther = [&](const char* source) {
        OwnedValue result = js::adopt(jsc_context_evaluate(other.get(), source, -1));
        return js::toString(result.get());
    };
    EXPECT_EQ(inOther("Echo.text('dropped') + typeof Echo.text('dropped')"), "droppedstring");
    JSSynchronousGarbageCollectForDebugging(jscContextGetJSContext(other.get()));
    EXPECT_EQ(inOther("Echo.text('dropped') === 'dropped'"), "true");
    other.reset();
    collectGarbage();
    EXPECT_EQ(evaluate("Echo.text('dropped') === 'dropped'"), "true");
}

TEST_F(NativeCalls, AnExceptionRaisedInsideAMemberReachesTheCallingScript) {
    // The very value thrown, not a copy or a description of it.
    EXPECT_EQ(evaluate("const thrown = {reason: 1}; try { Echo.callThenFail(() => { throw thrown }, false) } catch (e) { e === thrown }"),
              "true");
    // It wins over the member's own error, which it caused.
    EXPECT_EQ(evaluate("try { Echo.callThenFail(() => { throw new RangeError('inner') }, true) } catch (e) { e.name + ': ' + e.message }"),
              "RangeError: inner");
    EXPECT_EQ(evaluate("try { Echo.callThenFail(() => {}, true) } catch (e) { e.name + ': ' + e.message }"),
              "Error: the member failed");
    // Nothing is left pending after a call that threw and was caught.
    EXPECT_EQ(evaluate("Echo.callThenFail(() => {}, false)"), "1");
}

TEST_F(NativeCalls, AMemberCalledOnAnotherObjectRaisesTheEnginesTypeError) {
    const char* sources[] = {
        "Tag.prototype.plus.call({}, 1, 2)",
        "Tag.prototype.plus.call(Tag.prototype, 1, 2)",
        "Tag.prototype.plus.call(1, 1, 2)",
        "Object.getOwnPropertyDescriptor(Tag.prototype, 'number').get.call({})",
        "const o = Object.create(Tag.prototype); o.plus(1, 2)",
        "const o = {}; o.plus = new Tag(1).plus; o.plus(1, 2)",
    };
    for (const char* source : sources) EXPECT_EQ(evaluate(source), "exception: invalid instance type in method") << source;
    EXPECT_EQ(evaluate("new Tag(1).plus(2, 3)"), "6");
}

// A bridge class behaves as a script's own class would, whether its object came from
// `new` or from native code.
TEST_F(NativeCalls, ABridgeClassIsAPlainClass) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"[typeof Tag, Tag.name, Tag.length].join()", "function,Tag,0"},
        {"[new Tag(1) instanceof Tag, Tag.of(1) instanceof Tag, new Tag(1).constructor === Tag].join()", "true,true,true"},
        {"[Object.getPrototypeOf(Tag.of(1)) === Tag.prototype, Object.getPrototypeOf(Tag.prototype) === Object.prototype].join()",
         "true,true"},
        {"[String(new Tag(1)), Object.prototype.toString.call(Tag.of(1))].join()", "[object Tag],[object Tag]"},
        {"const t = new Tag(1); [Reflect.ownKeys(t).length, JSON.stringify(t), Object.keys(t).length].join()", "0,{},0"},
        {"try { Tag(1) } catch (e) { e instanceof TypeError }", "true"},
        {"try { new Echo() } catch (e) { e.name + ': ' + e.message }", "TypeError: Echo is not a constructor."},
        {"new Tag(new Proxy({}, {get() { throw new Error('read') }}))", "exception: read"},
        {"const t = new Tag(2); t.extra = 3; [t.extra, t.plus(t.extra, 1), Object.keys(t).join()].join()", "3,6,extra"},
        {"const t = Object.freeze(new Tag(2)); [Object.isFrozen(t), t.plus(1, 1), t.number].join()", "true,4,2"},
        {"const t = new Tag(2); Object.setPrototypeOf(t, null); Tag.prototype.plus.call(t, 1, 1)", "4"},
        {"typeof _velmora_defineAccessor", "undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate(c.source), c.expected) << c.source;
}

// The accessors' closure is the runtime's own, whatever a script put under the global
// name it once had before any class was declared.
TEST(NativeCallsInAScriptsContext, ClassesWorkWhereAScriptTookTheClosuresName) {
    GRef<JSCContext> ctx = adoptGRef(jsc_context_new());
    js::adopt(jsc_context_evaluate(ctx.get(), "globalThis._velmora_defineAccessor = function () { return 1 }", -1));
    jsc_context_set_value(ctx.get(), "Tag", declareClass<TagBridge>(ctx.get(), "Tag").get());
    OwnedValue result = js::adopt(jsc_context_evaluate(ctx.get(), "const t = new Tag(2); t.value = 5; [t.plus(1, 1), t.value].join()", -1));
    EXPECT_EQ(js::toString(result.get()), "7,5");
    EXPECT_EQ(jsc_context_get_exception(ctx.get()), nullptr);
}

// Objects die and their memory is reused for new ones while a script runs: each call
// must still find the instance of the object it is made on.
TEST_F(NativeCalls, EachCallFindsItsOwnInstanceWhileObjectsComeAndGo) {
    evaluate("globalThis.kept = []");
    for (int round = 0; round < 5; ++round) {
        const std::string made = std::to_string(round * 10000);
        evaluate("for (let i = 0; i < 3000; i++) { const n = " + made + " + i;"
                 "  const t = i % 2 ? new Tag(n) : Tag.of(n); if (i % 100 === 0) kept.push([t, n]) }");
        JSGarbageCollect(jscContextGetJSContext(ctx_.get()));
    }
    EXPECT_EQ(evaluate("kept.filter(([t, n]) => t.number !== n || t.value !== n || t.plus(1, 2) !== n + 3).length + '/' + kept.length"),
              "0/150");
}

// Bridge objects are plain objects: a script's object or a class's prototype may be made
// where a dead bridge object was before its instance went, and must not be taken for it.
TEST_F(NativeCalls, AnObjectMadeWhereADeadInstanceWasIsNoInstance) {
    // The engine collects as it goes here, and frees the dead objects' instances lazily.
    EXPECT_EQ(evaluate("let taken = 0; for (let i = 0; i < 50000; i++) { new Tag(i);"
                       "  const o = i % 2 ? Object.create(Tag.prototype) : {}; o.plus = Tag.prototype.plus;"
                       "  try { o.plus(1, 2); taken++ } catch (e) {} } taken"),
              "0");
    for (int round = 0; round < 20; ++round) {
        evaluate("for (let i = 0; i < 500; i++) new Tag(i)");
        JSSynchronousGarbageCollectForDebugging(jscContextGetJSContext(ctx_.get()));
        EXPECT_EQ(evaluate("let taken = 0; for (let i = 0; i < 1000; i++) {"
                           "  const o = i % 2 ? Object.create(Tag.prototype) : {}; o.plus = Tag.prototype.plus;"
                           "  try { o.plus(1, 2); taken++ } catch (e) {} } taken"),
                  "0")
            << round;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "Tag" + std::to_string(round) + "_" + std::to_string(i);
            jsc_context_set_value(ctx_.get(), name.c_str(), declareClass<TagBridge>(ctx_.get(), name).get());
            EXPECT_EQ(evaluate(name + ".prototype.plus.call(" + name + ".prototype, 1, 2)"),
                      "exception: invalid instance type in method")
                << name;
        }
    }
    EXPECT_EQ(evaluate("new Tag(1).plus(2, 3)"), "6");
}

// What objects keep is the fast path's (EngineInternals.h): on the GLib path each read
// is native and answers the same, and a call through a proxy finds no instance.
static bool keepsValues() { return CallContext::usesEngineInternals(); }

TEST_F(NativeCalls, AnObjectWhosePropertiesAreFixedKeepsTheValuesItRead) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
        int nativeReads;
        bool onlyWhereValuesAreKept = false;
    };
    const Case cases[] = {
        {"fixed values are read natively once", "const f = new Fixed(true); [f.number, f.number, f.text, f.text].join()",
         "7,7,seven,seven", 2},
        {"values of an object that is not fixed are read every time", "const f = new Fixed(false); [f.number, f.number].join()",
         "7,7", 2},
        {"an object value is never kept: each read makes a new one", "const f = new Fixed(true); (f.tag === f.tag) + ''",
         "false", 2},
        {"a kept value is no enumerable property", "const f = new Fixed(true); f.number; f.text; JSON.stringify(f) + Object.keys(f).length",
         "{}0", 2},
        {"nor a writable one",
         "const f = new Fixed(true); f.number; const d = Object.getOwnPropertyDescriptor(f, 'number'); "
         "[d.writable, d.enumerable, d.configurable].join()",
         "false,false,true", 1, true},
        {"assigning throws as it did before the value was kept",
         "(() => { 'use strict'; const f = new Fixed(true); const e = []; try { f.number = 1 } catch (x) { e.push(x.message) } "
         "f.number; try { f.number = 1 } catch (x) { e.push(x.message) } return (e.length === 2 && e[0] === e[1]) + '' })()",
         "true", 1},
        {"deleting a kept value reads it natively again", "const f = new Fixed(true); f.number; delete f.number; f.number",
         "7", 2},
        {"a frozen object keeps nothing and raises nothing", "const f = Object.freeze(new Fixed(true)); [f.number, f.number].join()",
         "7,7", 2},
        {"an own property of the script's is left alone",
         "const f = new Fixed(true); Object.defineProperty(f, 'number', {value: 'mine', writable: true, configurable: true}); "
         "Object.getOwnPropertyDescriptor(Fixed.prototype, 'number').get.call(f) + ' ' + f.number",
         "7 mine", 1},
        {"a proxy's traps are not run",
         "const f = new Fixed(true); const p = new Proxy(f, {defineProperty() { throw new Error('trap') }}); "
         "[p.number, p.number, Object.getOwnPropertyNames(f).length].join()",
         "7,7,0", 2, true},
        {"each object keeps its own", "const a = new Fixed(true), b = new Fixed(true); [a.number, b.number, a.number].join()",
         "7,7,7", 2},
    };
    for (const auto& c : cases) {
        if (c.onlyWhereValuesAreKept && !keepsValues()) continue;
        FixedBridge::nativeReads = 0;
        EXPECT_EQ(evaluate(c.source), c.expected) << c.name;
        if (keepsValues()) {
            EXPECT_EQ(FixedBridge::nativeReads, c.nativeReads) << c.name;
        }
    }
}

TEST_F(NativeCalls, NumberPropertiesReadTheInstancesOwnNumbers) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
        int nativeReads;
        bool onlyWhereValuesAreKept = false;
    };
    const Case cases[] = {
        {"one native read gives the object all its numbers",
         "const n = new Numbers(1, 2); [n.a, n.a, n.b, n.b, n.a].join()", "1,1,2,2,1", 1},
        {"a value set reads back", "const n = new Numbers(1, 2); n.a; n.a = 5; n.b = -0; [n.a, n.b, Object.is(n.b, -0)].join()",
         "5,0,true", 1},
        {"a number setter's own conversion holds: a text or nothing is dropped, NaN kept",
         "const n = new Numbers(1, 2); n.a; const r = []; n.a = '7'; r.push(n.a); n.a = undefined; r.push(n.a); "
         "n.a = NaN; r.push(n.a); n.a = 3; r.push(n.a); r.join()",
         "1,1,NaN,3", 1},
        {"a setter that raises leaves the value as it was",
         "const n = new Numbers(1, 2); n.b; let e = 'none'; try { n.b = 'x' } catch (x) { e = 'raised' } [e, n.b].join()",
         "raised,2", 1},
        {"a change native code makes shows at once", "const n = new Numbers(1, 2); n.a; n.twice(); [n.a, n.b].join()", "2,4", 1},
        {"two script objects of one instance agree",
         "const n = new Numbers(1, 2), m = n.same(); n.a; m.a; m.a = 8; n.b = 9; [n.a, m.a, n.b, m.b, n === m].join()",
         "8,8,9,9,false", 2},
        {"a proxy reads natively, and what it sets shows on the object",
         "const n = new Numbers(1, 2); n.a; const p = new Proxy(n, {}); p.a = 6; [p.a, n.a, p.a].join()", "6,6,6", 3, true},
        {"the getter called on an object of another class raises as before",
         "const g = Object.getOwnPropertyDescriptor(Numbers.prototype, 'a').get; "
         "try { g.call(new Tag(1)); 'no error' } catch (e) { e.message }",
         "invalid instance type in method", 0},
        {"scripts see nothing kept on the object",
         "const n = new Numbers(1, 2); const look = () => [JSON.stringify(n), Object.keys(n), Object.getOwnPropertyNames(n), "
         "Reflect.ownKeys(n).length, Object.getOwnPropertySymbols(n).length, 'a' in n, n.hasOwnProperty('a'), "
         "JSON.stringify(Object.getOwnPropertyDescriptor(Numbers.prototype, 'a'), (k, v) => typeof v === 'function' ? k : v), "
         "Object.getOwnPropertyNames(Numbers.prototype).sort()].join('|'); "
         "const before = look(); n.a; n.b; n.a = 4; (before === look()) + ' ' + before",
         "true {}|||0|0|true|false|{\"get\":\"get\",\"set\":\"set\",\"enumerable\":true,"
         "\"configurable\":true}|a,b,constructor,same,twice",
         1},
    };
    for (const auto& c : cases) {
        if (c.onlyWhereValuesAreKept && !keepsValues()) continue;
        NumbersBridge::nativeReads = 0;
        EXPECT_EQ(evaluate(c.source), c.expected) << c.name;
        if (keepsValues()) {
            EXPECT_EQ(NumbersBridge::nativeReads, c.nativeReads) << c.name;
        }
    }
}

// The script side holds an instance whose numbers it reads until it collects them, and
// no longer.
TEST_F(NativeCalls, NumbersReadInPlaceGoWithTheirObjects) {
    NumbersBridge::destroyed = 0;
    evaluate("globalThis.many = []; for (let i = 0; i < 200; i++) { const n = new Numbers(i, 1); n.a; many.push(n) }");
    collectGarbage();
    EXPECT_EQ(NumbersBridge::destroyed, 0);
    EXPECT_EQ(evaluate("many.every((n, i) => n.a === i && n.b === 1)"), "true");
    evaluate("many = null");
    for (int i = 0; i < 3; ++i) collectGarbage();
    EXPECT_GT(NumbersBridge::destroyed, 150) << "the arrays over their numbers let the instances go";
}

TEST_F(NativeCalls, LiveValuesAreKeptUntilTheyChange) {
    LiveBridge::current = 1;
    LiveBridge::nativeReads = 0;
    evaluate("globalThis.live = new Live(); globalThis.other = new Live()");
    EXPECT_EQ(evaluate("[live.level, live.level, live.name, live.name].join()"), "1,1,level 1,level 1");
    if (keepsValues()) {
        EXPECT_EQ(LiveBridge::nativeReads, 2) << "each value read natively once";
    }

    LiveBridge::current = 2;
    liveValuesChanged();
    EXPECT_EQ(evaluate("[live.level, live.level, live.name, other.level].join()"), "2,2,level 2,2");
    if (keepsValues()) {
        EXPECT_EQ(LiveBridge::nativeReads, 5);
    }

    // A change on another thread, as the host's appearance may change while a run works.
    LiveBridge::current = 3;
    std::thread([] { liveValuesChanged(); }).join();
    EXPECT_EQ(evaluate("[live.level, live.level].join()"), "3,3");
    if (keepsValues()) {
        EXPECT_EQ(LiveBridge::nativeReads, 6);
    }

    LiveBridge::nativeReads = 0;
    EXPECT_EQ(evaluate("(live.tag === live.tag) + ' ' + live.tag.number"), "false 3") << "an object value is never kept";
    if (keepsValues()) {
        EXPECT_EQ(evaluate("const p = new Proxy(live, {}); [p.level, p.level].join()"), "3,3");
        EXPECT_EQ(LiveBridge::nativeReads, 5) << "nor is anything read through a proxy";
    }
    EXPECT_EQ(evaluate("[JSON.stringify(live), Object.getOwnPropertyNames(live).length, Reflect.ownKeys(live).length, "
                       "Object.getOwnPropertyDescriptor(Live.prototype, 'level').enumerable].join()"),
              "{},0,0,false");
}

// Each context compares its own copy of the generation: a script that gets hold of its
// copy (here through the accessors' closure, which no script can reach) and
// writes an old generation into it changes what no other context reads.
TEST_F(NativeCalls, AScriptWritingItsGenerationLeavesOtherContextsAlone) {
    if (!keepsValues()) GTEST_SKIP() << "the GLib path hands scripts no generation";
    GRef<JSCContext> other = adoptGRef(jsc_context_new());
    // Scripts cannot reach the accessors' closure; one that could would take the
    // generation handed to the next class declared.
    declareClass<LiveBridge>(other.get(), "Live");
    jsc_context_set_value(other.get(), "closure", ClassRegistry::of(other.get()).accessorDefinition().get());
    js::adopt(jsc_context_evaluate(other.get(),
                                   "closure.all = function (c, names, getters, setters, indices, generation) {"
                                   "  globalThis.stolen = generation }",
                                   -1));
    declareClass<LiveBridge>(other.get(), "AnotherLive");
    LiveBridge::current = 1;
    EXPECT_EQ(evaluate("globalThis.live = new Live(); live.level"), "1");
    LiveBridge::current = 2;
    liveValuesChanged();
    OwnedValue written = js::adopt(jsc_context_evaluate(other.get(), "stolen[0] = stolen[0] - 1; typeof stolen", -1));
    EXPECT_EQ(js::toString(written.get()), "object");
    EXPECT_EQ(evaluate("live.level"), "2");
}

// A system colour read before and after the appearance changes answers for each.
TEST_F(NativeCalls, ASystemColourFollowsTheAppearance) {
    ColorBridge::setCurrentAppearance(WidgetAppearance::light);
    evaluate("globalThis.red = Color.red(); globalThis.pair = Color.dynamic(new Color('#102030'), new Color('#405060'))");
    EXPECT_EQ(evaluate("[red.hex, red.hex, Math.round(red.green * 255), pair.hex].join()"), "FF3B30,FF3B30,59,102030");
    ColorBridge::setCurrentAppearance(WidgetAppearance::dark);
    EXPECT_EQ(evaluate("[red.hex, red.hex, Math.round(red.green * 255), pair.hex].join()"), "FF453A,FF453A,69,405060");
    ColorBridge::setCurrentAppearance(WidgetAppearance::light);
    EXPECT_EQ(evaluate("[red.hex, Color.red().hex, pair.hex].join()"), "FF3B30,FF3B30,102030");
}

// In a run, a callback's exception is thrown at the member's call, not reported as an
// uncaught exception of the run.
TEST(NativeCallsInARun, AnExceptionOfACallbackIsThrownAtTheCall) {
    ScriptRun run;
    ASSERT_TRUE(run.run("try { Echo.callThenFail(() => { throw new Error('inner') }, false) } catch (e) { log('caught ' + e.message) }\n"
                        "log('after')"));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:caught inner", "log:after", "end:nil"}));
}

// A colour made of one fixed colour keeps its components; one whose components follow
// the appearance reads them natively each time.
TEST(NativeCallsInARun, AColourKeepsItsComponentsOnlyWhenTheyCannotChange) {
    ScriptRun run;
    ASSERT_TRUE(run.run("const own = (o, n) => Object.getOwnPropertyNames(o).includes(n);\n"
                        "const fixed = new Color('#336699'), dynamic = Color.dynamic(new Color('#FF0000'), new Color('#0000FF'));\n"
                        "const read = [fixed.red, fixed.hex, dynamic.red, dynamic.hex].join();\n"
                        "log([own(fixed, 'red'), own(fixed, 'hex'), own(dynamic, 'red'), own(dynamic, 'hex')].join())\n"
                        "log(read === [fixed.red, fixed.hex, dynamic.red, dynamic.hex].join())"));
    const char* kept = CallContext::usesEngineInternals() ? "log:true,true,false,false" : "log:false,false,false,false";
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{kept, "log:true", "end:nil"}));
}
