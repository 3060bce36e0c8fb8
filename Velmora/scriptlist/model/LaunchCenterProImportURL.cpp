/*
 * Percent-encodes both values into one link, the action's URL more strictly than the title, and
 * gives none when either is not valid UTF-8.
 */
#include "Velmora/scriptlist/model/LaunchCenterProImportURL.h"

#include "VelmoraKit/core/URLEncoding.h"

#include <glib.h>

namespace velmora {

namespace {
constexpr std::string_view kAlphanumerics = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
}  // namespace

std::optional<std::string> launchCenterProImportURL(const std::string& actionURL, const std::string& title) {
    // The lengths are passed, so a NUL byte inside either text fails too.
    if (!g_utf8_validate(title.data(), gssize(title.size()), nullptr) ||
        !g_utf8_validate(actionURL.data(), gssize(actionURL.size()), nullptr))
        return std::nullopt;
    return "launch://import?url=" + url::percentEncode(actionURL, kAlphanumerics) +
           "&title=" + url::percentEncode(title, url::queryAllowed);
}

}  // namespace velmora
