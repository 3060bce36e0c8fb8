// A property's default is declared once, where its class declares the property: the
// generated documentation and the editor's completions show it, and a new object reads
// it, as does one given a value of another type.

#include "VelmoraKit/runtime/Executor.h"
#include "support/TestSupport.h"
#include "tools/BridgeDeclarationRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

using namespace velmora;
using namespace velmora::tools;

namespace {

struct DeclaredDefault {
    std::string className, property, value;
};

// Every declared default, as the classes report them.
const std::vector<DeclaredDefault>& declaredDefaults() {
    static const std::vector<DeclaredDefault> found = [] {
        BridgeClassRecords records;
        if (auto error = recordBridgeDeclarations(records)) ADD_FAILURE() << *error;
        std::vector<DeclaredDefault> defaults;
        for (const auto& [cpp, record] : records)
            for (const auto& [name, member] : record.instance)
                if (member.defaultValue) defaults.push_back({record.jsName, name, *member.defaultValue});
        return defaults;
    }();
    return found;
}

nlohmann::json readJSON(const std::filesystem::path& file) {
    std::ifstream in(file);
    EXPECT_TRUE(in) << file;
    return in ? nlohmann::json::parse(in) : nlohmann::json();
}

// The generated page of a class's property, or null.
nlohmann::json documentedProperty(const std::string& className, const std::string& property) {
    const std::filesystem::path docs = VELMORA_GENERATED_DOCS_DIR;
    for (const auto& entry : readJSON(docs / "index.json"))
        if (entry.value("isRootEntry", false) && entry["title"] == className) {
            const auto page = readJSON(docs / (std::to_string(entry["pageId"].get<int>()) + ".json"));
            for (const auto& section : page["details"][0]["detailsSections"])
                for (const auto& member : section["details"])
                    if (member["subtitle"] == "Property" && member["shortName"] == property) return member;
        }
    return nullptr;
}

// What the documentation shows of a property's value: its type, then its default.
std::vector<std::string> documentedValue(const nlohmann::json& member) {
    std::vector<std::string> lines;
    for (const auto& section : member["infoSections"])
        if (section["title"] == "Value")
            for (const auto& info : section["infos"]) lines.push_back(info["title"]);
    return lines;
}

// Runs `source` and answers the lines it logged (an error as "error: …").
std::vector<std::string> run(const std::string& source) {
    class Delegate : public ExecutorDelegate {
    public:
        std::vector<std::string> lines;
        bool ended = false;
        void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
            if (level == LogLevel::info) lines.push_back(m);
            else if (level == LogLevel::error) lines.push_back("error: " + m);
        }
        void executorDidRunScript(Executor&, const std::optional<std::string>& e) override {
            ended = true;
            if (e) lines.push_back("error: " + *e);
        }
    } delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    executor.execute({.source = source, .fileInfo = {std::nullopt, test::testHome(), "Defaults"}});
    EXPECT_TRUE(test::runMainLoopUntil([&] { return delegate.ended; }, test::scaledTimeout(10000)));
    executor.setDelegate(nullptr);
    return delegate.lines;
}

}  // namespace

TEST(DeclaredDefaults, AreDeclaredForTheMembersThatDocumentOne) {
    std::map<std::string, std::string> found;
    for (const auto& d : declaredDefaults()) found[d.className + "." + d.property] = d.value;
    EXPECT_EQ(found.at("Request.timeoutInterval"), "60");
    EXPECT_EQ(found.at("Request.allowInsecureRequest"), "false");
    EXPECT_EQ(found.at("DrawContext.opaque"), "true");
}

TEST(DeclaredDefaults, ShowInTheDocumentationAndTheCompletions) {
    const auto tern = readJSON(VELMORA_TERN_DEFINITIONS);
    ASSERT_FALSE(declaredDefaults().empty());
    for (const auto& d : declaredDefaults()) {
        const std::string where = d.className + "." + d.property;
        const auto member = documentedProperty(d.className, d.property);
        ASSERT_FALSE(member.is_null()) << where << " has no documentation page";
        const auto value = documentedValue(member);
        ASSERT_EQ(value.size(), 2u) << where;
        EXPECT_EQ(value[1], "Default: " + d.value) << where;
        const std::string doc = tern[d.className]["prototype"][d.property].value("!doc", "");
        EXPECT_TRUE(doc.ends_with("Default: " + d.value)) << where << ": " << doc;
        // The prose keeps its own summary before the default.
        EXPECT_GT(doc.size(), std::string("Default: " + d.value).size()) << where;
    }
}

// Read from the objects themselves: a new one holds the declared default, and a value of
// another type stores it again, whatever the object held.
TEST(DeclaredDefaults, ANewObjectAndAValueOfAnotherTypeReadTheDeclaredDefault) {
    const std::map<std::string, std::string> makers = {
        {"Request", "new Request('https://example.com')"},
        {"DrawContext", "new DrawContext()"},
        {"Mail", "new Mail()"},
    };
    for (const auto& d : declaredDefaults()) {
        const std::string where = d.className + "." + d.property;
        auto maker = makers.find(d.className);
        ASSERT_NE(maker, makers.end()) << where << ": add how to make a " << d.className << " to this table";
        const std::string p = "o[" + nlohmann::json(d.property).dump() + "]";
        const std::string source = "const o = " + maker->second + "\n" +
                                   "log(JSON.stringify(" + p + "))\n" +
                                   "const other = typeof " + p + " === 'boolean' ? !" + p + " : " + p + " + 1\n" +
                                   p + " = other\n" +
                                   "log(" + p + " === other)\n" +
                                   p + " = {not: 'a value of its type'}\n" +
                                   "log(JSON.stringify(" + p + "))";
        EXPECT_EQ(run(source), (std::vector<std::string>{d.value, "true", d.value})) << where;
    }
}
