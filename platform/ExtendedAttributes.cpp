#include "platform/ExtendedAttributes.h"

#include <glib.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform {
namespace {

constexpr std::string_view userNamespace = "user.";

// The system ends a name or a path at its first null character, so one holding it
// would reach the attribute or file named by the text before it: it names none.
std::string systemName(const std::string& name, XattrError::Kind kind, const std::string& path) {
    if (name.find('\0') != std::string::npos || path.find('\0') != std::string::npos)
        throw XattrError(kind, path, name, std::strerror(EINVAL));
    return std::string(userNamespace) + name;
}

std::string errnoText() {
    return std::strerror(errno);
}

const char* describe(XattrError::Kind kind) {
    switch (kind) {
        case XattrError::Kind::failedSettingAttribute: return "Failed setting extended attribute";
        case XattrError::Kind::failedGettingAttribute: return "Failed getting extended attribute";
        case XattrError::Kind::failedRemovingAttribute: return "Failed removing extended attribute";
        case XattrError::Kind::failedListingAttribute: return "Failed listing extended attributes";
        case XattrError::Kind::failedConvertingStringToData: return "Failed converting string to data";
        case XattrError::Kind::failedConvertingDataToString: return "Failed converting data to string";
    }
    return "Extended attribute error";
}

}  // namespace

XattrError::XattrError(Kind kind, std::string filePath, std::string name,
                       std::optional<std::string> errnoText)
    : std::runtime_error(describe(kind)),
      kind_(kind),
      filePath_(std::move(filePath)),
      name_(std::move(name)),
      errno_(std::move(errnoText)) {}

std::vector<uint8_t> getExtendedAttribute(const std::string& name, const std::string& path) {
    auto attribute = systemName(name, XattrError::Kind::failedGettingAttribute, path);
    // Another program may change the value between asking its size and reading it: a
    // value that grew meanwhile no longer fits (ERANGE) and is asked for again.
    for (;;) {
        ssize_t size = ::getxattr(path.c_str(), attribute.c_str(), nullptr, 0);
        if (size < 0) throw XattrError(XattrError::Kind::failedGettingAttribute, path, name, errnoText());
        // Asked with no room, the system answers a size again and copies nothing.
        if (size == 0) return {};
        std::vector<uint8_t> buffer(static_cast<size_t>(size));
        ssize_t read = ::getxattr(path.c_str(), attribute.c_str(), buffer.data(), buffer.size());
        if (read >= 0) {
            buffer.resize(static_cast<size_t>(read));
            return buffer;
        }
        if (errno != ERANGE) throw XattrError(XattrError::Kind::failedGettingAttribute, path, name, errnoText());
    }
}

std::optional<std::vector<uint8_t>> getExtendedAttributeIfPresent(const std::string& name, const std::string& path) {
    auto attribute = systemName(name, XattrError::Kind::failedGettingAttribute, path);
    if (::getxattr(path.c_str(), attribute.c_str(), nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP))
        return std::nullopt;
    return getExtendedAttribute(name, path);
}

void setExtendedAttribute(const std::string& name, const std::vector<uint8_t>& data,
                          const std::string& path) {
    auto attribute = systemName(name, XattrError::Kind::failedSettingAttribute, path);
    if (::setxattr(path.c_str(), attribute.c_str(), data.data(), data.size(), 0) < 0)
        throw XattrError(XattrError::Kind::failedSettingAttribute, path, name, errnoText());
}

void removeExtendedAttribute(const std::string& name, const std::string& path) {
    auto attribute = systemName(name, XattrError::Kind::failedRemovingAttribute, path);
    if (::removexattr(path.c_str(), attribute.c_str()) < 0)
        throw XattrError(XattrError::Kind::failedRemovingAttribute, path, name, errnoText());
}

std::vector<std::string> listExtendedAttributes(const std::string& path) {
    // As for a value: the list may grow between asking its size and reading it.
    std::vector<char> buffer;
    ssize_t read;
    for (;;) {
        ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0) throw XattrError(XattrError::Kind::failedListingAttribute, path, {}, errnoText());
        // Asked with no room, the system answers a size again and copies nothing.
        if (size == 0) return {};
        buffer.assign(static_cast<size_t>(size), '\0');
        read = ::listxattr(path.c_str(), buffer.data(), buffer.size());
        if (read >= 0) break;
        if (errno != ERANGE) throw XattrError(XattrError::Kind::failedListingAttribute, path, {}, errnoText());
    }
    std::vector<std::string> names;
    // The list is NUL-terminated names; other namespaces (security., system.) are the
    // system's own and not the caller's attributes.
    for (ssize_t start = 0; start < read;) {
        std::string entry(buffer.data() + start);
        start += static_cast<ssize_t>(entry.size()) + 1;
        // A list that is not UTF-8 text gives no names at all.
        if (!g_utf8_validate(entry.data(), static_cast<gssize>(entry.size()), nullptr)) return {};
        if (entry.rfind(userNamespace, 0) == 0) names.push_back(entry.substr(userNamespace.size()));
    }
    return names;
}

}  // namespace velmora::platform
