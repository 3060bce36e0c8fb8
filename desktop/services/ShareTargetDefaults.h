#pragma once
// "Run with Velmora" (the share target's launcher entry) takes common file types, so
// that Open With offers it for them. Installed into the home, its entry is read before
// the system's, and where no default was chosen the desktop opens a type with the first
// application that takes it: text files and pictures would open in the script picker.
// So each type the share target would open by default is given back to the application
// that opens it when the share target is left aside, as the user's default. A default
// chosen in any other way, the share target included, stays as it is.

#include <string>
#include <vector>

namespace velmora {

class ShareTargetDefaults {
public:
    // The share target's desktop file name: the bundle identifier followed by ".Share.desktop".
    static std::string shareEntryIdentifier();
    // Gives every type back that the share target would open by default though another
    // application takes it; the types given back.
    static std::vector<std::string> keepOtherApplicationsAsDefaults();
};

}  // namespace velmora
