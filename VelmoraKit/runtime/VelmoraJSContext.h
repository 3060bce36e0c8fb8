#pragma once
// The JavaScript context of one run or of one imported module.
//
// JSCContext is a final GObject type, so VelmoraJSContext is attached to it (qdata)
// rather than derived from it: the JSCContext owns its VelmoraJSContext, and whoever
// holds the JSCContext (the Executor during a run, every JSCValue of the context,
// pending timers and promises) keeps both alive. Use VelmoraJSContext::from() to get
// from an engine context to ours.
//
// A context installs, in order: its exception handler, `args`, `config` (when set),
// the seven global functions, the bridge classes and `module`; a main context then
// evaluates the prototype extensions resource. Reports (exceptions, log lines, the end
// of the run) go to its delegate: the Executor for a main context, the importing
// context for a module's context, so everything travels up to the Executor.

#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/GlobalFunctions.h"
#include "VelmoraKit/runtime/JSHelpers.h"

#include <jsc/jsc.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Arguments;
class ImportModuleGlobalFunction;
class RunScope;
class VelmoraJSContext;

// The exports of the modules imported during one run, by the path of the module's
// file; shared by a main context and all its module contexts.
class ModuleCache {
public:
    std::map<std::string, OwnedValue> cache;
    // Empties the cache. Releasing the exports can free module contexts whose own
    // clean-up empties this cache again, so the entries are taken out first.
    void clear() {
        auto released = std::move(cache);
        cache.clear();
    }
};

// The file being run: optional file, the folder module names resolve against, and
// the name shown to the user and used in error texts.
struct ScriptFileInfo {
    std::optional<std::filesystem::path> fileURL;
    std::filesystem::path moduleDirectoryURL;
    std::string fileName;

    // The folder of the file, and the file's name without its extension.
    static ScriptFileInfo forFile(const std::filesystem::path& fileURL);
};

// Where a run happens; shared by an Executor and its contexts, copied into the
// script's `config` object when a context is prepared.
struct ScriptRunConfig {
    bool runsInApp = false;
    bool runsInActionExtension = false;
    bool runsWithSiri = false;
    bool runsInWidget = false;
    bool runsInNotification = false;
    bool runsFromHomeScreen = false;
    std::optional<WidgetFamily> widgetFamily;
};

class VelmoraJSContextDelegate {
public:
    virtual ~VelmoraJSContextDelegate() = default;
    // `exception` may be null (no value). `moduleFileInfo` is the file of the module
    // the exception was thrown in.
    virtual void velmoraJSContextDidReceiveException(VelmoraJSContext& context, JSCValue* exception,
                                                     const ScriptFileInfo& moduleFileInfo, bool isMainModule) = 0;
    // One line of the run's log, at the level the script chose (`log`, `logWarning`, `logError`).
    virtual void velmoraJSContextDidLog(VelmoraJSContext& context, LogLevel level, const std::string& message) = 0;
    // Either value may be null (absent).
    virtual void velmoraJSContextDidRunScript(VelmoraJSContext& context, JSCValue* returnValue, JSCValue* error) = 0;
};

class VelmoraJSContext final : public VelmoraJSContextDelegate,
                               public LogGlobalFunctionDelegate,
                               public DidRunScriptGlobalFunctionDelegate,
                               public DeprecationGlobalFunctionDelegate,
                               public std::enable_shared_from_this<VelmoraJSContext> {
public:
    using FileInfo = ScriptFileInfo;
    using Config = ScriptRunConfig;

    // A new engine context on `vm` with its VelmoraJSContext attached; not prepared yet.
    static GRef<JSCContext> create(FileInfo fileInfo, std::vector<std::filesystem::path> parentFileURLs,
                                   JSCVirtualMachine* vm, std::shared_ptr<ModuleCache> moduleCache);
    // The VelmoraJSContext attached to `ctx`, or null for any other context.
    static VelmoraJSContext* from(JSCContext* ctx);

    ~VelmoraJSContext() override;

    JSCContext* jsContext() const { return context_; }
    const FileInfo& fileInfo() const { return fileInfo_; }
    const std::vector<std::filesystem::path>& parentFileURLs() const { return parentFileURLs_; }
    bool isMainModule() const { return isMainModule_; }
    VelmoraJSContext* parent() const;
    const std::shared_ptr<ModuleCache>& moduleCache() const { return moduleCache_; }

    std::weak_ptr<VelmoraJSContextDelegate> delegate;
    std::shared_ptr<Config> config;
    std::shared_ptr<Arguments> arguments;
    // Where the run's bridges keep their state; shared by the run's module contexts.
    std::shared_ptr<RunScope> runScope;
    std::optional<std::string> prototypeExtensions;

    // Installs everything, reads the prototype extensions resource on a background
    // thread and evaluates it on the main queue, then calls `completion` there.
    void prepare(std::function<void()> completion);
    // A prepared context for the module in `fileURL`, on this context's virtual
    // machine and module cache, reporting to this context.
    GRef<JSCContext> newChildContext(const std::filesystem::path& fileURL);
    // The module's `module.exports`, or null made in `importingContext`.
    OwnedValue getModuleExports(JSCContext* importingContext);
    // Empties the run's module cache (for every context that shares it).
    void clearModuleCache();

    // Reports an uncaught exception of this context (the thrown value, or null).
    void reportException(JSCValue* exception);
    // While an import runs in this context, an exception reported up from the module
    // is kept here and thrown at the importModule call when it returns.
    OwnedValue takePendingException() { return std::exchange(pendingException_, OwnedValue()); }
    void beginImport() { ++importDepth_; }
    void endImport() { --importDepth_; }

    // Delegate of its module contexts.
    void velmoraJSContextDidReceiveException(VelmoraJSContext& context, JSCValue* exception,
                                             const ScriptFileInfo& moduleFileInfo, bool isMainModule) override;
    void velmoraJSContextDidLog(VelmoraJSContext& context, LogLevel level, const std::string& message) override;
    void velmoraJSContextDidRunScript(VelmoraJSContext& context, JSCValue* returnValue, JSCValue* error) override;

    // Delegate of its global functions.
    void logGlobalFunctionDidReceiveMessage(LogGlobalFunction& function, const std::string& message) override;
    void didRunScriptGlobalFunctionDidRun(DidRunScriptGlobalFunction& function, JSCValue* returnValue,
                                          JSCValue* error) override;
    void deprecationGlobalFunctionDidReport(DeprecationGlobalFunction& function, const std::string& apiName,
                                            const std::string& deprecationVersion, const std::string& message) override;

private:
    VelmoraJSContext(JSCContext* context, FileInfo fileInfo, std::vector<std::filesystem::path> parentFileURLs,
                     std::shared_ptr<ModuleCache> moduleCache);
    void install();
    void installGlobalFunctions();
    static void handleEngineException(JSCContext* ctx, JSCException* exception, gpointer self);

    JSCContext* context_;  // not owned: it owns this object
    FileInfo fileInfo_;
    std::vector<std::filesystem::path> parentFileURLs_;
    bool isMainModule_ = true;
    GRef<JSCContext> parent_;  // a module keeps its importing context alive
    std::shared_ptr<ModuleCache> moduleCache_;
    // File and main-module flag of the module the last exception reported up from a
    // module was thrown in (the origin context's identity is all that is used of it;
    // keeping the context itself would tie parent and module into a cycle).
    std::optional<std::pair<FileInfo, bool>> exceptionOrigin_;

    std::shared_ptr<DidRunScriptGlobalFunction> didRunScriptGlobalFunction_;
    std::shared_ptr<LogGlobalFunction> logGlobalFunction_;
    std::shared_ptr<LogGlobalFunction> logWarningGlobalFunction_;
    std::shared_ptr<LogGlobalFunction> logErrorGlobalFunction_;
    std::shared_ptr<DeprecationGlobalFunction> deprecationGlobalFunction_;
    std::shared_ptr<ImportModuleGlobalFunction> importModuleGlobalFunction_;

    OwnedValue pendingException_;
    int importDepth_ = 0;
    bool handlingEngineException_ = false;
};

}  // namespace velmora
