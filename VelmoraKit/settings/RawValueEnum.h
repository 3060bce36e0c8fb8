#pragma once
// String-backed enumerations: each case has one raw string, the only stored form.
// Parsing matches the whole string exactly and case-sensitively.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace velmora {

template <typename E, std::size_t N>
struct RawValueTable {
    std::array<std::pair<E, std::string_view>, N> cases;

    constexpr std::string_view rawValue(E value) const {
        for (const auto& [e, raw] : cases)
            if (e == value) return raw;
        return {};
    }
    constexpr std::optional<E> fromRawValue(std::string_view raw) const {
        for (const auto& [e, r] : cases)
            if (r == raw) return e;
        return std::nullopt;
    }
};

}  // namespace velmora
