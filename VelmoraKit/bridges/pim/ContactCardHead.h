#pragma once
// The head of a stored contact card: its uid, names, organization, job title and
// whether it is a contact list, read in one pass over the vCard text without building
// the card's attribute lists. A fetch reads only this much of each card up front; the
// rest of a contact is read from a copy of its card when first needed.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct ContactCardHead {
    std::string uid;
    std::string familyName, givenName, middleName, namePrefix;  // N, in its order
    std::string nickname;
    std::string organizationName, departmentName;  // ORG
    std::string jobTitle;                          // TITLE
    bool isList = false;

    // The head of a vCard 3.0 text as the full vCard reader would read it; none for a
    // card written in a way this reader leaves to the full one (another version,
    // quoted-printable or charset parameters, unknown escapes, bare line breaks,
    // text that is not UTF-8, malformed lines).
    static std::optional<ContactCardHead> read(std::string_view vcard);
};

}  // namespace velmora
