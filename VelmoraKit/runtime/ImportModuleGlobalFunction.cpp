#include "VelmoraKit/runtime/ImportModuleGlobalFunction.h"

#include "VelmoraKit/runtime/ModuleSources.h"
#include "VelmoraKit/runtime/RuntimeValues.h"
#include "VelmoraKit/runtime/ScriptPosition.h"
#include "VelmoraKit/runtime/ScriptWrapper.h"
#include "VelmoraKit/runtime/TypeCheck.h"
#include "VelmoraKit/runtime/VelmoraJSContext.h"
#include "platform/FileDescriptor.h"

#include <system_error>

namespace velmora {

namespace {

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string readModuleText(const std::filesystem::path& path) {
    std::string contents;
    try {
        contents = platform::readWholeFile(path, maximumScriptSize);
    } catch (const platform::FileTooLargeError&) {
        throw ImportModuleGlobalFunctionError::fileTooLarge(path.string());
    } catch (const std::exception& error) {
        throw LocalizedError(error.what());
    }
    // Script files are UTF-8; other bytes are decoded by their detected encoding, since
    // the engine takes nothing but UTF-8.
    return js::sourceText(contents);
}

OwnedValue resultObject(JSCContext* ctx) { return js::adopt(jsc_value_new_object(ctx, nullptr, nullptr)); }

}  // namespace

ImportModuleGlobalFunction::ImportModuleGlobalFunction(std::filesystem::path moduleDirectoryURL, std::string fileName,
                                                       std::vector<std::filesystem::path> parentFileURLs,
                                                       std::shared_ptr<ModuleCache> cache)
    : moduleDirectoryURL_(std::move(moduleDirectoryURL)),
      fileName_(std::move(fileName)),
      parentFileURLs_(std::move(parentFileURLs)),
      cache_(cache) {}

ImportModuleGlobalFunction::~ImportModuleGlobalFunction() {
    if (auto cache = cache_.lock()) cache->clear();
}

std::filesystem::path ImportModuleGlobalFunction::resolve(const std::string& name) const {
    std::vector<std::filesystem::path> bases;
    const std::filesystem::path asPath(name);
    // An absolute path is taken as it is; a relative one never against the process's
    // working directory, which has nothing to do with the script.
    if (asPath.is_absolute()) bases.push_back(asPath);
    bases.push_back(moduleDirectoryURL_ / name);
    try {
        if (auto sources = ModuleSources::current())
            for (const auto& folder : sources->scriptFolders()) bases.push_back(folder / name);
    } catch (const std::exception&) {
        // A scripts folder that cannot be found offers no candidates.
    }
    for (const auto& base : bases) {
        for (const auto& candidate : {base, std::filesystem::path(base.string() + ".js"), base / "index.js"}) {
            if (isRegularFile(candidate)) return candidate;
        }
    }
    throw ImportModuleGlobalFunctionError::fileDoesNotExist(name);
}

OwnedValue ImportModuleGlobalFunction::makeFunction(JSCContext* ctx) {
    auto callback = +[](GPtrArray* args, gpointer data) -> JSCValue* {
        JSCContext* calling = jsc_context_get_current();
        auto self = static_cast<std::weak_ptr<ImportModuleGlobalFunction>*>(data)->lock();
        if (!self || !calling || !VelmoraJSContext::from(calling)) return calling ? jsc_value_new_null(calling) : nullptr;
        JSCValue* name = args && args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
        OwnedValue undefinedName;
        if (!name) {
            undefinedName = js::undefined(calling);
            name = undefinedName.get();
        }
        try {
            return self->importModule(calling, name).release();
        } catch (const std::exception& error) {
            // Made here, where the line of the script's importModule call is known; the
            // runtime's importModule throws it there. An error thrown from this callback
            // would carry the runtime's position, which names no line of the script.
            OwnedValue make = js::runtimeValue(calling, "makeError");
            auto line = innermostScriptLine(calling);
            if (!line || !js::isFunction(make.get())) {
                js::throwError(calling, error.what());
                return jsc_value_new_null(calling);
            }
            OwnedValue thrown = js::adopt(jsc_value_function_call(make.get(), G_TYPE_STRING, "Error", G_TYPE_STRING, error.what(),
                                                                  G_TYPE_UINT, *line, G_TYPE_UINT, 0u, G_TYPE_STRING, nullptr,
                                                                  G_TYPE_NONE));
            OwnedValue result = resultObject(calling);
            jsc_value_object_set_property(result.get(), "thrown", js::boolean(calling, true).get());
            jsc_value_object_set_property(result.get(), "exception", thrown.get());
            return result.release();
        }
    };
    return js::adopt(jsc_value_new_function_variadic(
        ctx, "_velmora_importModule", G_CALLBACK(callback), new std::weak_ptr<ImportModuleGlobalFunction>(weak_from_this()),
        [](gpointer p) { delete static_cast<std::weak_ptr<ImportModuleGlobalFunction>*>(p); }, JSC_TYPE_VALUE));
}

OwnedValue ImportModuleGlobalFunction::importModule(JSCContext* ctx, JSCValue* nameValue) {
    VelmoraJSContext* importing = VelmoraJSContext::from(ctx);
    const std::string name = typeCheck<std::string>(nameValue);
    const std::filesystem::path resolved = resolve(name);

    // Compared in their plain form: "./x" or "../dir/x" met again on the chain would
    // otherwise import without end, each time as a new module, until memory runs out.
    const std::filesystem::path plain = resolved.lexically_normal();
    if ((moduleDirectoryURL_ / fileName_).lexically_normal() == plain)
        throw ImportModuleGlobalFunctionError::cannotImportCurrentModule(fileName_);
    for (const auto& parent : parentFileURLs_) {
        if (parent.lexically_normal() == plain)
            throw ImportModuleGlobalFunctionError::recursiveImport(fileName_, resolved.filename().string());
    }

    auto cache = cache_.lock();
    if (!cache) return js::null(ctx);
    OwnedValue result = resultObject(ctx);
    // Kept by the plain form too: "lib", "./lib" and "lib.js" are one module, run once.
    if (auto cached = cache->cache.find(plain.string()); cached != cache->cache.end()) {
        jsc_value_object_set_property(result.get(), "exports", cached->second.get());
        return result;
    }

    const std::string text = readModuleText(resolved);
    GRef<JSCContext> child = importing->newChildContext(resolved);
    VelmoraJSContext* module = VelmoraJSContext::from(child.get());

    importing->beginImport();
    auto sources = ModuleSources::current();
    const std::string body = sources ? sources->scriptBody(text) : text;
    // An unnamed function expression, as the main script's (Executor::wrappedSource).
    const std::string wrapper = "0, function () {\n  " + body + "\n}";
    ScriptWrapper::evaluate(child.get());
    OwnedValue run = evaluateWrappedSource(child.get(), wrapper, body);
    // A wrapper that did not compile has already been reported; calling the missing
    // function would replace that syntax error by a misleading "not a function".
    if (js::isFunction(run.get())) js::callFunction(child.get(), run.get(), {});
    importing->endImport();

    OwnedValue exports = module->getModuleExports(ctx);
    cache->cache[plain.string()] = exports;
    jsc_value_object_set_property(result.get(), "exports", exports.get());
    if (OwnedValue thrown = importing->takePendingException()) {
        jsc_value_object_set_property(result.get(), "thrown", js::boolean(ctx, true).get());
        jsc_value_object_set_property(result.get(), "exception", thrown.get());
    }
    return result;
}

}  // namespace velmora
