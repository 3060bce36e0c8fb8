#include "VelmoraKit/runtime/VelmoraJSContext.h"

#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include "VelmoraKit/runtime/Arguments.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/ImportModuleGlobalFunction.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/runtime/RuntimeValues.h"
#include "VelmoraKit/runtime/ScriptPosition.h"
#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace velmora {

namespace {

GQuark contextQuark() {
    static GQuark quark = g_quark_from_static_string("velmora-js-context");
    return quark;
}

void setGlobal(JSCContext* ctx, const char* name, JSCValue* value) { jsc_context_set_value(ctx, name, value); }

OwnedValue evaluate(JSCContext* ctx, const std::string& source) {
    return js::adopt(jsc_context_evaluate(ctx, source.c_str(), gssize(source.size())));
}

// Calls from native code into script functions go through this trampoline, so an
// uncaught exception reaches the context with the very value thrown (undefined and
// null included), which the engine's own exception handler cannot provide.
constexpr const char* kInvokeSource =
    "(function(f, args) { const stretch = runtime.stretch; if (stretch) stretch();"
    " try { return f(...args) } catch (e) { reportException(e) } return null })";

// Rebuilds an Error the engine reported only by its parts (a syntax error, say). The
// engine gives column 0 when it knows no column; the error then has none, and it keeps
// the source of the reported position, not that of this helper.
constexpr const char* kMakeErrorSource =
    "(function(name, message, line, column, sourceURL) {"
    "  let ctor = typeof globalThis[name] === 'function' ? globalThis[name] : Error;"
    "  let e; try { e = new ctor(message) } catch (x) { e = new Error(message) }"
    "  if (!(e instanceof Error)) { e = new Error(message) }"
    "  if (e.name !== name) { try { Object.defineProperty(e, 'name', {value: name}) } catch (x) {} }"
    "  Object.defineProperty(e, 'line', {value: line, writable: true, configurable: true});"
    "  Object.defineProperty(e, 'column', {value: column > 0 ? column : undefined, writable: true, configurable: true});"
    "  Object.defineProperty(e, 'sourceURL', {value: sourceURL === null ? undefined : sourceURL, writable: true, configurable: true});"
    "  return e })";

// importModule throws, in the importing code, whatever value the module threw.
constexpr const char* kImportModuleSource =
    "(function importModule(name) { const r = importNative(name);"
    " if (r === null || r === undefined) { return null }"
    " if (r.thrown) { throw r.exception } return r.exports })";

std::optional<std::string> readPrototypeExtensions() {
    std::ifstream in(platform::resourcePath("prototype-extensions.js"), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;
    return text;
}

}  // namespace

ScriptFileInfo ScriptFileInfo::forFile(const std::filesystem::path& fileURL) {
    return ScriptFileInfo{fileURL, fileURL.parent_path(), fileURL.stem().string()};
}

GRef<JSCContext> VelmoraJSContext::create(FileInfo fileInfo, std::vector<std::filesystem::path> parentFileURLs,
                                          JSCVirtualMachine* vm, std::shared_ptr<ModuleCache> moduleCache) {
    GRef<JSCContext> context = adoptGRef(jsc_context_new_with_virtual_machine(vm));
    auto* holder = new std::shared_ptr<VelmoraJSContext>(new VelmoraJSContext(
        context.get(), std::move(fileInfo), std::move(parentFileURLs), std::move(moduleCache)));
    g_object_set_qdata_full(G_OBJECT(context.get()), contextQuark(), holder,
                            [](gpointer p) { delete static_cast<std::shared_ptr<VelmoraJSContext>*>(p); });
    return context;
}

VelmoraJSContext* VelmoraJSContext::from(JSCContext* ctx) {
    if (!ctx) return nullptr;
    auto* holder = static_cast<std::shared_ptr<VelmoraJSContext>*>(g_object_get_qdata(G_OBJECT(ctx), contextQuark()));
    return holder ? holder->get() : nullptr;
}

VelmoraJSContext::VelmoraJSContext(JSCContext* context, FileInfo fileInfo, std::vector<std::filesystem::path> parentFileURLs,
                                   std::shared_ptr<ModuleCache> moduleCache)
    : context_(context),
      fileInfo_(std::move(fileInfo)),
      parentFileURLs_(std::move(parentFileURLs)),
      moduleCache_(std::move(moduleCache)),
      didRunScriptGlobalFunction_(std::make_shared<DidRunScriptGlobalFunction>()),
      logGlobalFunction_(std::make_shared<LogGlobalFunction>("_velmora_log", LogLevel::info)),
      logWarningGlobalFunction_(std::make_shared<LogGlobalFunction>("_velmora_logWarning", LogLevel::warning)),
      logErrorGlobalFunction_(std::make_shared<LogGlobalFunction>("_velmora_logError", LogLevel::error)),
      deprecationGlobalFunction_(std::make_shared<DeprecationGlobalFunction>()),
      importModuleGlobalFunction_(std::make_shared<ImportModuleGlobalFunction>(
          fileInfo_.moduleDirectoryURL, fileInfo_.fileName, parentFileURLs_, moduleCache_)) {}

VelmoraJSContext::~VelmoraJSContext() = default;

VelmoraJSContext* VelmoraJSContext::parent() const { return from(parent_.get()); }

void VelmoraJSContext::install() {
    auto self = shared_from_this();
    logGlobalFunction_->delegate = self;
    logWarningGlobalFunction_->delegate = self;
    logErrorGlobalFunction_->delegate = self;
    deprecationGlobalFunction_->delegate = self;
    didRunScriptGlobalFunction_->delegate = self;

    jsc_context_push_exception_handler(context_, &VelmoraJSContext::handleEngineException, this, nullptr);

    if (arguments) {
        declareClass<Arguments>(context_, "Arguments");
        setGlobal(context_, "args", ClassRegistry::of(context_).wrap(arguments).get());
    }
    if (config) {
        OwnedValue object = js::adopt(jsc_value_new_object(context_, nullptr, nullptr));
        const std::pair<const char*, bool> flags[] = {
            {"runsInApp", config->runsInApp},           {"runsInActionExtension", config->runsInActionExtension},
            {"runsWithSiri", config->runsWithSiri},     {"runsInWidget", config->runsInWidget},
            {"runsInNotification", config->runsInNotification}, {"runsFromHomeScreen", config->runsFromHomeScreen},
        };
        for (const auto& [name, value] : flags) jsc_value_object_set_property(object.get(), name, js::boolean(context_, value).get());
        if (config->widgetFamily) {
            auto name = widgetFamilyOwnName(*config->widgetFamily);
            if (name) jsc_value_object_set_property(object.get(), "widgetFamily", js::string(context_, std::string(*name)).get());
        }
        setGlobal(context_, "config", object.get());
    }

    installGlobalFunctions();
    // Made before any script runs: on the GLib path a bridge object is found behind a
    // proxy only when the binding's closure saw the proxy made.
    if (!CallContext::usesEngineInternals()) ClassRegistry::of(context_).accessorDefinition();
    BridgeInstaller::installAll(context_);

    OwnedValue module = js::adopt(jsc_value_new_object(context_, nullptr, nullptr));
    // A run without a file (inline source from Shortcuts) has no path to give, so it names the script instead.
    const std::string filename = fileInfo_.fileURL ? fileInfo_.fileURL->string() : fileInfo_.fileName;
    jsc_value_object_set_property(module.get(), "filename", js::string(context_, filename).get());
    OwnedValue exports = js::adopt(jsc_value_new_object(context_, nullptr, nullptr));
    jsc_value_object_set_property(module.get(), "exports", exports.get());
    setGlobal(context_, "module", module.get());
}

void VelmoraJSContext::installGlobalFunctions() {
    // Kept where only the runtime reaches them (RuntimeValues.h): the prelude and the
    // driver get them when they are made.
    js::keepRuntimeValue(context_, "didRun", didRunScriptGlobalFunction_->makeFunction(context_).get());
    js::keepRuntimeValue(context_, "log", logGlobalFunction_->makeFunction(context_).get());
    js::keepRuntimeValue(context_, "logWarning", logWarningGlobalFunction_->makeFunction(context_).get());
    js::keepRuntimeValue(context_, "logError", logErrorGlobalFunction_->makeFunction(context_).get());
    js::keepRuntimeValue(context_, "deprecation", deprecationGlobalFunction_->makeFunction(context_).get());

    auto report = +[](GPtrArray* args, gpointer) -> JSCValue* {
        JSCContext* ctx = jsc_context_get_current();
        if (auto* self = from(ctx))
            self->reportException(args && args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr);
        return jsc_value_new_undefined(ctx);
    };
    OwnedValue reportException = js::adopt(jsc_value_new_function_variadic(
        context_, "reportException", G_CALLBACK(report), nullptr, nullptr, JSC_TYPE_VALUE));
    js::keepRuntimeValue(context_, "reportException", reportException.get());
    OwnedValue importNative = importModuleGlobalFunction_->makeFunction(context_);
    // The runtime's own script functions, compiled in one evaluation; they reach the
    // native functions they call through their closure.
    const std::string runtimeSource = std::string("(function(importNative, reportException, runtime) { return [") +
                                      kImportModuleSource + ",\n" + kInvokeSource + ",\n" + kMakeErrorSource + "] })";
    OwnedValue factory = js::evaluateRuntimeSource(context_, runtimeSource);
    OwnedValue runtimeFunctions =
        js::isFunction(factory.get())
            ? js::adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, importNative.get(), JSC_TYPE_VALUE,
                                                reportException.get(), JSC_TYPE_VALUE, js::runtimeValues(context_).get(),
                                                G_TYPE_NONE))
            : js::adopt(jsc_value_new_array(context_, G_TYPE_NONE));
    auto runtimeFunctionAt = [&](guint index) { return js::adopt(jsc_value_object_get_property_at_index(runtimeFunctions.get(), index)); };
    setGlobal(context_, "importModule", runtimeFunctionAt(0).get());

    DispatchGlobalFunction dispatch;
    setGlobal(context_, dispatch.name().c_str(), DispatchGlobalFunction::makeFunction(context_).get());

    js::keepRuntimeValue(context_, "invoke", runtimeFunctionAt(1).get());
    js::keepRuntimeValue(context_, "makeError", runtimeFunctionAt(2).get());
    // Callbacks through invoke, and promises settled, first queue the drainer that
    // keeps their microtasks in one call of the engine, where the run's bound reaches.
    coverMicrotasks(context_);
}

void VelmoraJSContext::handleEngineException(JSCContext* ctx, JSCException* exception, gpointer data) {
    // Raised by script code a bridge member reached: kept for the member's call, which
    // throws it into the calling script when the member returns.
    if (CallContext::keepForCall(ctx, exception)) return;
    auto* self = static_cast<VelmoraJSContext*>(data);
    // Reading an exception's parts can itself raise (a thrown undefined has none);
    // those nested reports are not the script's.
    if (self->handlingEngineException_) return;
    self->handlingEngineException_ = true;
    OwnedValue value;
    const char* name = jsc_exception_get_name(exception);
    if (name) {
        std::string message = jsc_exception_get_message(exception) ? jsc_exception_get_message(exception) : "";
        unsigned line = jsc_exception_get_line_number(exception), column = jsc_exception_get_column_number(exception);
        const char* sourceURI = jsc_exception_get_source_uri(exception);
        auto end = wrappedSourceEnd(ctx);
        if (end && std::string_view(name) == "SyntaxError") {
            // Compiled inside a call from script code (a module's text, inside its
            // importModule), the error carries the caller's position: the parser's own
            // report says where in the text it is.
            JSCException* found = nullptr;
            const auto result = jsc_context_check_syntax(ctx, end->wrapped.data(), gssize(end->wrapped.size()),
                                                         JSC_CHECK_SYNTAX_MODE_SCRIPT, nullptr, 1, &found);
            GRef<JSCException> parsed(found, adopt);
            if (result != JSC_CHECK_SYNTAX_RESULT_SUCCESS && parsed) {
                line = jsc_exception_get_line_number(parsed.get());
                column = 0;
                sourceURI = nullptr;
                if (const char* parsedMessage = jsc_exception_get_message(parsed.get())) message = parsedMessage;
            }
        }
        if (end && std::string_view(name) == "SyntaxError" && (!sourceURI || !*sourceURI) && line >= end->closingLine) {
            // The script ended inside a block, a call or an expression: the engine met the
            // wrapper's brace. Said as the engine says it of a script that ends early.
            // Like every syntax error, without a column.
            line = end->lastLine;
            column = 0;
            const std::string brace = "Unexpected token '}'";
            if (message.rfind(brace, 0) == 0) message = "Unexpected end of script" + message.substr(brace.size());
        }
        OwnedValue make = js::runtimeValue(ctx, "makeError");
        if (js::isFunction(make.get())) {
            value = js::adopt(jsc_value_function_call(make.get(), G_TYPE_STRING, name, G_TYPE_STRING, message.c_str(),
                                                      G_TYPE_UINT, line, G_TYPE_UINT, column, G_TYPE_STRING, sourceURI,
                                                      G_TYPE_NONE));
        }
    } else {
        GCharPtr text(jsc_exception_to_string(exception));
        value = js::string(ctx, text ? text.get() : "");
    }
    jsc_context_clear_exception(ctx);
    self->handlingEngineException_ = false;
    self->reportException(value.get());
}

void VelmoraJSContext::reportException(JSCValue* exception) {
    auto target = delegate.lock();
    if (!target) return;
    if (exceptionOrigin_)
        target->velmoraJSContextDidReceiveException(*this, exception, exceptionOrigin_->first, exceptionOrigin_->second);
    else
        target->velmoraJSContextDidReceiveException(*this, exception, fileInfo_, isMainModule_);
}

void VelmoraJSContext::prepare(std::function<void()> completion) {
    install();
    auto finish = std::make_shared<std::function<void(std::optional<std::string>)>>(
        [context = GRef<JSCContext>(context_), completion = std::move(completion)](std::optional<std::string> text) {
            if (auto* self = from(context.get())) {
                self->prototypeExtensions = text;
                if (text) evaluate(context.get(), *text);
            }
            if (completion) completion();
        });
    // The file is a few hundred bytes beside the executable and the same for every context:
    // read once per process, here, and kept. Handing the read to a worker thread cost a
    // short run more (a thread started, a wake-up to wait for) than the read itself. The
    // completion still runs on a later turn of the main queue, as callers expect.
    static const std::optional<std::string> text = readPrototypeExtensions();
    platform::MainQueue::async([finish = std::move(finish)] { (*finish)(text); });
}

GRef<JSCContext> VelmoraJSContext::newChildContext(const std::filesystem::path& fileURL) {
    std::vector<std::filesystem::path> parents = parentFileURLs_;
    parents.push_back(fileURL);
    GRef<JSCContext> child = create(FileInfo::forFile(fileURL), std::move(parents),
                                    jsc_context_get_virtual_machine(context_), moduleCache_);
    VelmoraJSContext* module = from(child.get());
    module->parent_ = GRef<JSCContext>(context_);
    module->delegate = shared_from_this();
    module->isMainModule_ = false;
    module->config = config;
    module->arguments = arguments;
    module->runScope = runScope;
    module->prototypeExtensions = prototypeExtensions;
    module->install();
    if (module->prototypeExtensions) evaluate(child.get(), *module->prototypeExtensions);
    return child;
}

OwnedValue VelmoraJSContext::getModuleExports(JSCContext* importingContext) {
    OwnedValue module = js::adopt(jsc_context_get_value(context_, "module"));
    if (!module || !jsc_value_is_object(module.get())) return js::null(importingContext);
    return js::property(module.get(), "exports");
}

void VelmoraJSContext::clearModuleCache() { moduleCache_->clear(); }

void VelmoraJSContext::velmoraJSContextDidReceiveException(VelmoraJSContext& module, JSCValue* exception,
                                                           const ScriptFileInfo&, bool) {
    exceptionOrigin_ = module.exceptionOrigin_ ? *module.exceptionOrigin_ : std::make_pair(module.fileInfo_, false);
    if (importDepth_ > 0) {
        // Thrown into the importing code when the import returns.
        pendingException_ = exception ? OwnedValue(exception) : js::undefined(context_);
    } else {
        // Nothing of this context is running (a module's timer or callback threw after
        // its import returned): report it up at once instead of leaving it pending.
        reportException(exception);
    }
}

void VelmoraJSContext::velmoraJSContextDidLog(VelmoraJSContext&, LogLevel level, const std::string& message) {
    if (auto target = delegate.lock()) target->velmoraJSContextDidLog(*this, level, message);
}
void VelmoraJSContext::velmoraJSContextDidRunScript(VelmoraJSContext&, JSCValue*, JSCValue*) {
    // A module's driver calling didRun does not end the run.
}

void VelmoraJSContext::logGlobalFunctionDidReceiveMessage(LogGlobalFunction& function, const std::string& message) {
    if (auto target = delegate.lock()) target->velmoraJSContextDidLog(*this, function.level(), message);
}

void VelmoraJSContext::didRunScriptGlobalFunctionDidRun(DidRunScriptGlobalFunction&, JSCValue* returnValue, JSCValue* error) {
    if (auto target = delegate.lock()) target->velmoraJSContextDidRunScript(*this, returnValue, error);
}

void VelmoraJSContext::deprecationGlobalFunctionDidReport(DeprecationGlobalFunction&, const std::string& apiName,
                                                          const std::string& deprecationVersion, const std::string& message) {
    if (auto hooks = ExecutorHooks::of(context_)) hooks->logDeprecation(apiName, deprecationVersion, message);
}

}  // namespace velmora
