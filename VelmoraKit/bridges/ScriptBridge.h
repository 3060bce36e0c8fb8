#pragma once
// `Script`: the running script's name, and the results it hands to whoever started
// the run (shortcut output, widget, completion), forwarded to the current hooks. The
// name and the output belong to the run: they live in its scope (RunScope), where the
// Executor sets the name and reads the output.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class WidgetData;

// A script object that can hand over the widget it describes (the list widget).
class WidgetDataProvider {
public:
    static constexpr std::string_view className = "WidgetDataProvider";
    virtual ~WidgetDataProvider() = default;
    virtual std::shared_ptr<WidgetData> widgetData() = 0;
};

class ScriptBridgeError : public LocalizedError {
public:
    enum class Kind { arrayOutputNotSupported, invalidShortcutOutput, invalidWidget };
    static ScriptBridgeError make(Kind kind);
    Kind kind() const { return kind_; }

private:
    ScriptBridgeError(Kind kind, const std::string& description) : LocalizedError(description), kind_(kind) {}
    Kind kind_;
};

class ScriptBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ScriptBridge)
public:
    static void declare(ClassBuilder<ScriptBridge>& c);

    // The script's members.
    static std::string name(CallContext& call);
    static OwnedValue shortcutOutputValue(CallContext& call);
    static void complete();
    static void setShortcutOutputValue(CallContext& call, OwnedValue value);
    static void setWidget(OwnedValue widget);
};

}  // namespace velmora
