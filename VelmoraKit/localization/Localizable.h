#pragma once
// The interface texts. Each member is looked up once per process, on first use (from
// any thread), by its key in the process's catalogs; a key without an entry yields the
// key itself. Screens name members, never keys.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

class Localizable {
public:
    explicit Localizable(std::string contents) : contents_(std::move(contents)) {}
    const std::string& contents() const { return contents_; }

#define VELMORA_TEXT(member, key, comment) static const Localizable& member();
#include "VelmoraKit/localization/Localizable.def"
#undef VELMORA_TEXT

private:
    std::string contents_;
};

// A format argument: a text (consumed by %@ or %s) or a whole number (%d, %ld, …).
using FormatArgument = std::variant<std::string, std::int64_t>;

// The text of a member, unchanged.
std::string localized(const Localizable& text);

// Fills a format text: %@ and %s take texts, %d %i %u %x %X %o (with any length
// modifier) take whole numbers, written without grouping and with no locale; %n$
// picks an argument by position and %% is a percent sign. A format that asks for more
// arguments than given (a bad translation) is rendered safely: each conversion without
// an argument is kept as written. A number given for %@ is written in decimal; a text
// given for a number conversion is written as it is.
std::string localizedFormat(const Localizable& format, const std::vector<FormatArgument>& arguments);
std::string renderFormat(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace velmora
