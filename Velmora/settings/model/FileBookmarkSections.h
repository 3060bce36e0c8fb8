#pragma once
// What the file bookmarks screen lists, without widgets: one section per source that
// has bookmarks (the app's first), each bookmark as a row that says whether it still
// resolves and to what, in plain string order of the names; and the list after one
// bookmark, named, is taken away.

#include "VelmoraKit/storage/FileBookmarksStore.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct FileBookmarkCellModel {
    // A file, a folder, a bookmark of the app that no longer resolves, one of the
    // create-bookmark intent that no longer resolves.
    enum class Kind { file, directory, invalid, unknown };
    Kind kind = Kind::invalid;
    std::string name;
    std::optional<std::filesystem::path> url;
    std::optional<std::string> localizedFileName;
    std::optional<std::string> fileName;

    // The localized name, else the name, else the last part of the path; none for a
    // bookmark that does not resolve.
    std::optional<std::string> detailText() const;
    // The row's image (named after its kind) and how opaque the row is drawn.
    std::string imageName() const;
    double opacity() const { return kind == Kind::invalid ? 0.5 : 1.0; }
    // Only files open (in a preview); folders and broken bookmarks do nothing.
    bool highlights() const { return kind == Kind::file; }

    static FileBookmarkCellModel make(const ResolvedBookmark& bookmark);
    friend bool operator==(const FileBookmarkCellModel&, const FileBookmarkCellModel&) = default;
};

struct FileBookmarkSection {
    FileBookmarkSource source = FileBookmarkSource::hostApp;
    std::vector<FileBookmarkCellModel> cellModels;

    std::string title() const;
    std::string footer() const;
};

// The sections of the resolved bookmarks: at most one per source, the app's first, none
// without rows; rows in ascending order of their names (code points after canonical
// composition, letter case counts, no locale).
std::vector<FileBookmarkSection> makeFileBookmarkSections(const std::vector<ResolvedBookmark>& bookmarks);

// The sections without the bookmark named `name` (a section it leaves empty goes); the
// sections unchanged when none has that name.
std::vector<FileBookmarkSection> removingFileBookmark(std::vector<FileBookmarkSection> sections, const std::string& name);

// Whether `a` sorts before `b` in the list.
bool fileBookmarkNameSortsBefore(const std::string& a, const std::string& b);

}  // namespace velmora
