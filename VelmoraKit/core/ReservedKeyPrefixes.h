#pragma once
// The key prefixes that belong to the app itself. Keys a script chooses (keychain
// items, the user info of its notifications) must not begin with one of them, so a
// script can never fake or overwrite the app's own entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::ReservedKeyPrefixes {

// The eight prefixes in the order they are tested. None begins another, so a key
// matches at most one.
const std::vector<std::string>& all();

// The prefix `key` begins with (a plain, case-sensitive starts-with test), or none.
std::optional<std::string> prefixOf(std::string_view key);

// The prefix of the keys of a script notification's user info; one of `all()`.
const std::string& userInfoKeyPrefix();

}  // namespace velmora::ReservedKeyPrefixes
