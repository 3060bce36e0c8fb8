#include "VelmoraKit/bridges/AlertBridge.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <cmath>

namespace velmora {

VELMORA_INSTALL_BRIDGE(AlertBridge)

namespace {

// Null and undefined are absent; a string is kept; anything else raises its
// type-mismatch message after `onMismatch` stored what the member keeps instead.
template <typename OnMismatch>
std::optional<std::string> readText(JSCValue* value, OnMismatch onMismatch) {
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return std::nullopt;
    try {
        return typeCheck<std::string>(value);
    } catch (const std::exception&) {
        onMismatch();
        throw;
    }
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
        .method<&AlertBridge::addSecureTextField>("addSecureTextField", {"placeholder?", "text?"})
        .method<&AlertBridge::textFieldValue>("textFieldValue", {"index"})
        .method<&AlertBridge::presentAlert>("present")
        .method<&AlertBridge::presentAlert>("presentAlert")
        .method<&AlertBridge::presentSheet>("presentSheet");
}

std::optional<std::string> AlertBridge::title() const { return builder_ ? builder_->title() : std::nullopt; }

void AlertBridge::setTitle(JSCValue* value) {
    auto title = readText(value, [&] {
        if (builder_) builder_->setTitle(std::string());
    });
    if (builder_) builder_->setTitle(std::move(title));
}

std::optional<std::string> AlertBridge::message() const { return builder_ ? builder_->message() : std::nullopt; }

void AlertBridge::setMessage(JSCValue* value) {
    auto message = readText(value, [&] {
        if (builder_) builder_->setMessage(std::string());
    });
    if (builder_) builder_->setMessage(std::move(message));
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

void AlertBridge::addSecureTextField(JSCValue* placeholderValue, JSCValue* textValue) {
    // The field is added even when an argument has the wrong type (it stands as the
    // empty text); the mismatch is raised afterwards.
    std::optional<std::string> mismatch;
    auto read = [&](JSCValue* value) -> std::optional<std::string> {
        try {
            return readText(value, [] {});
        } catch (const std::exception& error) {
            if (!mismatch) mismatch = error.what();
            return std::string();
        }
    };
    auto placeholder = read(placeholderValue);
    auto text = read(textValue);
    if (builder_) builder_->addSecureTextField(std::move(placeholder), std::move(text));
    if (mismatch) throw LocalizedError(*mismatch);
}

std::optional<std::string> AlertBridge::textFieldValue(JSCValue* indexValue) const {
    if (!builder_) return std::nullopt;
    const double index = jsc_value_to_double(indexValue);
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
