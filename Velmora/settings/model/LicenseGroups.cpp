/*
 * Builds the credits of the licences screen as a table written out in code: three groups, each
 * with its entries in the order they appear here. Only the group titles go through localization;
 * the names and addresses of the components are used as written. Nothing is cached or read from
 * disk.
 */
#include "Velmora/settings/model/LicenseGroups.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

// The groups are built anew on each call: the titles are looked up again, and the caller owns the
// list it gets and may change it freely.
std::vector<LicenseGroup> licenseGroups() {
    // The braces fill License by position: name, project page, licence page. All three are
    // strings, so swapping two of them would still compile and show the wrong link.
    return {
        {localized(Localizable::licensesCodeLibrariesSectionTitle()),
         {
             // The script editor's highlighting.
             {"GtkSourceView", "https://gitlab.gnome.org/GNOME/gtksourceview",
              "https://gitlab.gnome.org/GNOME/gtksourceview/-/blob/master/COPYING"},
             // The editor's completions.
             {"Tern", "https://github.com/ternjs/tern", "https://github.com/ternjs/tern/blob/master/LICENSE"},
             // Loads the images that tables and the gallery fetch.
             {"GdkPixbuf", "https://gitlab.gnome.org/GNOME/gdk-pixbuf",
              "https://gitlab.gnome.org/GNOME/gdk-pixbuf/-/blob/master/COPYING"},
             // Fetches remote images and serves the home-screen site.
             {"libsoup", "https://gitlab.gnome.org/GNOME/libsoup", "https://gitlab.gnome.org/GNOME/libsoup/-/blob/master/COPYING"},
             // The list of the platform's symbol names the symbol table is built from.
             {"sf-symbols-typescript", "https://github.com/nandorojo/typescript-sf-symbols",
              "https://github.com/nandorojo/typescript-sf-symbols/blob/main/LICENSE"},
         }},
        {localized(Localizable::licensesFontsSectionTitle()),
         {
             {"Fira Code", "https://github.com/tonsky/FiraCode", "https://github.com/tonsky/FiraCode/blob/master/LICENSE"},
             {"JetBrains Mono", "https://www.jetbrains.com/lp/mono/", "https://www.jetbrains.com/lp/mono/#license"},
             {"DejaVu", "https://dejavu-fonts.github.io/", "https://dejavu-fonts.github.io/License.html"},
             {"Font Awesome Free", "https://fontawesome.com/v5/download", "https://fontawesome.com/license/free"},
             // Draws most symbols.
             {"Tabler Icons", "https://tabler.io/icons", "https://github.com/tabler/tabler-icons/blob/main/LICENSE"},
             {"Inter", "https://rsms.me/inter/", "https://github.com/rsms/inter/blob/master/LICENSE.txt"},
         }},
        {localized(Localizable::licensesSoundsSectionTitle()),
         {
             {"freedesktop sound theme", "https://www.freedesktop.org/wiki/Specifications/sound-theme-spec/",
              "https://sources.debian.org/src/sound-theme-freedesktop/0.8-2/debian/copyright/"},
         }},
    };
}

}  // namespace velmora
