#pragma once
// Extended attributes of files. Names are the system's own (for example a file-tags
// name); on Linux an unprivileged process can only keep them in the `user.` namespace,
// so each name is stored as "user." + name and listed without that prefix.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::platform {

class XattrError : public std::runtime_error {
public:
    enum class Kind {
        failedSettingAttribute,
        failedGettingAttribute,
        failedRemovingAttribute,
        failedListingAttribute,
        failedConvertingStringToData,
        failedConvertingDataToString,
    };

    XattrError(Kind kind, std::string filePath = {}, std::string name = {},
               std::optional<std::string> errnoText = std::nullopt);

    Kind kind() const { return kind_; }
    const std::string& filePath() const { return filePath_; }
    const std::string& name() const { return name_; }
    // The system's message for the error number the failed call left.
    const std::optional<std::string>& errnoText() const { return errno_; }

private:
    Kind kind_;
    std::string filePath_;
    std::string name_;
    std::optional<std::string> errno_;
};

std::vector<uint8_t> getExtendedAttribute(const std::string& name, const std::string& path);
// The attribute's bytes; none when the file has no such attribute or its file system
// keeps none at all. Other failures throw as getExtendedAttribute does.
std::optional<std::vector<uint8_t>> getExtendedAttributeIfPresent(const std::string& name, const std::string& path);
void setExtendedAttribute(const std::string& name, const std::vector<uint8_t>& data,
                          const std::string& path);
void removeExtendedAttribute(const std::string& name, const std::string& path);
std::vector<std::string> listExtendedAttributes(const std::string& path);

}  // namespace velmora::platform
