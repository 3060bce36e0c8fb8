#pragma once
// The base of the system's typed errors: each component derives its own error type
// from it, carrying the text a user (or a script) sees. Bridges turn it into a
// JavaScript Error with exactly that text.

#include <exception>
#include <stdexcept>
#include <string>
#include <variant>

namespace velmora {

class LocalizedError : public std::runtime_error {
public:
    explicit LocalizedError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

// The user-readable text of any captured error.
std::string describeError(const std::exception_ptr& error);

// Either a value or the error that prevented it; what completions hand back.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(std::exception_ptr error) : state_(std::move(error)) {}
    template <typename E, typename = std::enable_if_t<std::is_base_of_v<std::exception, E>>>
    static Result failure(E error) { return Result(std::make_exception_ptr(std::move(error))); }

    bool ok() const { return state_.index() == 0; }
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    const std::exception_ptr& error() const { return std::get<1>(state_); }
    std::string errorDescription() const { return ok() ? std::string() : describeError(error()); }

private:
    std::variant<T, std::exception_ptr> state_;
};

}  // namespace velmora
