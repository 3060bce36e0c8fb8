#pragma once
// The export file of one script (".velmora"): one JSON object with its name, options,
// icon and source without the header, written pretty-printed with sorted keys. Used for
// sharing, for opened files, for gallery downloads and for the bundled samples.

#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/core/ActionExtensionInput.h"
#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

struct VelmoraFile {
    struct Icon {
        std::string hexColor;   // "color": an icon colour name despite the field's name
        std::string glyphName;  // "glyph"
        // The colour of the name; unknown names give the first icon colour.
        Color color() const;
        // The glyph of the name; unknown names give "magic".
        ScriptIconGlyph glyph() const;
        // The names a script header may hold: a known icon colour name (else the first
        // icon colour's) and a known glyph name (else "magic") — what the header's reader
        // would make of the values. The fields come from outside and may hold anything,
        // ";" or "~" included, which would change or break the header.
        std::string headerColorName() const;
        std::string headerGlyphName() const;
        bool operator==(const Icon&) const = default;
    };

    std::string name;
    bool alwaysRunInApp = false;
    std::vector<ActionExtensionInput> actionExtensionInputs;
    Icon icon;
    std::string script;

    bool operator==(const VelmoraFile&) const = default;

    nlohmann::json toJSON() const;
    // Every key required with its JSON type; unknown share-sheet inputs fail; other keys
    // are ignored. Throws VelmoraFileDecodingError.
    static VelmoraFile fromJSON(const nlohmann::json& json);
    // The bytes of an export file.
    std::string encoded() const;
    // Reads the bytes of an export file; a text nested deeper than the JSON bound is no
    // export file. Throws VelmoraFileDecodingError.
    static VelmoraFile decode(const std::string& bytes);
};

// The JSON is not an export record: malformed, a key missing, a value of the wrong type.
class VelmoraFileDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VelmoraFileCoderError : public std::runtime_error {
public:
    enum class Kind {
        failedReadingFile,
        fileTooLarge,  // more than VelmoraFileCoder::maximumFileSize bytes
        fileNameUnavailable,
        iconColorUnavailable,
        iconGlyphUnavailable,
        fileURLUnavailable,
    };
    explicit VelmoraFileCoderError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class VelmoraFileCoder : public std::enable_shared_from_this<VelmoraFileCoder> {
public:
    // The most bytes of a file the decoders read. An export file or a script holds one
    // script's text, a few hundred kilobytes at most; an opened file of any size was
    // read whole, and then parsed, into memory many times its size. Larger files are
    // refused with fileTooLarge, after reading no more than this.
    static constexpr std::size_t maximumFileSize = maximumScriptSize;

    static std::shared_ptr<VelmoraFileCoder> create();

    VelmoraFile decodeVelmoraFile(const std::filesystem::path& url) const;
    VelmoraFile decodeJavaScriptFile(const std::filesystem::path& url) const;
    // Writes <script name>.velmora into the temporary folder and returns its location.
    std::filesystem::path encodeJavaScriptFile(const std::filesystem::path& url) const;

    // The same on the coder's queue, one at a time; completions run on the main queue.
    void decodeVelmoraFile(const std::filesystem::path& url, std::function<void(platform::Result<VelmoraFile>)> completion);
    void decodeJavaScriptFile(const std::filesystem::path& url, std::function<void(platform::Result<VelmoraFile>)> completion);
    void encodeJavaScriptFile(const std::filesystem::path& url,
                              std::function<void(platform::Result<std::filesystem::path>)> completion);

private:
    VelmoraFileCoder() = default;
    std::shared_ptr<platform::OperationQueue> operationQueue_ = std::make_shared<platform::OperationQueue>(1, "export files");
};

// The name of an opened script file: its base name without one trailing "-<digits>".
std::string exportNameOfScriptFile(const std::filesystem::path& url);

// "<script name>.velmora", the script name cut (never within a character) where the
// whole would pass the 255 bytes a file name holds.
std::string exportFileName(const std::string& scriptName);

}  // namespace velmora
