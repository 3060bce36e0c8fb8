#pragma once
// Contacts and groups to and from vCards as the address books keep them.
//
// Labelled values keep their identifiers in an X-VELMORA-ID parameter. Labels the
// vCard knows (home, work, mobile…) are TYPE parameters; any other label is written
// the way other address books write it, as an "itemN" group with an X-ABLabel. Free
// text kept in a parameter (a social profile's service, user name and user identifier)
// is in the caret form of parameter values. A group is a contact list whose members
// are EMAIL attributes naming the contacts' uids. Only the stores' sources include
// this header (it brings in Evolution Data Server's).

#include "ContactStore.h"
#include "EdsConnection.h"

#include <string>
#include <vector>

namespace velmora::vcard {

// How a card turned out when it was read.
enum class CardReading {
    read,
    list,            // a contact list, which has no contact record
    needsWholeCard,  // the head reader leaves it to the full reader
};

// The whole record of a card.
ContactRecord recordOf(EContact* contact, const std::string& container);
// Fills `r` with the whole record of a card (in place: a record is large), or says
// that the card is a contact list and leaves `r` alone.
CardReading readWhole(EContact* contact, const std::string& container, ContactRecord& r);
// Fills `r` as a names-first record of a card the head reader reads, the rest left
// for when it is first needed. Otherwise leaves `r` alone and says why.
CardReading readNamesFirst(EContact* contact, const std::string& container, ContactRecord& r);
// Writes the record's fields into the vCard, keeping what it does not model and what
// the record was fetched without (a key the fetch left out is not the empty value).
void writeRecord(EContact* contact, const ContactRecord& r);

bool isList(EContact* contact);
GroupRecord groupOf(EContact* list, const std::string& container);
// A new contact list for the group, without members.
GRef<EContact> newList(const GroupRecord& group);
void setListName(EContact* list, const std::string& name);
// The uids of the list's members.
std::vector<std::string> membersOf(EContact* list);
void addMember(EContact* list, const ContactRecord& member);
void removeMember(EContact* list, const std::string& uid);

}  // namespace velmora::vcard
