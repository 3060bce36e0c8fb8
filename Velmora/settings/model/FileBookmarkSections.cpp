/*
 * Turns resolved bookmarks into the sections and rows of the list. makeFileBookmarkSections passes
 * each bookmark of a source through FileBookmarkCellModel::make, which settles the row's kind, and
 * then sorts the rows by name. The kind later decides the image and whether there is a detail
 * text. removingFileBookmark works on finished sections, so a row can go without the bookmarks
 * being resolved again.
 */
#include "Velmora/settings/model/FileBookmarkSections.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>

namespace velmora {

namespace {

// After NFC an accented letter written as one code point equals the same letter written as a base
// plus a combining accent. g_utf8_normalize gives null for text that is not valid UTF-8; its bytes
// are then compared as they are.
std::string composed(const std::string& text) {
    GCharPtr normalized(g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC));
    return normalized ? std::string(normalized.get()) : text;
}

}  // namespace

// Presence decides here, not content: a localized name that is present but empty still wins over
// the file name.
std::optional<std::string> FileBookmarkCellModel::detailText() const {
    if (kind != Kind::file && kind != Kind::directory) return std::nullopt;
    if (localizedFileName) return localizedFileName;
    if (fileName) return fileName;
    if (url) return url->filename().string();
    return std::nullopt;
}

std::string FileBookmarkCellModel::imageName() const {
    switch (kind) {
        case Kind::file: return "bookmarks_file";
        case Kind::directory: return "bookmarks_folder";
        case Kind::invalid: return "bookmarks_invalid";
        case Kind::unknown: return "bookmarks_unknown";
    }
    return {};
}

FileBookmarkCellModel FileBookmarkCellModel::make(const ResolvedBookmark& bookmark) {
    FileBookmarkCellModel model;
    model.name = bookmark.name;
    // Without info only the name and the source are known, so the source alone picks between the
    // two broken kinds, and the path and file names stay unset.
    if (!bookmark.info) {
        model.kind = bookmark.source == FileBookmarkSource::hostApp ? Kind::invalid : Kind::unknown;
        return model;
    }
    model.kind = bookmark.info->isDirectory ? Kind::directory : Kind::file;
    model.url = bookmark.info->url;
    model.localizedFileName = bookmark.info->localizedFileName;
    model.fileName = bookmark.info->fileName;
    return model;
}

std::string FileBookmarkSection::title() const {
    return localized(source == FileBookmarkSource::hostApp ? Localizable::fileBookmarksHostAppSectionTitle()
                                                           : Localizable::fileBookmarksSiriIntentSectionTitle());
}

std::string FileBookmarkSection::footer() const {
    return localized(source == FileBookmarkSource::hostApp ? Localizable::fileBookmarksHostAppSectionFooter()
                                                           : Localizable::fileBookmarksSiriIntentSectionFooter());
}

bool fileBookmarkNameSortsBefore(const std::string& a, const std::string& b) {
    // Byte order of UTF-8 is code point order.
    return composed(a) < composed(b);
}

std::vector<FileBookmarkSection> makeFileBookmarkSections(const std::vector<ResolvedBookmark>& bookmarks) {
    std::vector<FileBookmarkSection> sections;
    // The order of this list is the order of the sections.
    for (FileBookmarkSource source : {FileBookmarkSource::hostApp, FileBookmarkSource::siriIntent}) {
        FileBookmarkSection section{source, {}};
        for (const auto& bookmark : bookmarks)
            if (bookmark.source == source) section.cellModels.push_back(FileBookmarkCellModel::make(bookmark));
        // A stable sort keeps names that are equal after composition in the order their bookmarks
        // came in.
        std::stable_sort(section.cellModels.begin(), section.cellModels.end(),
                         [](const auto& a, const auto& b) { return fileBookmarkNameSortsBefore(a.name, b.name); });
        if (!section.cellModels.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<FileBookmarkSection> removingFileBookmark(std::vector<FileBookmarkSection> sections, const std::string& name) {
    // The name is matched byte for byte, without the composition used for sorting, and in each
    // section, so a name present in both sources loses both rows.
    for (auto& section : sections)
        std::erase_if(section.cellModels, [&](const FileBookmarkCellModel& cell) { return cell.name == name; });
    // Runs after the rows are removed, so that a section that just lost its last row goes as well.
    std::erase_if(sections, [](const FileBookmarkSection& section) { return section.cellModels.empty(); });
    return sections;
}

}  // namespace velmora
