#pragma once
// The base of the system's typed errors: each component derives its own error type
// from it, carrying the text a user (or a script) sees. Bridges turn it into a
// JavaScript Error with exactly that text.

#include <exception>
#include <stdexcept>
#include <string>

namespace velmora {

class LocalizedError : public std::runtime_error {
public:
    explicit LocalizedError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

// The text a script sees for an error a bridge threw: its own for most, but a sentence
// for running out of memory, where the library would say "std::bad_alloc".
std::string errorText(const std::exception& error);

// The user-readable text of any captured error.
std::string describeError(const std::exception_ptr& error);

}  // namespace velmora
