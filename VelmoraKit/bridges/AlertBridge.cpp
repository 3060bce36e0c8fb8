#include "VelmoraKit/bridges/AlertBridge.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <cmath>

namespace velmora {

VELMORA_INSTALL_BRIDGE(AlertBridge)

namespace {

// A text as the builder keeps it: a value of another type stands as the empty text.
std::optional<std::string> keptText(const Lenient<std::string>& text) {
    if (text.isMismatch()) return std::string();
    return text;
}

}  // namespace

std::shared_ptr<AlertBridge> AlertBridge::make() {
    auto alert = std::make_shared<AlertBridge>();
    // A context that refuses alerts throws its message, which the script sees at `new Alert()`.
    if (auto hooks = ExecutorHooks::ofCurrentCall()) alert->builder_ = hooks->createAlertBuilder();
    return alert;
}

void AlertBridge::declare(ClassBuilder<AlertBridge>& c) {
    c.constructor<&AlertBridge::make>()
        .property<&AlertBridge::title, &AlertBridge::setTitle>("title")
        .property<&AlertBridge::message, &AlertBridge::setMessage>("message")
        .method<&AlertBridge::addAction>("addAction", {"title"})
        .method<&AlertBridge::addDestructiveAction>("addDestructiveAction", {"title"})
        .method<&AlertBridge::addCancelAction>("addCancelAction", {"title"})
        .method<&AlertBridge::addTextField>("addTextField", {"placeholder", "text"})
        .method<&AlertBridge::addSecureTextField>("addSecureTextField", {"placeholder", "text"})
        .method<&AlertBridge::textFieldValue>("textFieldValue", {"index"})
        .method<&AlertBridge::presentAlert>("present")
        .method<&AlertBridge::presentAlert>("presentAlert")
        .method<&AlertBridge::presentSheet>("presentSheet");
}

std::optional<std::string> AlertBridge::title() const { return builder_ ? builder_->title() : std::nullopt; }

void AlertBridge::setTitle(Lenient<std::string> title) {
    if (builder_) builder_->setTitle(keptText(title));
    title.raiseMismatch();
}

std::optional<std::string> AlertBridge::message() const { return builder_ ? builder_->message() : std::nullopt; }

void AlertBridge::setMessage(Lenient<std::string> message) {
    if (builder_) builder_->setMessage(keptText(message));
    message.raiseMismatch();
}

void AlertBridge::addAction(std::string title) {
    if (builder_) builder_->addAction(title);
}

void AlertBridge::addDestructiveAction(std::string title) {
    if (builder_) builder_->addDestructiveAction(title);
}

void AlertBridge::addCancelAction(std::string title) {
    if (builder_) builder_->addCancelAction(title);
}

void AlertBridge::addTextField(std::optional<std::string> placeholder, std::optional<std::string> text) {
    if (builder_) builder_->addTextField(std::move(placeholder), std::move(text));
}

void AlertBridge::addSecureTextField(Lenient<std::string> placeholder, Lenient<std::string> text) {
    // The field is added even when an argument has the wrong type (it stands as the
    // empty text); the first mismatch is raised afterwards.
    if (builder_) builder_->addSecureTextField(keptText(placeholder), keptText(text));
    placeholder.raiseMismatch();
    text.raiseMismatch();
}

std::optional<std::string> AlertBridge::textFieldValue(Converted<double> index) const {
    if (!builder_) return std::nullopt;
    // Positions that are no integer of a sensible size name no field.
    if (!std::isfinite(index) || std::fabs(index) > 1e15) return std::nullopt;
    return builder_->valueForTextField(static_cast<int64_t>(std::trunc(index)));
}

Promise<int64_t> AlertBridge::presentAlert() {
    Promise<int64_t> promise;
    if (builder_) builder_->presentAlert([promise](platform::Result<int64_t> result) { promise.complete(result); });
    return promise;
}

Promise<int64_t> AlertBridge::presentSheet() {
    Promise<int64_t> promise;
    if (builder_) builder_->presentSheet([promise](platform::Result<int64_t> result) { promise.complete(result); });
    return promise;
}

}  // namespace velmora
