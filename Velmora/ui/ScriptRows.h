#pragma once
// The row with which a form names the script it is for (adding a voice shortcut or a
// notification): before a script is chosen, the row that asks to pick one; after, the
// script's icon and name, with a disclosure indicator while another can be picked. The
// form opens the script picker when the row is activated.

#include "Velmora/ui/model/ListCellViews.h"
#include "VelmoraKit/storage/FileRepresentation.h"

#include <gtkmm.h>

namespace velmora {

// The row that asks to pick a script, titled for `purpose`.
Gtk::ListBoxRow* makePickScriptRow(PickScriptPurpose purpose);
// The chosen script's row: `script` gives the icon (none: the grey square of a script
// that is gone), `fileName` the name; `canPick` makes it activatable and shows the
// disclosure indicator.
Gtk::ListBoxRow* makeChosenScriptRow(const FileRepresentationPtr& script, const std::string& fileName, bool canPick);

}  // namespace velmora
