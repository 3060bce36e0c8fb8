#pragma once
// The outcome of work that runs elsewhere (an operation, a queued request): either a
// value or the typed error it failed with. The error is kept as thrown, so callers
// rethrow it and catch the component's own error type.

#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace velmora::platform {

template <typename T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(std::exception_ptr error) { return Result(std::move(error)); }
    template <typename E>
    static Result failure(E error) {
        return Result(std::make_exception_ptr(std::move(error)));
    }

    bool isSuccess() const { return std::holds_alternative<T>(state_); }
    // The value; throws the stored error when this is a failure.
    const T& value() const {
        if (auto* error = std::get_if<std::exception_ptr>(&state_)) std::rethrow_exception(*error);
        return std::get<T>(state_);
    }
    // The stored error, or null on success.
    std::exception_ptr error() const {
        if (auto* error = std::get_if<std::exception_ptr>(&state_)) return *error;
        return nullptr;
    }
    // The error as its own type when it is one; nothing otherwise.
    template <typename E>
    std::optional<E> errorAs() const {
        auto e = error();
        if (!e) return std::nullopt;
        try {
            std::rethrow_exception(e);
        } catch (const E& typed) {
            return typed;
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    explicit Result(T value) : state_(std::move(value)) {}
    explicit Result(std::exception_ptr error) : state_(std::move(error)) {}
    std::variant<T, std::exception_ptr> state_;
};

// For work that has no value of its own.
struct Nothing {
    bool operator==(const Nothing&) const = default;
};

}  // namespace velmora::platform
