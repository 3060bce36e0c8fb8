/*
 * Turns a run-script intent into what a run needs: a script source, an open-app flag, named
 * arguments, converted parameters and input items. BaseRunScriptIntent looks at which kind of
 * intent it holds and leaves the work to the free functions, so a kind that lacks a part yields
 * none, false or an empty list. Named arguments travel as JSON text, which encodeArguments writes
 * and decodeArguments reads. Parameters and input items may be written to two folders on disk,
 * each checked before a write. Reading an input file can throw, and those exceptions pass through
 * to the caller.
 */
#include "VelmoraKit/intents/IntentSources.h"

#include "VelmoraKit/core/SharedContainer.h"
#include "VelmoraKit/core/FileURL.h"
#include "VelmoraKit/intents/BoundedJSON.h"
#include "platform/FileDescriptor.h"
#include "platform/TypeIdentifiers.h"
#include "platform/GRef.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::intents {
namespace fs = std::filesystem;
using json = nlohmann::json;

// An empty list gives none rather than "[]", and decodeArguments turns none back into an empty
// list, so the two agree.
std::optional<std::string> encodeArguments(const std::vector<RunScriptIntentArgument>& arguments) {
    if (arguments.empty()) return std::nullopt;
    json array = json::array();
    for (const auto& argument : arguments) {
        json object = json::object();
        object["key"] = argument.key;
        // An argument without a value leaves the member out, as in [{"key":"city"}], which decodes
        // to an argument without a value again. An empty text is still written, so the two stay
        // distinct.
        if (argument.value) object["value"] = *argument.value;
        array.push_back(std::move(object));
    }
    try {
        return array.dump();
    } catch (const json::exception&) {
        return std::nullopt;  // text that is not valid UTF-8
    }
}

// Decoding is all or nothing: the first bad element discards those already read, so a run gets the
// full list or no arguments. Absent text is no error and leaves `problem` untouched, as success
// does; argumentsWarning relies on that.
std::vector<RunScriptIntentArgument> decodeArguments(const std::optional<std::string>& encoded, std::string* problem) {
    if (!encoded) return {};
    auto none = [problem](std::string why) {
        if (problem) *problem = std::move(why);
        return std::vector<RunScriptIntentArgument>{};
    };
    std::optional<json> parsed;
    try {
        parsed = parseBoundedJSON(*encoded);
    } catch (const JSONNestingError&) {
        return none("it is nested too deeply");
    }
    if (!parsed) return none("it is not JSON");
    if (!parsed->is_array()) return none("it is JSON but not an array");
    const json& array = *parsed;
    std::vector<RunScriptIntentArgument> arguments;
    for (const auto& element : array) {
        // Each earlier element was accepted and appended, so the size plus one is this element's
        // position counted from 1: with one argument read, the message says "its element 2".
        const std::string which = "its element " + std::to_string(arguments.size() + 1);
        if (!element.is_object()) return none(which + " is not an object");
        auto key = element.find("key");
        if (key == element.end() || !key->is_string()) return none(which + " has no text \"key\"");
        RunScriptIntentArgument argument{key->get<std::string>(), std::nullopt};
        auto value = element.find("value");
        // A null value counts as a missing one; a number or other type is refused rather than
        // converted to text.
        if (value != element.end() && !value->is_null()) {
            if (!value->is_string()) return none(which + " has a \"value\" that is neither text nor null");
            argument.value = value->get<std::string>();
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// The list is applied in order: city=Oslo then city=Bergen leaves Bergen, and a further city
// without a value removes the key, which a later entry may set again.
std::map<std::string, std::string> dictionaryArguments(const std::vector<RunScriptIntentArgument>& arguments) {
    std::map<std::string, std::string> map;
    for (const auto& argument : arguments) {
        if (argument.value) map[argument.key] = *argument.value;
        else map.erase(argument.key);
    }
    return map;
}

fs::path shortcutInputDirectory() { return SharedContainer::documentsDirectory() / "ShortcutInput"; }
fs::path copiedParameterDirectory() { return fs::path(g_get_tmp_dir()) / "RunScriptIntent"; }

namespace {

// A name taken from outside input may only ever name an entry directly inside its folder.
std::optional<std::string> plainFileName(const std::string& name) {
    // A slash would lead into another folder, and a NUL would end the name early once it reaches a
    // C call. Callers treat none as a failure of that file.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return name;
}

// A private folder of ours: anything else in its place (a file, a link planted in a
// shared temporary folder) is removed first, so writes never follow it elsewhere.
bool ensurePrivateDirectory(const fs::path& dir) {
    // lstat describes a link itself instead of its target, so a link to a folder fails the S_ISDIR
    // test below and is removed as a link.
    struct stat info;
    if (lstat(dir.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode) && info.st_uid == geteuid()) return true;
        std::error_code error;
        fs::remove_all(dir, error);
        if (error) return false;
    }
    // The result of creating the parents is not checked here, since mkdir fails anyway when the
    // parent is missing. The 0700 mode applies to the last folder alone.
    std::error_code error;
    fs::create_directories(dir.parent_path(), error);
    return mkdir(dir.c_str(), 0700) == 0 || (lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// The platform's writer of new files (replacing whatever had the name, never through a
// link), answering whether the file was written.
bool writeNewFile(const fs::path& path, const std::vector<uint8_t>& data) {
    // Only system_error becomes false; an exception thrown while the caller reads the file's
    // contents arises before this call and passes on.
    try {
        platform::writeNewFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Throws JSONNestingError for a value nested too deeply to hand to a script.
std::optional<json> parseJSONFragment(const std::vector<uint8_t>& data) {
    return parseBoundedJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// UTF-8 is tried first, then UTF-16 if a byte order mark announces it. Other bytes give none, and
// convertParameterFile then falls back to the file's URL.
std::optional<std::string> textFromData(const std::vector<uint8_t>& data) {
    const char* bytes = reinterpret_cast<const char*>(data.data());
    if (g_utf8_validate(bytes, static_cast<gssize>(data.size()), nullptr)) return std::string(bytes, data.size());
    const char* from = nullptr;
    size_t offset = 0;
    // FF and FE do not occur in valid UTF-8, so marked UTF-16 reaches this test. The mark is
    // skipped: FF FE 41 00 becomes "A".
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) from = "UTF-16LE", offset = 2;
    else if (data.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF) from = "UTF-16BE", offset = 2;
    if (!from) return std::nullopt;
    gsize written = 0;
    GCharPtr converted(g_convert(bytes + offset, static_cast<gssize>(data.size() - offset), "UTF-8", from, nullptr,
                                 &written, nullptr));
    if (!converted) return std::nullopt;
    // The length comes from the conversion, not from a terminator, because the text itself may
    // contain NUL characters.
    return std::string(converted.get(), written);
}

// The caller must have checked that fileURL is set. A path ending in a slash has an empty file
// name and gives none.
std::optional<fs::path> copyIntoParameterFolder(const IntentFile& file) {
    auto name = plainFileName(fs::path(*file.fileURL).filename().string());
    if (!name) return std::nullopt;
    fs::path dir = copiedParameterDirectory();
    if (!ensurePrivateDirectory(dir)) return std::nullopt;
    fs::path target = dir / *name;
    if (!writeNewFile(target, file.contents())) return std::nullopt;
    return target;
}

}  // namespace

// For JSON and plain text types the content decides, JSON first: a plain text file holding 42
// becomes a JSON value, one holding hello becomes text. Content that is neither, and every other
// type, is passed as a file, which needs a fileURL; data alone is then dropped.
std::optional<RunScriptIntentInputParameter> convertParameterFile(const IntentFile& file, bool copyFile) {
    std::string type = file.typeIdentifier.value_or("");
    bool isJSON = platform::TypeIdentifiers::conformsTo(type, "public.json");
    bool isPlainText = platform::TypeIdentifiers::conformsTo(type, "public.plain-text");
    if (isJSON || isPlainText) {
        auto data = file.contents();
        if (auto value = parseJSONFragment(data)) return RunScriptIntentInputParameter{RunScriptIntentInputParameter::JSON{*value}};
        if (auto text = textFromData(data)) return RunScriptIntentInputParameter{RunScriptIntentInputParameter::Text{*text}};
    }
    if (!file.fileURL) return std::nullopt;
    // Without copying, the script gets the original location; with it, the path of the copy, and a
    // failed copy drops the parameter instead of passing the original.
    if (!copyFile) return RunScriptIntentInputParameter{RunScriptIntentInputParameter::FileURL{*file.fileURL}};
    auto copy = copyIntoParameterFolder(file);
    if (!copy) return std::nullopt;
    return RunScriptIntentInputParameter{RunScriptIntentInputParameter::FileURL{copy->string()}};
}

// Only a reference is kept, so the intent must outlive this object; do not construct it from a
// temporary.
BaseRunScriptIntent::BaseRunScriptIntent(const Intent& intent) : intent_(intent) {}

// Just two kinds carry inputs. Null for the others is what makes openApp, prepareInputParameters
// and prepareInputItems answer with nothing for them, so each must test it.
const RunScriptIntentInputs* BaseRunScriptIntent::inputs() const {
    if (auto* p = std::get_if<ParameterizedRunScriptIntent>(&intent_)) return p;
    if (auto* p = std::get_if<RunScriptInlineIntent>(&intent_)) return p;
    return nullptr;
}

std::optional<IntentScriptSource> BaseRunScriptIntent::source() const {
    std::optional<std::string> fileName;
    if (auto* p = std::get_if<RunScriptIntent>(&intent_)) fileName = p->fileName;
    else if (auto* p = std::get_if<RunScriptWithArgumentsIntent>(&intent_)) fileName = p->fileName;
    else if (auto* p = std::get_if<ParameterizedRunScriptIntent>(&intent_)) fileName = p->fileName;
    else if (auto* p = std::get_if<RunScriptInlineIntent>(&intent_)) {
        // An inline intent carries its code itself; the other three name a script file. Absent
        // code or an absent name gives no source.
        if (!p->script) return std::nullopt;
        return IntentScriptSource::code(*p->script);
    }
    if (!fileName) return std::nullopt;
    return IntentScriptSource::file(*fileName);
}

bool BaseRunScriptIntent::openApp() const {
    auto* in = inputs();
    return in && in->runInApp.value_or(false);
}

std::vector<RunScriptIntentArgument> BaseRunScriptIntent::decodedArguments() const {
    if (auto* p = std::get_if<RunScriptWithArgumentsIntent>(&intent_)) return decodeArguments(p->encodedArguments);
    return {};
}

std::optional<std::string> BaseRunScriptIntent::argumentsWarning() const {
    auto* p = std::get_if<RunScriptWithArgumentsIntent>(&intent_);
    if (!p || !p->encodedArguments) return std::nullopt;
    std::string problem;
    // Decodes again only to learn the problem; the arguments themselves are discarded.
    decodeArguments(p->encodedArguments, &problem);
    if (problem.empty()) return std::nullopt;
    // Quoted as JSON, so that no character of it can act on a terminal, and cut where long.
    constexpr size_t kShown = 200;
    const std::string& value = *p->encodedArguments;
    // The cut counts bytes and may split a multi-byte character, which dump would reject by
    // throwing; the replace handler writes a replacement character instead.
    std::string shown = json(value.substr(0, kShown)).dump(-1, ' ', false, json::error_handler_t::replace);
    // The last character is the closing quote, so the ellipsis goes inside the quotes.
    if (value.size() > kShown) shown.insert(shown.size() - 1, "…");
    return "warning: encodedArguments " + shown + " does not decode (" + problem +
           "), so the script runs without arguments. It takes a JSON array of {\"key\": TEXT, \"value\": TEXT} objects, "
           "such as [{\"key\": \"city\", \"value\": \"Oslo\"}], which args.siriShortcutArguments reads as {\"city\": \"Oslo\"}.";
}

std::map<std::string, std::string> BaseRunScriptIntent::dictionaryArguments() const {
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments.
    return intents::dictionaryArguments(decodedArguments());
}

// None means the intent has no parameter list; an empty list means it had one but nothing in it
// could be converted. A dropped file leaves no gap, so positions may differ from the intent's.
std::optional<std::vector<RunScriptIntentInputParameter>> BaseRunScriptIntent::prepareInputParameters(bool copyFile) const {
    auto* in = inputs();
    if (!in || !in->parameter) return std::nullopt;
    std::vector<RunScriptIntentInputParameter> parameters;
    for (const auto& file : *in->parameter)
        if (auto converted = convertParameterFile(file, copyFile)) parameters.push_back(std::move(*converted));
    return parameters;
}

namespace {

// A file URL of this machine reaches the script as its path, as every input file does;
// any other URL is passed whole: its path alone ("/a" of "https://example.com/a", or of
// "file://otherhost/a") names nothing here.
std::string scriptURL(const std::string& url) { return localPathOfFileURL(url).value_or(url); }

}  // namespace

// Items come out as texts, URLs, files, then images, whatever order the intent gave. Files succeed
// or fail together, while an image that cannot be decoded is dropped alone.
std::vector<ScriptInputItem> BaseRunScriptIntent::prepareInputItems() const {
    auto* in = inputs();
    if (!in) return {};
    std::vector<ScriptInputItem> items;
    for (const auto& text : in->texts.value_or(std::vector<std::string>{})) items.push_back(ScriptInputItem::plainText(text));
    for (const auto& url : in->urls.value_or(std::vector<std::string>{})) items.push_back(ScriptInputItem::url(scriptURL(url)));
    // Files gather here first, so that a failure midway adds none of them to the items.
    std::vector<ScriptInputItem> fileItems;
    bool filesFailed = false;
    bool folderCleared = false;
    for (const auto& file : in->files.value_or(std::vector<IntentFile>{})) {
        // A file that has a location is used where it lies; only files given as data are written
        // to the shortcut folder.
        if (file.fileURL) {
            fileItems.push_back(ScriptInputItem::fileURL(*file.fileURL));
            continue;
        }
        fs::path dir = shortcutInputDirectory();
        auto name = plainFileName(file.fileName.value_or(""));
        if (!name) { filesFailed = true; break; }
        // Cleared once per call, before the first write: this removes files left from an earlier
        // run, while clearing again would delete those just written. A folder that does not exist
        // is no error for remove_all.
        if (!folderCleared) {
            std::error_code error;
            fs::remove_all(dir, error);
            if (error) { filesFailed = true; break; }
            folderCleared = true;
        }
        if (!ensurePrivateDirectory(dir) || !writeNewFile(dir / *name, file.contents())) { filesFailed = true; break; }
        fileItems.push_back(ScriptInputItem::fileURL((dir / *name).string()));
    }
    // If the second of two files has no usable name, the first is left out too, though it may
    // already be on disk; texts, URLs and images still go through.
    if (!filesFailed) items.insert(items.end(), fileItems.begin(), fileItems.end());
    for (const auto& file : in->images.value_or(std::vector<IntentFile>{}))
        if (auto image = platform::PlatformImage::fromData(file.contents())) items.push_back(ScriptInputItem::image(*image));
    return items;
}

}  // namespace velmora::intents
