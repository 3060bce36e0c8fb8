/*
 * Supplies the interface texts and fills their placeholders. The member functions are stamped out
 * from Localizable.def, and each keeps the text it found in the shared catalog for the life of the
 * process. localizedFormat passes such a text to renderFormat, which walks it byte by byte, copies
 * what is no conversion and hands whole numbers to integerText.
 */
#include "VelmoraKit/localization/Localizable.h"

#include "VelmoraKit/localization/LocalizedTextCatalog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace velmora {

// One function-local static per member: the lookup runs once, and concurrent first
// readers wait for it.
#define VELMORA_TEXT(member, key, comment)                                               \
    const Localizable& Localizable::member() {                                           \
        static const Localizable value(LocalizedTextCatalog::shared().lookup(key));      \
        return value;                                                                    \
    }
#include "VelmoraKit/localization/Localizable.def"
#undef VELMORA_TEXT

std::string localized(const Localizable& text) {
    return text.contents();
}

std::string localizedFormat(const Localizable& format, const std::vector<FormatArgument>& arguments) {
    return renderFormat(format.contents(), arguments);
}

namespace {

// The ll length matches the 64-bit argument, and 'd' and 'i' share the default branch. The
// unsigned conversions show a negative value by its bit pattern: -1 with 'x' gives
// ffffffffffffffff. The longest result, 22 octal digits, fits the buffer with its terminator.
std::string integerText(std::int64_t value, char conversion) {
    char buffer[32];
    switch (conversion) {
    case 'u': std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value)); break;
    case 'x': std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value)); break;
    case 'X': std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value)); break;
    case 'o': std::snprintf(buffer, sizeof buffer, "%llo", static_cast<unsigned long long>(value)); break;
    default: std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value)); break;
    }
    return buffer;
}

}  // namespace

std::string renderFormat(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    std::size_t nextArgument = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        // Keeps the place of the percent sign, so that a conversion that cannot be filled is
        // copied out whole.
        std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Optional position "n$".
        std::size_t j = i;
        std::size_t position = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
            position = position * 10 + std::size_t(format[j++] - '0');
        // In "%2$d" the digits are a position, and i moves past the "$". In "%5d" no "$" follows,
        // so i stays put and the digits are skipped below as a width.
        bool positional = j > i && j < format.size() && format[j] == '$' && position > 0;
        if (positional) i = j + 1;
        // Flags, width and precision are accepted and not applied.
        while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
        while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.')) ++i;
        while (i < format.size() && std::strchr("hlqLzjt", format[i])) ++i;
        if (i >= format.size()) {
            out.append(format.substr(start));  // a dangling conversion stays as written
            break;
        }
        char conversion = format[i++];
        std::string_view conversionText = format.substr(start, i - start);
        bool supported = std::strchr("@sdiuxXo", conversion) != nullptr;
        // Positions count from 1, indexes from 0. A conversion without a position uses up an
        // argument even when it is unsupported, so in "%f %d" the %d takes the second one.
        std::size_t index = positional ? position - 1 : nextArgument++;
        if (!supported || index >= arguments.size()) {
            out.append(conversionText);
            continue;
        }
        const auto& argument = arguments[index];
        if (auto text = std::get_if<std::string>(&argument)) {
            out += *text;
        } else {
            auto number = std::get<std::int64_t>(argument);
            // A number has no text form of its own, so %@ and %s fall back to decimal.
            out += integerText(number, (conversion == '@' || conversion == 's') ? 'd' : conversion);
        }
    }
    return out;
}

}  // namespace velmora
