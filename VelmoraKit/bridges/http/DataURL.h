#pragma once
// The bytes of a data: URL (data:[<media type>][;base64],<data>), as a load answers it.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Throws RequestBridgeError: for a URL that is no data: URL with a comma, for Base64
// text that is not valid (Base64 as web browsers read it here: white space is skipped
// and the padding may be left out), and for more than DataBridge::kMaximumSize bytes.
std::vector<uint8_t> decodeDataURL(const std::string& url);

}  // namespace velmora
