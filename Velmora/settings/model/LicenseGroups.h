#pragma once
// The components, fonts and sounds the app ships, credited on the licences screen: each
// with its project page and the page of its licence.

#include <string>
#include <vector>

namespace velmora {

struct License {
    std::string name;
    std::string projectURL;
    std::string licenseURL;
};

struct LicenseGroup {
    std::string name;  // the section title
    std::vector<License> licenses;
};

// Code libraries, fonts, sounds; fixed in the app.
std::vector<LicenseGroup> licenseGroups();

}  // namespace velmora
