/*
 * Searches a script's text, and the texts of the modules it imports, for an identifier without
 * running any of them. scriptNamesIdentifier works through a stack of texts, each with the folder
 * its own imports resolve against: it looks for the word first, then scans for literal
 * importModule calls and pushes the files they name. The scan is purely textual, so a word or call
 * inside a comment or string counts too.
 */
#include "VelmoraKit/runtime/ImportedSources.h"

#include "VelmoraKit/runtime/ImportModuleGlobalFunction.h"
#include "platform/FileDescriptor.h"

#include <glib.h>

#include <optional>
#include <set>
#include <vector>

namespace velmora {
namespace {

// Bytes of a UTF-8 identifier: ASCII letters, digits, _ and $, and any non-ASCII byte
// (a letter of another script, which is part of the same name).
bool isIdentifierByte(char c) {
    // Where char is signed, a non-ASCII byte is negative and would fail the 0x80 comparison
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || g_ascii_isalnum(c) || c == '_' || c == '$';
}

// "Alert" stands alone in "new Alert()" but not in "newAlert". The range must lie within the text.
bool standsAlone(std::string_view text, size_t at, size_t length) {
    return (at == 0 || !isIdentifierByte(text[at - 1])) &&
           (at + length == text.size() || !isIdentifierByte(text[at + length]));
}

bool namesWord(std::string_view text, std::string_view word) {
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
        if (standsAlone(text, at, word.size())) return true;
    return false;
}

// Gives text.size() when nothing but space is left, so callers check the position before reading.
size_t skipSpace(std::string_view text, size_t at) {
    while (at < text.size() && g_ascii_isspace(text[at])) ++at;
    return at;
}

// The name of an `importModule(` call at `at` whose only argument is a quoted literal
// without escapes.
std::optional<std::string> literalImport(std::string_view text, size_t at) {
    constexpr std::string_view call = "importModule";
    size_t position = skipSpace(text, at + call.size());
    if (position >= text.size() || text[position] != '(') return std::nullopt;
    position = skipSpace(text, position + 1);
    if (position >= text.size()) return std::nullopt;
    const char quote = text[position];
    if (quote != '"' && quote != '\'' && quote != '`') return std::nullopt;
    const size_t start = position + 1;
    const size_t end = text.find(quote, start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(start, end - start);
    // An escape or a template's ${ would need evaluating to give the name, so such calls are
    // passed over.
    if (name.find_first_of("\\\n") != std::string_view::npos || (quote == '`' && name.find("${") != std::string_view::npos))
        return std::nullopt;
    // Anything but the closing parenthesis here, as in importModule("a" + b), means the literal is
    // not the whole argument.
    position = skipSpace(text, end + 1);
    if (position >= text.size() || text[position] != ')') return std::nullopt;
    return std::string(name);
}

std::vector<std::string> literalImports(std::string_view text) {
    constexpr std::string_view call = "importModule";
    std::vector<std::string> names;
    for (size_t at = text.find(call); at != std::string_view::npos; at = text.find(call, at + 1)) {
        // Skips longer names such as importModules; a member call like x.importModule("a") still
        // passes, since a dot ends a word.
        if (!standsAlone(text, at, call.size())) continue;
        if (auto name = literalImport(text, at)) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace

bool scriptNamesIdentifier(const std::string& source, const std::filesystem::path& moduleDirectory,
                           std::string_view identifier) {
    struct Pending {
        std::string text;
        std::filesystem::path directory;
    };
    std::vector<Pending> pending{{source, moduleDirectory}};
    // Each module once, however its name is spelled: imports may run in circles.
    std::set<std::filesystem::path> seen;
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        // Tested before the imports, so a match in the script itself reads no module file.
        if (namesWord(next.text, identifier)) return true;
        // Built only for resolve, which uses just the folder; with no cache given, its destructor
        // has nothing to clear.
        const ImportModuleGlobalFunction resolver(next.directory, std::string(), {}, nullptr);
        for (const auto& name : literalImports(next.text)) {
            try {
                const std::filesystem::path file = resolver.resolve(name).lexically_normal();
                // Marked before reading, so a file that cannot be read is not tried again.
                if (!seen.insert(file).second) continue;
                // The module's own folder becomes the base for the names it imports.
                pending.push_back({platform::readWholeFile(file, platform::mostOfASizelessFile), file.parent_path()});
            } catch (const std::exception&) {
                // The run reports a module it cannot import, at its line.
            }
        }
    }
    return false;
}

}  // namespace velmora
