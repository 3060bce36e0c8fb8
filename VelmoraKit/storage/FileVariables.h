#pragma once
// The options a script keeps in its comment header, and the icon colours they name.
//
// One FileVariables object is shared (std::shared_ptr) by a script's listing record and
// its open document: a change the settings screens make is what the document writes on
// its next save. Screens change it on the main thread while list merges compare it on
// the file-operation queue, so every field is read and written under the object's lock.

#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/core/ActionExtensionInput.h"
#include "VelmoraKit/core/Color.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

class FileVariables {
public:
    // Glyph "magic" and a colour drawn at random from the icon colours.
    FileVariables();
    // `iconColorHex` takes the colour's name, as the header stores it.
    FileVariables(std::string iconGlyphName, std::string iconColorHex, bool alwaysRunInApp,
                  std::vector<ActionExtensionInput> actionExtensionInputs);
    FileVariables(const FileVariables& other);
    FileVariables& operator=(const FileVariables& other);

    std::string iconGlyphName() const;
    void setIconGlyphName(std::string name);
    std::string iconColorName() const;
    void setIconColorName(std::string name);
    bool alwaysRunInApp() const;
    void setAlwaysRunInApp(bool value);
    std::vector<ActionExtensionInput> actionExtensionInputs() const;
    void setActionExtensionInputs(std::vector<ActionExtensionInput> inputs);
    // A change marker for the script's settings; never written to the file and not part
    // of equality.
    bool hasUnsavedChanges() const;
    void setHasUnsavedChanges(bool value);

    // The colour of the stored name; an unknown name gives the first icon colour.
    Color iconColor() const;
    // The glyph of the stored name; an unknown name gives "magic".
    ScriptIconGlyph iconGlyph() const;

    bool operator==(const FileVariables& other) const;
    std::size_t hash() const;

private:
    mutable std::mutex mutex_;
    std::string iconGlyphName_;
    std::string iconColorName_;
    bool alwaysRunInApp_ = false;
    std::vector<ActionExtensionInput> actionExtensionInputs_;
    bool hasUnsavedChanges_ = false;
};

// The 18 icon colour names in the picker's order.
const std::vector<std::string>& allIconColorNames();
// The colour of a name; a name not in the list gives "yellow" (FFD158).
Color iconColorNamed(const std::string& name);
// A colour from hexadecimal digits: blanks trimmed, one leading "#" dropped; 2, 3, 6 or
// 8 digits (RGBA); anything else is black.
Color colorFromHex(const std::string& hex);

}  // namespace velmora

template <>
struct std::hash<velmora::FileVariables> {
    std::size_t operator()(const velmora::FileVariables& variables) const noexcept { return variables.hash(); }
};
