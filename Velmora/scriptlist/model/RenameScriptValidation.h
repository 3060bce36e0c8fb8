#pragma once
// The decisions of the rename alert, without the alert: whether an edit of the name
// field may be made, what confirming a name does, and which texts a failed rename
// shows.

#include <cstddef>
#include <string>

namespace velmora {

struct RenameScriptValidation {
    static constexpr std::size_t maximumLength = 30;

    // Lengths count characters (Unicode code points). An edit is allowed when the
    // replacement holds a line feed (the field's Return) or the resulting name is at most
    // 30 characters; a paste that would pass the limit is refused as a whole.
    static bool allowsEdit(const std::string& currentText, std::size_t rangeLength, const std::string& replacement);
    // What the alert says after an edit was refused: the limit, and how many characters
    // the name would have had.
    static std::string tooLongNotice(const std::string& currentText, std::size_t rangeLength, const std::string& replacement);

    enum class Outcome { nothing, containsSlash, containsDirectionControl, rename };
    struct Decision {
        Outcome outcome;
        std::string newName;   // set for `rename`: the name with one ".js" dropped
        std::string fileName;  // set for `rename`: the file's new name, named as a new script's
    };
    // `entered` is the field's text, `currentName` the script's name without extension.
    // An empty entry, an unchanged name (also with ".js" added) and a name that gives the
    // script's own file do nothing. Leading dots become "_": a hidden file is never listed.
    static Decision decide(const std::string& entered, const std::string& currentName);

    enum class FailureKind { failedMovingFile, failedCoordinating, uninitialized, fileExists };
    struct AlertTexts {
        std::string title;
        std::string message;
    };
    static AlertTexts failureAlert(FailureKind kind);
    static AlertTexts slashAlert();
    // A name with a character that changes the text's direction (U+202E and its kin)
    // could read as another name in a launcher or a list: refused.
    static AlertTexts directionControlAlert();
};

}  // namespace velmora
