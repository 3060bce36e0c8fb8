#pragma once
// File URLs that name a file of this machine. "file:///x" and "file://localhost/x" do;
// "file://otherhost/x" names a file of another host, which no local path reaches: read
// as "/x" it would hand a script a different file than the one it was given.

#include <optional>
#include <string>

namespace velmora {

// The local path of `url` when it is a file URL without a host, with "localhost" or with
// this machine's own name; none for any other text.
std::optional<std::string> localPathOfFileURL(const std::string& url);

}  // namespace velmora
