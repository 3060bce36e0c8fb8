#pragma once
// The concrete inputs of one run, and the type identifiers each accepted kind stands for.

#include "VelmoraKit/core/ActionExtensionInput.h"
#include "platform/PlatformImage.h"

#include <string>
#include <variant>
#include <vector>

namespace velmora {

// The one type identifier of shared content each accepted kind stands for.
std::vector<std::string> acceptedUTIs(ActionExtensionInput input);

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
