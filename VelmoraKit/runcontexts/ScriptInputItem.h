#pragma once
// The kinds of shared content a script accepts, and the concrete inputs of one run.

#include "platform/PlatformImage.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class ActionExtensionInput {
public:
    enum class Kind { plainText, image, url, fileURL };

    constexpr ActionExtensionInput(Kind kind) : kind_(kind) {}
    // Exact, case-sensitive match of the stored raw text.
    static std::optional<ActionExtensionInput> fromRawValue(const std::string& raw);
    static std::vector<ActionExtensionInput> allCases();

    Kind kind() const { return kind_; }
    std::string rawValue() const;
    // Exactly one type identifier per kind.
    std::vector<std::string> acceptedUTIs() const;

    bool operator==(const ActionExtensionInput&) const = default;

private:
    Kind kind_;
};

// One input of a run. A URL travels as text and is not parsed again on the way.
struct ScriptInputItem {
    struct PlainText { std::string text; bool operator==(const PlainText&) const = default; };
    struct Image { platform::PlatformImage image; };
    struct URL { std::string text; bool operator==(const URL&) const = default; };
    struct FileURL { std::string path; bool operator==(const FileURL&) const = default; };  // absolute local path

    std::variant<PlainText, Image, URL, FileURL> value;

    static ScriptInputItem plainText(std::string text) { return {PlainText{std::move(text)}}; }
    static ScriptInputItem image(platform::PlatformImage image) { return {Image{std::move(image)}}; }
    static ScriptInputItem url(std::string text) { return {URL{std::move(text)}}; }
    static ScriptInputItem fileURL(std::string path) { return {FileURL{std::move(path)}}; }
};

}  // namespace velmora
