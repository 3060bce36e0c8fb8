// The prose of the documentation (docs/) against what a fresh context really holds: every
// declared class, member and global has a summary, no documented member is missing from the
// declarations, documented parameters are the declared ones, and every class example runs.

#include "VelmoraKit/runtime/Executor.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"
#include "tools/DocumentationSources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <glib.h>
#include <jsc/jsc.h>

#include <fstream>
#include <set>

using namespace velmora;
using namespace velmora::tools;

namespace {

const std::filesystem::path kSources = VELMORA_DOCUMENTATION_SOURCES;

// The declarations are recorded on the first call and shared by the tests of this process. A
// recording error is therefore reported in whichever test asks first, and later tests read
// whatever had been recorded by then.
const BridgeClassRecords& records() {
    static const BridgeClassRecords recorded = [] {
        BridgeClassRecords r;
        // ADD_FAILURE rather than ASSERT, which needs a function returning void.
        if (auto error = recordBridgeDeclarations(r)) ADD_FAILURE() << *error;
        return r;
    }();
    return recorded;
}

// Ends each line with a newline, so an empty list gives "" and a failed comparison prints the
// problems one per line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

TEST(DocumentationCoverage, EveryDeclaredClassAndMemberHasProseThatAgreesWithItsDeclaration) {
    const auto sources = loadDocumentationSources(kSources);
    EXPECT_EQ(joined(documentationCoverageProblems(records(), sources)), "");
    // With no records and no sources there would be nothing to disagree, and the check above would
    // pass; the count rules that out.
    EXPECT_GT(sources.classes.size(), 50u);
}

// The check itself, on a made-up class: what it must catch.
TEST(DocumentationCoverage, TheCheckNamesWhatIsMissingStaleOrMisnamed) {
    BridgeClassRecords records;
    // Records are keyed by the C++ class name, while the problems and the prose file names use
    // jsName.
    auto& thing = records["ThingBridge"];
    thing.jsName = "Thing";
    BridgeMemberDeclaration open;
    open.name = "open";
    // Types and names are parallel lists. The leading "?" marks an optional type and is no part of
    // the name.
    open.parameters = {"string", "?bool"};
    open.parameterNames = {"path", "readOnly"};
    thing.instance["open"] = open;
    BridgeMemberDeclaration size;
    size.kind = BridgeMemberDeclaration::Kind::property;
    size.name = "size";
    thing.instance["size"] = size;
    // Declared without any prose file, which must give the first of the expected problems.
    auto& other = records["OtherBridge"];
    other.jsName = "Other";

    const auto folder = test::makeTempDir("prose");
    std::filesystem::create_directories(folder / "classes");
    test::writeFile(folder / "classes" / "Thing.md", "# Thing\n\nA thing.\n\n## method open\n\nOpens it.\n\n"
                                                     "- file: The path.\n- readOnly: Whether.\n\n## method close\n\nGone.\n");
    // Has a summary and an example, so the one thing wrong with it is that no record declares the
    // class.
    test::writeFile(folder / "classes" / "Gone.md", "# Gone\n\nNo more.\n\n## Example\n\n```js\nlog(1)\n```\n");
    const auto sources = loadDocumentationSources(folder);
    const std::string thingFile = (folder / "classes" / "Thing.md").string(), goneFile = (folder / "classes" / "Gone.md").string();
    const std::vector<std::string> expected = {
        "Other has no documentation file (docs/classes/Other.md)",
        thingFile + ":1: Thing has no example",
        thingFile + ":5: Thing.prototype.open() documents the parameters (file, readOnly) but declares (path, readOnly)",
        thingFile + ":1: Thing.prototype.size has no summary",
        thingFile + ":12: documents \"method close\", which Thing does not declare",
        goneFile + ":1: documents the class Gone, which no bridge declares",
    };
    EXPECT_EQ(joined(documentationCoverageProblems(records, sources)), joined(expected));
}

// Every member of a declared class names each of its parameters where it is declared.
TEST(DocumentationCoverage, EveryDeclaredParameterIsNamed) {
    // Problems are collected and compared at the end, so one run names every bad declaration
    // instead of stopping at the first.
    std::vector<std::string> problems;
    size_t parameters = 0;
    for (const auto& [cpp, record] : records()) {
        std::vector<std::pair<std::string, const BridgeMemberDeclaration*>> members;
        // The constructor is optional in a record. Its title, like those of the statics and
        // instance methods, is written the way a script would reach the member.
        if (record.constructor) members.emplace_back("new " + record.jsName + "()", &*record.constructor);
        for (const auto& [name, m] : record.statics) members.emplace_back(record.jsName + "." + name + "()", &m);
        for (const auto& [name, m] : record.instance)
            if (m.kind != BridgeMemberDeclaration::Kind::property) members.emplace_back(record.jsName + ".prototype." + name + "()", &m);
        for (const auto& [title, member] : members) {
            // The result holds either a problem text or the resolved parameters, so the count
            // grows only for members that resolve.
            auto resolved = bridgeParameters(*member);
            if (auto* problem = std::get_if<std::string>(&resolved)) problems.push_back(title + " " + *problem);
            else parameters += std::get<std::vector<BridgeParameter>>(resolved).size();
        }
    }
    EXPECT_EQ(joined(problems), "");
    // A list of problems is also empty when the records hold no parameters at all, so a minimum is
    // required.
    EXPECT_GT(parameters, 300u) << "the records hold the declared parameters";
}

// The names a declaration gives, read against the types of the bound member.
TEST(DocumentationCoverage, ParameterNamesResolveAgainstTheBoundTypes) {
    // Builds a declaration from its bound types and its given names. readsItself stands for a
    // member that reads further arguments through the call, which the bound types do not list.
    auto member = [](std::vector<std::string> types, std::vector<std::string> names, bool readsItself = false) {
        BridgeMemberDeclaration m;
        m.parameters = std::move(types);
        m.parameterNames = std::move(names);
        m.readsArgumentsItself = readsItself;
        return m;
    };
    // Answers "" when the names resolve, so good and bad cases fit in one table.
    auto problemOf = [](const BridgeMemberDeclaration& m) {
        auto resolved = bridgeParameters(m);
        auto* problem = std::get_if<std::string>(&resolved);
        return problem ? *problem : std::string();
    };
    // A name may carry a type after a colon only where the binding gives none: for an argument
    // read through the call, or for a raw "any" value. A bound "string" with "key: string" is
    // refused, even though the two types agree.
    struct Case {
        const char* what;
        BridgeMemberDeclaration declaration;
        std::string problem;
    } cases[] = {
        {"all named", member({"number", "number", "?bool"}, {"hour", "minute", "repeats"}), ""},
        {"one unnamed", member({"number", "number"}, {"hour"}), "names 1 parameters but takes 2"},
        {"none named", member({"string"}, {}), "names 0 parameters but takes 1"},
        {"too many", member({"string"}, {"key", "value"}), "names 2 parameters but takes 1"},
        {"read through the call", member({}, {"title: string", "url: string", "destructive?: bool"}, true), ""},
        {"a type for a bound one", member({"string"}, {"key: string"}), "gives the parameter \"key\" a type although the member declares it"},
        {"a type for a raw value", member({"any"}, {"html: string"}), ""},
        {"no identifier", member({"string"}, {"first name"}), "names a parameter \"first name\", which is no identifier"},
        {"twice", member({"string", "string"}, {"key", "key"}), "names the parameter \"key\" twice"},
        {"empty type", member({}, {"title:"}, true), "gives no type after the colon in \"title:\""},
    };
    for (const auto& c : cases) EXPECT_EQ(problemOf(c.declaration), c.problem) << c.what;

    // Five names stand against four bound types. The fifth, size, is accepted because the last
    // argument says the member reads arguments itself; without that, a surplus name is a problem,
    // as in the "too many" case.
    auto resolved = std::get<std::vector<BridgeParameter>>(bridgeParameters(
        member({"number", "?bool", "any", "any"}, {"hour", "repeats", "callback?", "extra?: [string]", "size?: @SizeBridge"}, true)));
    ASSERT_EQ(resolved.size(), 5u);
    EXPECT_EQ(resolved[0].type, "number");
    EXPECT_FALSE(resolved[0].optional);
    EXPECT_EQ(resolved[1].type, "bool") << "optional by its type";
    EXPECT_TRUE(resolved[1].optional);
    EXPECT_TRUE(resolved[2].optional) << "optional by its name";
    // The "?" that makes it optional is removed from the name.
    EXPECT_EQ(resolved[2].name, "callback");
    EXPECT_EQ(resolved[3].type, "[string]") << "a raw value given its type";
    EXPECT_TRUE(resolved[3].optional);
    EXPECT_EQ(resolved[4].type, "@SizeBridge") << "read through the call";
}

// A method argument's default stands in the declaration beside its name, and reaches
// the documentation with the type the bound member reads.
TEST(DocumentationCoverage, DeclaredDefaultsOfMethodArgumentsReachTheRecords) {
    struct Case {
        const char* cppClass;
        const char* member;
        const char* parameter;
        const char* type;
        // nullptr means the parameter is expected to have no default, which is compared as "none"
        // below.
        const char* defaultValue;
    } cases[] = {
        {"WebViewBridge", "loadURL", "fullscreen", "bool", "false"},
        {"WebViewBridge", "loadURL", "size", "@SizeBridge", nullptr},
        {"SafariBridge", "openInApp", "fullscreen", "bool", "true"},
    };
    for (const auto& c : cases) {
        // Looked up by the C++ class name; at() throws if that class was not recorded.
        const auto& statics = records().at(c.cppClass).statics;
        auto found = statics.find(c.member);
        ASSERT_NE(found, statics.end()) << c.member;
        auto resolved = bridgeParameters(found->second);
        ASSERT_TRUE(std::holds_alternative<std::vector<BridgeParameter>>(resolved)) << c.member;
        // The loop skips names that do not match, so without this flag a renamed parameter would
        // leave nothing checked and the case would pass.
        bool seen = false;
        for (const auto& parameter : std::get<std::vector<BridgeParameter>>(resolved)) {
            if (parameter.name != c.parameter) continue;
            seen = true;
            EXPECT_EQ(parameter.type, c.type) << c.member << " " << c.parameter;
            // Holds for each case, with or without a default: size has none and is still optional.
            EXPECT_TRUE(parameter.optional) << c.member << " " << c.parameter;
            EXPECT_EQ(parameter.defaultValue.value_or("none"), c.defaultValue ? c.defaultValue : "none")
                << c.member << " " << c.parameter;
        }
        EXPECT_TRUE(seen) << c.member << " has no parameter " << c.parameter;
    }
}

// What a fresh context holds beyond the engine's own globals: its own globals by name
// with their kind ("function", "object", "undefined" when absent) and function lengths.
nlohmann::json freshContextGlobals(const std::vector<std::string>& documented) {
    // The engine's own globals, from a bare context.
    std::set<std::string> engine;
    {
        // A context without the app's additions gives the names to subtract. What the fresh
        // context holds beyond them was added by the app. The block releases the bare context
        // before the executor is made.
        GRef<JSCContext> bare = adoptGRef(jsc_context_new());
        GRef<JSCValue> names =
            adoptGRef(jsc_context_evaluate(bare.get(), "JSON.stringify(Object.getOwnPropertyNames(globalThis))", -1));
        GCharPtr text(jsc_value_to_string(names.get()));
        for (const auto& name : nlohmann::json::parse(text.get())) engine.insert(name.get<std::string>());
    }
    // Keeps the last info line and the last error. The script logs its result once, as one line of
    // JSON, so a further info message after it would replace the result.
    class Delegate : public ExecutorDelegate {
    public:
        std::optional<std::string> line, error;
        bool ended = false;
        void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
            if (level == LogLevel::info) line = m;
            else if (level == LogLevel::error) error = m;
        }
        void executorDidRunScript(Executor&, const std::optional<std::string>& e) override {
            // The wait below ends on this flag, which is set whether the script succeeded or
            // failed.
            ended = true;
            if (e) error = e;
        }
    } delegate;
    // Declared after the delegate and so destroyed before it; the delegate is also detached before
    // the function returns.
    Executor executor;
    executor.setDelegate(&delegate);
    // Lexical globals of the prelude (`console`, `exports`) are found by name: they are
    // no properties of the global object.
    const std::string source = "const engine = " + nlohmann::json(engine).dump() + ";\n" +
                               "const documented = " + nlohmann::json(documented).dump() + ";\n" + R"JS(
        const found = {};
        for (const name of Object.getOwnPropertyNames(globalThis))
            if (!engine.includes(name) && !name.startsWith('_')) found[name] = { kind: 'own' };
        for (const name of documented) {
            let value;
            try { value = eval(name) } catch (e) { value = undefined }
            const isFunction = typeof value === 'function';
            // A native function takes what it is given: its length says nothing.
            const native = isFunction && /\[native code\]/.test(Function.prototype.toString.call(value));
            found[name] = { kind: value === null ? 'object' : typeof value, length: isFunction && !native ? value.length : -1,
                            own: !!found[name] };
        }
        for (const name of Object.keys(found))
            if (found[name].kind === 'own') {
                const d = Object.getOwnPropertyDescriptor(globalThis, name);
                // Bridge classes sit behind getters that load them on first use.
                found[name] = { kind: d && d.get ? 'class' : typeof globalThis[name], own: true, length: -1 };
            }
        log(JSON.stringify(found));
    )JS";
    // The script works in three passes. It marks the added globals, leaving out names that start
    // with "_". It then evaluates each documented name, so a path such as config.widgetFamily
    // works too, and a name that throws counts as undefined. Last, it gives a kind to the marked
    // names that were not documented. A length of -1 means there is no count to compare.
    executor.execute({.source = source, .fileInfo = {std::nullopt, test::testHome(), "Globals"}});
    EXPECT_TRUE(test::runMainLoopUntil([&] { return delegate.ended; }, test::scaledTimeout(20000)));
    executor.setDelegate(nullptr);
    // The message after << is evaluated only when the expectation fails, so the error is read only
    // when there is one.
    EXPECT_FALSE(delegate.error) << *delegate.error;
    // Without a logged line the result is an empty object, which the caller's ASSERT stops on.
    return delegate.line ? nlohmann::json::parse(*delegate.line) : nlohmann::json::object();
}

// Compares both ways: first each global found must be documented, itself or as a class, then each
// documented global must exist with the kind and parameters its prose gives.
TEST(DocumentationCoverage, EveryGlobalOfAFreshContextIsDocumentedAndEveryDocumentedGlobalExists) {
    const auto sources = loadDocumentationSources(kSources);
    ASSERT_TRUE(sources.globals) << "docs/globals.md";
    std::vector<std::string> documented;
    for (const auto& member : sources.globals->members) documented.push_back(member.name);
    const auto found = freshContextGlobals(documented);
    ASSERT_FALSE(found.empty());

    std::set<std::string> classes;
    for (const auto& [cpp, record] : records()) classes.insert(record.jsName);
    std::vector<std::string> problems;
    for (const auto& [name, facts] : found.items()) {
        if (classes.count(name)) continue;  // documented with its class
        const bool isDocumented = std::find(documented.begin(), documented.end(), name) != documented.end();
        if (!isDocumented && name.find('.') == std::string::npos) problems.push_back(name + " is a global without documentation");
    }
    using Kind = DocumentedMember::Kind;
    for (const auto& member : sources.globals->members) {
        // found is const, and reading a missing key of a const json object is undefined behaviour.
        // The script writes an entry for every documented name, also for one that does not exist,
        // so the key is there.
        const auto& facts = found[member.name];
        const std::string kind = facts["kind"];
        const std::string where = sources.globals->file.string() + ":" + std::to_string(member.line) + ": " + member.name;
        if (member.summary.empty()) problems.push_back(where + " has no summary");
        if (member.kind == Kind::function) {
            // A JavaScript function's length stops before the first parameter with a default or a
            // rest parameter: (a, b) gives 2, but (a, b = 1) gives 1. Native functions have -1
            // here and skip the comparison.
            if (kind != "function") problems.push_back(where + " is documented as a function but is " + kind);
            else if (facts["length"] != -1 && facts["length"] != int(member.declaredParameters.size()))
                problems.push_back(where + " is documented with " + std::to_string(member.declaredParameters.size()) +
                                   " parameters but takes " + facts["length"].dump());
            // Joined in order, so the described parameters must match the declared ones in name,
            // number and sequence. Swapping two descriptions is a problem as well.
            std::string declaredNames, documentedNames;
            for (const auto& p : member.declaredParameters) declaredNames += p + " ";
            for (const auto& p : member.parameters) documentedNames += p.name + " ";
            if (declaredNames != documentedNames)
                problems.push_back(where + " describes the parameters (" + documentedNames + ") of (" + declaredNames + ")");
        } else if (member.kind == Kind::object) {
            // A null value also counts as "object", because the script maps it there as typeof
            // does.
            if (kind != "object") problems.push_back(where + " is documented as an object but is " + kind);
        } else if (member.kind == Kind::property) {
            // Properties that only some runs set (config.widgetFamily) may be undefined here.
            if (member.name.find('.') == std::string::npos) problems.push_back(where + " is a property of no object");
        } else {
            // Reached by any other kind of documented member, since the globals page may hold
            // functions, objects and properties.
            problems.push_back(where + " is no function, object or property");
        }
    }
    EXPECT_EQ(joined(problems), "");
    // The checks above compare the page with the context, so a name absent from both would go
    // unnoticed. These names must be documented, as a global or as a class.
    for (const char* name : {"log", "logWarning", "logError", "console", "config", "args", "importModule", "module", "btoa", "atob"})
        EXPECT_TRUE(std::find(documented.begin(), documented.end(), name) != documented.end() || classes.count(name)) << name;
}

}  // namespace
