/*
 * Reads scripts and export files into records, and writes records as export files. A script gives
 * its header variables, name and body; an export file is JSON whose members are checked one by
 * one. The reading and writing sits in synchronous methods that throw, while the overloads with a
 * completion run those same methods on the coder's operation queue and deliver the result on the
 * main queue. Contents are read and checked before a record is built, so a failed read gives an
 * error, not a partial record.
 */
#include "VelmoraKit/storage/VelmoraFile.h"

#include "VelmoraKit/storage/ScriptFileNames.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/BoundedJSON.h"
#include "platform/FileDescriptor.h"
#include "platform/MainQueue.h"
#include "platform/PrivateFolder.h"
#include "platform/SecurityScope.h"

#include <glib.h>

#include <algorithm>
#include <sstream>

namespace velmora {

using platform::MainQueue;
using platform::Result;

namespace {

// The result refers into `object`, which must outlive it. Callers make sure first that `object` is
// a JSON object.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw VelmoraFileDecodingError(std::string("The export file lacks the key \"") + key + "\".");
    return *it;
}

std::string stringMember(const nlohmann::json& object, const char* key) {
    auto& value = member(object, key);
    if (!value.is_string()) throw VelmoraFileDecodingError(std::string("The value of \"") + key + "\" is not a string.");
    return value.get<std::string>();
}

// The file's bytes; none when it cannot be read or is no regular file.
std::optional<std::string> readContents(const std::filesystem::path& path, std::size_t limit = platform::unlimitedSize) {
    try {
        // Access is held until the bytes are read and ends on a throw too.
        platform::SecurityScopedAccess access(path);
        return platform::readWholeFile(path, limit);
    } catch (const platform::FileTooLargeError&) {
        // Too large a file keeps its own error kind, while other failures become none, which the
        // callers report as failedReadingFile. A throw from one handler is not caught by the
        // handler after it, so this one reaches the caller.
        throw VelmoraFileCoderError(VelmoraFileCoderError::Kind::fileTooLarge);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const char* coderText(VelmoraFileCoderError::Kind kind) {
    switch (kind) {
        case VelmoraFileCoderError::Kind::failedReadingFile: return "The file could not be read.";
        case VelmoraFileCoderError::Kind::fileTooLarge:
            // Ties the wording to the limit of 8 × 2^20 = 8,388,608 bytes: changing the limit
            // without this text stops the build.
            static_assert(VelmoraFileCoder::maximumFileSize == std::size_t(8) << 20);
            return "The file is larger than the 8 MB a script may have.";
        case VelmoraFileCoderError::Kind::fileNameUnavailable: return "The file has no name.";
        case VelmoraFileCoderError::Kind::iconColorUnavailable: return "The icon colour is unavailable.";
        case VelmoraFileCoderError::Kind::iconGlyphUnavailable: return "The icon glyph is unavailable.";
        case VelmoraFileCoderError::Kind::fileURLUnavailable: return "The file's location is unavailable.";
    }
    return "";
}

VelmoraFile recordOf(const FileVariables& variables, std::string name, std::string body) {
    VelmoraFile file;
    file.name = std::move(name);
    file.alwaysRunInApp = variables.alwaysRunInApp();
    file.actionExtensionInputs = variables.actionExtensionInputs();
    file.icon = {variables.iconColorName(), variables.iconGlyphName()};
    file.script = std::move(body);
    return file;
}

}  // namespace

Color VelmoraFile::Icon::color() const {
    return iconColorNamed(hexColor);
}

ScriptIconGlyph VelmoraFile::Icon::glyph() const {
    // The record keeps the glyph name as it was read; an unknown one is replaced only here, when
    // it is used.
    if (auto glyph = ScriptIconGlyph::fromRawValue(glyphName)) return *glyph;
    return ScriptIconGlyph::magic();
}

std::string VelmoraFile::Icon::headerColorName() const {
    // hexColor is looked up among the colour names, and an unknown one gives the first name. The
    // list must not be empty, since front() needs an element.
    auto& names = allIconColorNames();
    if (std::find(names.begin(), names.end(), hexColor) != names.end()) return hexColor;
    return names.front();
}

std::string VelmoraFile::Icon::headerGlyphName() const {
    return std::string(glyph().rawValue());
}

nlohmann::json VelmoraFile::toJSON() const {
    nlohmann::json inputs = nlohmann::json::array();
    for (auto input : actionExtensionInputs) inputs.push_back(std::string(rawValue(input)));
    // nlohmann's object keeps its keys sorted, so the output has sorted keys.
    return {{"always_run_in_app", alwaysRunInApp},
            {"icon", {{"color", icon.hexColor}, {"glyph", icon.glyphName}}},
            {"name", name},
            {"script", script},
            {"share_sheet_inputs", inputs}};
}

// Every key is required and the first problem throws; further keys are ignored. Types are not
// converted, so 1 is no boolean. An unknown share-sheet input is refused, but an unknown colour or
// glyph name is accepted, because the Icon methods have fallbacks for those.
VelmoraFile VelmoraFile::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) throw VelmoraFileDecodingError("The export file is not a JSON object.");
    VelmoraFile file;
    file.name = stringMember(json, "name");
    auto& always = member(json, "always_run_in_app");
    if (!always.is_boolean()) throw VelmoraFileDecodingError("The value of \"always_run_in_app\" is not a boolean.");
    file.alwaysRunInApp = always.get<bool>();
    auto& inputs = member(json, "share_sheet_inputs");
    if (!inputs.is_array()) throw VelmoraFileDecodingError("The value of \"share_sheet_inputs\" is not an array.");
    for (auto& element : inputs) {
        if (!element.is_string()) throw VelmoraFileDecodingError("A share-sheet input is not a string.");
        auto input = actionExtensionInputFromRawValue(element.get<std::string>());
        if (!input) throw VelmoraFileDecodingError("Unknown share-sheet input \"" + element.get<std::string>() + "\".");
        file.actionExtensionInputs.push_back(*input);
    }
    auto& icon = member(json, "icon");
    if (!icon.is_object()) throw VelmoraFileDecodingError("The value of \"icon\" is not an object.");
    file.icon.hexColor = stringMember(icon, "color");
    file.icon.glyphName = stringMember(icon, "glyph");
    file.script = stringMember(json, "script");
    return file;
}

std::string VelmoraFile::encoded() const {
    // Indents by two spaces. dump throws on strings that are not valid UTF-8, which is one reason
    // encodeJavaScriptFile validates the script first.
    return toJSON().dump(2);
}

VelmoraFile VelmoraFile::decode(const std::string& bytes) {
    // Export files come from other users and hosts: one nested without end would take
    // many times its size to parse, so nesting is bounded before parsing.
    auto json = platform::parseBoundedJSON(bytes);
    // Malformed text shows up as a discarded value, which has to be caught here: fromJSON would
    // report it as "not a JSON object".
    if (json.is_discarded()) throw VelmoraFileDecodingError("The export file is not valid JSON.");
    return fromJSON(json);
}

VelmoraFileCoderError::VelmoraFileCoderError(Kind kind) : std::runtime_error(coderText(kind)), kind_(kind) {}

std::shared_ptr<VelmoraFileCoder> VelmoraFileCoder::create() {
    return std::shared_ptr<VelmoraFileCoder>(new VelmoraFileCoder());
}

// Drops a trailing "-" and number from a script's name: "report-12.js" gives "report". Only the
// last hyphen counts, so "a-1-2" gives "a-1", and the name stays whole when nothing or anything
// but digits follows it, as in "report-" or "report-2b".
std::string exportNameOfScriptFile(const std::filesystem::path& url) {
    auto name = fileNameOf(url);
    auto hyphen = name.rfind('-');
    if (hyphen == std::string::npos || hyphen + 1 == name.size()) return name;
    for (std::size_t i = hyphen + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, hyphen);
}

std::string exportFileName(const std::string& scriptName) {
    const std::string extension = ".velmora";
    // The extension takes 8 bytes, which leaves 247 for the name: 250 ASCII letters are cut to
    // 247, giving 255 in all. If a two-byte character sits on bytes 247 and 248, it is dropped
    // whole and the result has 254.
    return wholeCharactersWithin(scriptName, longestFileName - extension.size()) + extension;
}

VelmoraFile VelmoraFileCoder::decodeVelmoraFile(const std::filesystem::path& url) const {
    auto contents = readContents(url, maximumFileSize);
    if (!contents) throw VelmoraFileCoderError(VelmoraFileCoderError::Kind::failedReadingFile);
    return VelmoraFile::decode(*contents);
}

VelmoraFile VelmoraFileCoder::decodeJavaScriptFile(const std::filesystem::path& url) const {
    auto contents = readContents(url, maximumFileSize);
    // The bytes of a script must be UTF-8, since they end up in a JSON string; invalid text is
    // reported just like an unreadable file.
    bool valid = contents && g_utf8_validate(contents->data(), static_cast<gssize>(contents->size()), nullptr);
    if (!valid) throw VelmoraFileCoderError(VelmoraFileCoderError::Kind::failedReadingFile);
    auto variables = FileVariablesManager::fileVariables(FileVariablesManager::readVariables(url));
    // The name loses its trailing number here, whereas encodeJavaScriptFile keeps it.
    return recordOf(*variables, exportNameOfScriptFile(url), FileVariablesManager::scriptBody(*contents));
}

std::filesystem::path VelmoraFileCoder::encodeJavaScriptFile(const std::filesystem::path& url) const {
    // A script can hold keys and passwords: its export is written where only this user
    // can read it, and never through a link another user placed.
    // A script named near the length limit of a file name is exported too.
    auto location = platform::privateTemporaryFolder() / exportFileName(fileNameOf(url));
    // An earlier export goes even when this one fails: no stale copy of the script stays.
    std::error_code ignored;
    std::filesystem::remove(location, ignored);
    auto variables = FileVariablesManager::fileVariables(FileVariablesManager::readVariables(url));
    auto contents = readContents(url);
    if (!contents || !g_utf8_validate(contents->data(), static_cast<gssize>(contents->size()), nullptr))
        throw VelmoraFileCoderError(VelmoraFileCoderError::Kind::failedReadingFile);
    // The record holds the full script name, even where the export file's own name had to be cut.
    auto record = recordOf(*variables, fileNameOf(url), FileVariablesManager::scriptBody(*contents));
    try {
        platform::writeNewFile(location, record.encoded());
    } catch (const std::system_error& error) {
        // The new exception keeps the error code and adds the path that could not be written.
        throw std::filesystem::filesystem_error("Could not write the export file", location, error.code());
    }
    return location;
}

namespace {
// Runs `work` on the queue and passes its outcome to the main queue. The operation holds the coder
// by shared_ptr, so the caller may drop its own reference before the work is done.
template <typename T, typename Work>
void enqueue(const std::shared_ptr<platform::OperationQueue>& queue, std::shared_ptr<const VelmoraFileCoder> coder, Work work,
             std::function<void(Result<T>)> completion) {
    queue->addOperation([coder, work = std::move(work), completion = std::move(completion)] {
        std::optional<Result<T>> result;
        try {
            result = Result<T>::success(work(*coder));
        } catch (...) {
            // Every exception is caught, so none escapes into the queue, and the completion gets
            // the same error the synchronous method threw.
            result = Result<T>::failure(std::current_exception());
        }
        MainQueue::async([completion, result = std::move(*result)] {
            // An empty completion is allowed; the work has been done all the same.
            if (completion) completion(result);
        });
    });
}
}  // namespace

// The path is copied into the operation, as the caller's reference may be gone when it runs. The
// call with one argument picks the synchronous overload, so this does not call itself.
void VelmoraFileCoder::decodeVelmoraFile(const std::filesystem::path& url, std::function<void(Result<VelmoraFile>)> completion) {
    enqueue<VelmoraFile>(
        operationQueue_, shared_from_this(), [url](const VelmoraFileCoder& coder) { return coder.decodeVelmoraFile(url); },
        std::move(completion));
}

void VelmoraFileCoder::decodeJavaScriptFile(const std::filesystem::path& url, std::function<void(Result<VelmoraFile>)> completion) {
    enqueue<VelmoraFile>(
        operationQueue_, shared_from_this(), [url](const VelmoraFileCoder& coder) { return coder.decodeJavaScriptFile(url); },
        std::move(completion));
}

// On success the completion receives the path of the export file in the private temporary folder.
// A later export under the same file name replaces that file.
void VelmoraFileCoder::encodeJavaScriptFile(const std::filesystem::path& url,
                                            std::function<void(Result<std::filesystem::path>)> completion) {
    enqueue<std::filesystem::path>(
        operationQueue_, shared_from_this(), [url](const VelmoraFileCoder& coder) { return coder.encodeJavaScriptFile(url); },
        std::move(completion));
}

}  // namespace velmora
