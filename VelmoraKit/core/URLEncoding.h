#pragma once
// Percent-encoding for the URLs the app and scripts build: query items of x-callback-url
// calls, links on the app's own scheme, mailto: links and documentation addresses. The one
// encoder: callers differ only in the characters they leave as they are.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::url {

// Encodes every byte outside `allowed` (ASCII characters) as %XX with upper-case
// digits; text outside ASCII is encoded byte by byte as its UTF-8 form.
std::string percentEncode(std::string_view text, std::string_view allowed);

// A name or value set into a link whose other delimiters must not read it: only the
// unreserved characters (letters, digits, "-._~") stay as they are.
extern const std::string_view componentAllowed;
// What RFC 3986 allows unencoded in a query component: unreserved characters,
// sub-delimiters, ":", "@", "/" and "?".
extern const std::string_view queryAllowed;
// What RFC 3986 allows unencoded in a path: the query characters less "?", which
// would end the path and start a query.
extern const std::string_view pathAllowed;
// A query item's name or value: the query characters without the ones that
// delimit items or read as a space ("&", "=", "+", ";"), so a receiver reads back
// exactly what was put in.
extern const std::string_view queryItemAllowed;

// Whether `text` is a URI reference by RFC 3986's characters: not empty, only
// characters a URI may hold, every "%" followed by two hexadecimal digits, and a
// scheme (when there is one) made of a letter then letters, digits, "+", "-", ".".
bool isValidURIReference(std::string_view text);

// `base` with its query replaced by the items, in order ("name=value" joined by
// "&", each encoded with queryItemAllowed); a fragment stays after the query.
std::string replacingQuery(std::string_view base, const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace velmora::url
