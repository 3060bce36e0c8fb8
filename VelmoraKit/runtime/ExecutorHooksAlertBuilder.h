#pragma once
// One alert a script fills and presents: what a run context hands the alert bridge
// from createAlertBuilder. The builder keeps the title, message, actions and text
// fields and turns them into the host's alert or action sheet on each presentation.

#include "platform/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

class ExecutorHooksAlertBuilder {
public:
    // Gets the chosen action's index (cancel actions give -1), or an error.
    using Completion = std::function<void(platform::Result<int64_t>)>;

    virtual ~ExecutorHooksAlertBuilder() = default;

    virtual std::optional<std::string> title() const = 0;
    virtual void setTitle(std::optional<std::string> title) = 0;
    virtual std::optional<std::string> message() const = 0;
    virtual void setMessage(std::optional<std::string> message) = 0;
    virtual void addAction(const std::string& title) = 0;
    virtual void addDestructiveAction(const std::string& title) = 0;
    virtual void addCancelAction(const std::string& title) = 0;
    virtual void addTextField(std::optional<std::string> placeholder, std::optional<std::string> text) = 0;
    virtual void addSecureTextField(std::optional<std::string> placeholder, std::optional<std::string> text) = 0;
    // Each presentation answers its completion at most once, on the main thread.
    virtual void presentAlert(Completion completion) = 0;
    virtual void presentSheet(Completion completion) = 0;
    // The text of a field of the alert presented last; none outside its fields.
    virtual std::optional<std::string> valueForTextField(int64_t index) const = 0;
};

}  // namespace velmora
