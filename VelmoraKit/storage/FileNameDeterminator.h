#pragma once
// Free file names for new scripts: "Notes.js", then "Notes 1.js", "Notes 2.js"… A base
// name that already ends in a blank and a number counts on from that number.
//
// A name is only free at the moment it is tested; writers that must not replace a file
// created in between claim the name instead, which creates the file exclusively.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora {

class FileNameDeterminatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileNameDeterminator {
public:
    FileNameDeterminator(std::string baseFileName, std::string fileExtension, std::filesystem::path directoryURL);

    // The first candidate no item of the folder has, with its extension. Throws
    // FileNameDeterminatorError when the numbers run out.
    std::string nextFileName() const;
    // Creates an empty file under the first free candidate with an exclusive create (so
    // no existing file or racing writer is ever replaced) and returns its name.
    std::string claimNextFileName() const;

    const std::string& baseFileName() const { return baseFileName_; }
    const std::filesystem::path& directoryURL() const { return directoryURL_; }

private:
    template <typename Accept>
    std::string search(Accept accept) const;

    std::string baseFileName_;
    std::string fileExtension_;
    std::filesystem::path directoryURL_;
};

// A name no script may be given: it holds a character that changes the direction of the
// text around it, so it reads as another name wherever it is shown ("Invoice\u202Efdp"
// reads "Invoicepdf"). The text shows the name with that character written out.
class ScriptNameError : public std::runtime_error {
public:
    explicit ScriptNameError(const std::string& name);
};

// Extension "js" in the preferred scripts folder, asked once at construction. Every new
// script's name comes from here (a new script, a duplicate, an import, a script from
// the gallery), so a name holding a direction control is refused here: it throws
// ScriptNameError.
class ScriptDocumentNameDeterminator {
public:
    explicit ScriptDocumentNameDeterminator(std::string baseFileName);
    std::string nextFileName() const { return fileNameDeterminator_.nextFileName(); }
    std::string claimNextFileName() const { return fileNameDeterminator_.claimNextFileName(); }
    const std::filesystem::path& directoryURL() const { return fileNameDeterminator_.directoryURL(); }

private:
    FileNameDeterminator fileNameDeterminator_;
};

}  // namespace velmora
