/*
 * Runs JSON values through IntentFileResolver::resolve and checks whether each comes back as text,
 * JSON, a file, null or an error, and with what content. A second test covers numberText under a
 * locale with a decimal comma; it changes the process-wide numeric locale and has to put it back,
 * since the table expects "2.5" with a point.
 */
#include "VelmoraKit/intents/IntentFileResolver.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>

namespace velmora::intents {
namespace {
using json = nlohmann::json;
using Kind = IntentFileResolver::ResolvedFile::Kind;

TEST(IntentFileResolverTest, ValuesBecomeTextJSONFileOrNothing) {
    auto existing = test::makeTempDir("out") / "result.txt";
    test::writeFile(existing, "x");
    // A discarded value stands for something JSON cannot express, both nested in an object and on
    // its own.
    json discardedInside = json::object();
    discardedInside["when"] = json(json::value_t::discarded);
    struct Case { const char* name; json value; std::optional<Kind> kind; std::string content; };
    // A case without a kind expects an error. Text counts as a file only if it is an absolute path
    // to an existing file, so the bare name and the folder stay text. Whole doubles lose their
    // fraction even inside containers: 1.0 in the dictionary is written as 1.
    const std::vector<Case> cases = {
        {"empty text", "", Kind::text, ""},
        {"plain text", "hello", Kind::text, "hello"},
        {"absolute path of a file", existing.string(), Kind::file, existing.string()},
        {"missing file", existing.string() + ".missing", Kind::text, existing.string() + ".missing"},
        {"relative name is text", "result.txt", Kind::text, "result.txt"},
        {"folder is text", existing.parent_path().string(), Kind::text, existing.parent_path().string()},
        {"integer", 42, Kind::text, "42"},
        {"whole double", 42.0, Kind::text, "42"},
        {"negative whole double", -3.0, Kind::text, "-3"},
        {"fraction", 2.5, Kind::text, "2.5"},
        {"tiny", 0.00001, Kind::text, "1e-05"},
        {"small", 0.0001, Kind::text, "0.0001"},
        {"true", true, Kind::text, "true"},
        {"false", false, Kind::text, "false"},
        {"null", nullptr, Kind::null, ""},
        {"dictionary", json{{"a", "b"}, {"n", 1.0}}, Kind::json, R"({"a":"b","n":1})"},
        {"array is text", json::array({1.0, 2.5}), Kind::text, "[1,2.5]"},
        {"date inside a dictionary", discardedInside, std::nullopt, ""},
        {"bare unsupported value", json(json::value_t::discarded), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = IntentFileResolver::resolve(c.value);
        if (!c.kind) {
            EXPECT_TRUE(std::holds_alternative<IntentFileResolverError>(result));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<IntentFileResolver::ResolvedFile>(result));
        const auto& file = std::get<IntentFileResolver::ResolvedFile>(result);
        EXPECT_EQ(file.kind, *c.kind);
        // A file is described by its path and the other kinds by their bytes; for null those are
        // empty.
        if (file.kind == Kind::file) EXPECT_EQ(file.path, c.content);
        else EXPECT_EQ(std::string(file.data.begin(), file.data.end()), c.content);
    }
}

TEST(IntentFileResolverTest, FractionsUseTheLocaleDecimalSeparator) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied first.
    std::string saved = previous ? previous : "C";
    // French is tried only if German is missing. A failed call leaves the locale unchanged, so
    // skipping needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(IntentFileResolver::numberText(2.5), "2,5");
    EXPECT_EQ(IntentFileResolver::numberText(3.0), "3");
    // The checks above are EXPECTs, so a failing one still reaches this restore.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace velmora::intents
