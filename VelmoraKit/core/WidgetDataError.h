#pragma once
// The failure of reading or writing a serialized widget. Decoding stops at the first
// problem; the whole widget fails, never a part of it.

#include <stdexcept>
#include <string>

namespace velmora {

class WidgetDataError : public std::runtime_error {
public:
    enum class Kind {
        keyNotFound,    // a required key is missing
        valueNotFound,  // a required key holds null
        typeMismatch,   // a value of another JSON kind than expected
        dataCorrupted,  // a value of the right kind that cannot be used (unknown text, no image)
        invalidValue,   // encoding: a value that has no serialized form
        limitExceeded,  // outside input beyond what a widget may hold (nesting, image size)
    };

    WidgetDataError(Kind kind, std::string message, std::string codingPath = {});

    Kind kind() const { return kind_; }
    // Dotted path of the value that failed, for example "elements[2].styling.font".
    const std::string& codingPath() const { return codingPath_; }

private:
    Kind kind_;
    std::string codingPath_;
};

}  // namespace velmora
