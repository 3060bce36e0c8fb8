#pragma once
// `Alert`: an alert or action sheet a script fills and presents. The bridge draws
// nothing: it asks the current run context for a builder when it is made and hands
// every member to it. Without a run context it has no builder, and its members do
// nothing (presenting gives a promise that never settles).

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/ExecutorHooksAlertBuilder.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AlertBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(AlertBridge)
public:
    static std::shared_ptr<AlertBridge> make();
    static void declare(ClassBuilder<AlertBridge>& c);

    // Null and undefined clear the text; a value of another type stores the empty text
    // and raises its type-mismatch message.
    std::optional<std::string> title() const;
    void setTitle(Lenient<std::string> title);
    std::optional<std::string> message() const;
    void setMessage(Lenient<std::string> message);
    void addAction(std::string title);
    void addDestructiveAction(std::string title);
    void addCancelAction(std::string title);
    void addTextField(std::optional<std::string> placeholder, std::optional<std::string> text);
    void addSecureTextField(Lenient<std::string> placeholder, Lenient<std::string> text);
    std::optional<std::string> textFieldValue(Converted<double> index) const;
    Promise<int64_t> presentAlert();
    Promise<int64_t> presentSheet();

    const std::shared_ptr<ExecutorHooksAlertBuilder>& builder() const { return builder_; }

private:
    std::shared_ptr<ExecutorHooksAlertBuilder> builder_;
};

}  // namespace velmora
