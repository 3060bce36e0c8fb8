#pragma once
// What every fuzz target shares: a private home for the decoders that read and write
// the app-group and cloud folders, so neither a fuzzer nor the regression run touches
// the developer's real data.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::fuzz {

// Made on first use under /var/tmp with data/, config/ and cache/ folders, named in
// HOME and the XDG variables, and removed when the process exits. Also declares the
// calling thread the main thread.
const std::filesystem::path& privateHome();

// Replaces `path` with exactly `bytes` (folders created as needed).
void writeFile(const std::filesystem::path& path, std::string_view bytes);

inline std::string_view asText(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the process the way a sanitizer would, for a broken invariant the decoders
// promise (a round trip that changes the value); the fuzzer saves the input.
[[noreturn]] void invariantBroken(const char* what);

}  // namespace velmora::fuzz
