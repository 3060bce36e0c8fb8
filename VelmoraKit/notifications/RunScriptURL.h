#pragma once
// Recognises the app's links that run a script by name, in both forms the app hands
// out: "velmora:///run?scriptName=NAME" and "velmora:///run/NAME" (percent-decoded).

#include <map>
#include <optional>
#include <string>

namespace velmora::RunScriptURL {

// The script a run link names, or none for any other URL.
std::optional<std::string> scriptName(const std::string& url);

// The query items of a link (percent-decoded), as the app's router hands a script run by
// such a link: a later item replaces an earlier one of the same name, and an item
// without a value removes it.
std::map<std::string, std::string> queryParameters(const std::string& url);

// True when `a` and `b` are the same text up to Unicode canonical equivalence.
bool canonicallyEqual(const std::string& a, const std::string& b);

}  // namespace velmora::RunScriptURL
