// The head reader of stored contact cards against libebook's own reading of the same
// text: whatever the head reader answers is what the full reader reads; what it cannot
// answer for sure, it leaves to the full reader.

#include "VelmoraKit/bridges/pim/ContactCardHead.h"
#include "platform/GRef.h"

#include <libebook/libebook.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// What the full reader makes of a card: the first attribute of each name, its values.
std::vector<std::string> fullReading(const std::string& text) {
    // The parsed card comes back as a reference the caller owns, so the GRef adopts it and
    // releases it on return; the attribute pointers used below are borrowed from it.
    GRef<EContact> contact(e_contact_new_from_vcard(text.c_str()), adopt);
    // Finds the first attribute of the name in any case, then its component at the index. A
    // missing attribute, a component past the end and a null value all read as an empty string:
    // N:Only;Name gives an empty third component.
    auto value = [&](const char* name, guint index) {
        EVCardAttribute* attr = e_vcard_get_attribute(E_VCARD(contact.get()), name);
        GList* at = attr ? g_list_nth(e_vcard_attribute_get_values(attr), index) : nullptr;
        return std::string(at && at->data ? static_cast<const char*>(at->data) : "");
    };
    bool isList = false;
    // Unlike the texts, the list flag looks at each attribute of its name, and one whose first
    // value is TRUE in any case is enough.
    for (GList* l = e_vcard_get_attributes(E_VCARD(contact.get())); l; l = l->next) {
        auto* attr = static_cast<EVCardAttribute*>(l->data);
        if (g_ascii_strcasecmp(e_vcard_attribute_get_name(attr), "X-EVOLUTION-LIST") != 0) continue;
        GList* values = e_vcard_attribute_get_values(attr);
        isList = isList || (values && values->data && g_ascii_strcasecmp(static_cast<const char*>(values->data), "TRUE") == 0);
    }
    // The order must match headReading, as the two vectors are compared place by place. N is
    // stored as family, given, middle, prefix; its fifth part is not compared.
    return {value("UID", 0), value("N", 0),     value("N", 1),   value("N", 2),     value("N", 3),
            value("NICKNAME", 0), value("ORG", 0), value("ORG", 1), value("TITLE", 0), isList ? "list" : "contact"};
}

std::vector<std::string> headReading(const ContactCardHead& h) {
    return {h.uid,      h.familyName,       h.givenName,      h.middleName, h.namePrefix,
            h.nickname, h.organizationName, h.departmentName, h.jobTitle,   h.isList ? "list" : "contact"};
}

struct Card {
    const char* what;
    std::string text;
    bool headReads;  // false: left to the full reader
};

// Each line handed in must bring its own CR LF. Cases that need another version, bare line feeds
// or no end spell out the whole text instead.
std::string card(const std::string& lines) { return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n"; }

}  // namespace

TEST(PimValuesContactCardHead, ReadsAsTheFullReaderOrNotAtAll) {
    // The cards the head reader must answer come first, then those it must decline. Unfolding
    // removes the line break and one blank only: "Long", CR LF and two spaces before "title" reads
    // as "Long title", while "x" and a single space before "y" reads as "xy".
    const Card cards[] = {
        {"what the store writes",
         card("UID:a1\r\nX-EVOLUTION-FILE-AS:Person 1\\, Bench\r\nN:Person 1;Bench;;;\r\nFN:Bench Person 1\r\n"
              "EMAIL;TYPE=WORK;X-VELMORA-ID=e1:p1@example.org\r\n"),
         true},
        {"every part, escapes and structured values",
         card("UID:g\\;h\r\nN:Hop\\,per;Gr\\\\ace;B\\nr;Rear\\NAdm;Jr\r\nNICKNAME:a,b\r\nORG:US Navy;Comp\\;uting;Extra\r\n"
              "TITLE:Pro\\\\grammer\r\n"),
         true},
        {"names in any case, a group, parameters with quoted colons",
         card("uid:u2\r\nitem1.n;TYPE=\"x:y\";foo=bar:Family;Given\r\nN:Second;Ignored\r\nnickname:Nick\r\n"
              "Org;LANGUAGE=en:Org\r\nTITLE:First\r\nTITLE:Second\r\n"),
         true},
        {"folded lines, by space and by tab",
         card("UID:x\r\n y\r\nN:Fam\r\n ily;Gi\r\n\tven\r\nTITLE:Long\r\n  title\r\n"), true},
        {"blank lines, empty and missing values", card("UID:e\r\n\r\nN:\r\nORG:\r\nNICKNAME;TYPE=x:\r\n"), true},
        {"non-ASCII text", card("UID:ü\r\nN:Ünïcödé;Astral 😀;;;\r\nTITLE:\u2028\r\n"), true},
        {"a contact list", card("UID:l\r\nFN:Admirals\r\nX-EVOLUTION-LIST:true\r\nEMAIL;X-EVOLUTION-DEST-CONTACT-UID=a:a@x\r\n"), true},
        {"not a list", card("UID:nl\r\nX-EVOLUTION-LIST:FALSE\r\nN:A;B\r\n"), true},
        {"attributes after the end", card("UID:z\r\nN:In;Card\r\n") + "N:After;End\r\n", true},
        {"no uid at all", card("N:Only;Name\r\n"), true},

        {"an unknown escape", card("UID:q\r\nN:a\\xb\r\n"), false},
        {"a trailing backslash", card("UID:q\r\nTITLE:t\\\r\n"), false},
        {"quoted-printable",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:q\r\nN;ENCODING=QUOTED-PRINTABLE:=41da;L=\r\n=C3=BC\r\nEND:VCARD\r\n", false},
        {"a charset", card("UID:q\r\nN;CHARSET=ISO-8859-1:A;B\r\n"), false},
        {"version 2.1", "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:q\r\nN:A;B\r\nEND:VCARD\r\n", false},
        {"bare line feeds", "BEGIN:VCARD\nVERSION:3.0\nUID:q\nN:a;b\n c\nEND:VCARD\n", false},
        {"bytes that are not UTF-8", card("UID:q\r\nN:\xff\xfe;z\r\n"), false},
        {"two dots before the name", card("UID:q\r\na.b.N:x\r\n"), false},
        {"a line without a colon", card("UID:q\r\nNOCOLON\r\nN:A;B\r\n"), false},
        {"a character not allowed in a name", card("UID:q\r\nN :A;B\r\n"), false},
        {"a card inside the card", card("UID:q\r\nBEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\nN:B\r\n"), false},
        {"no end", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:q\r\nN:A;B\r\n", false},
        {"a continuation of a blank line", card("UID:q\r\n\r\n N:x\r\n"), false},
    };
    for (const auto& c : cards) {
        SCOPED_TRACE(c.what);
        const auto head = ContactCardHead::read(c.text);
        // Checked in both directions: answering a doubtful card fails the test, and so does
        // declining one it should manage. The values are compared only when there is an answer.
        EXPECT_EQ(head.has_value(), c.headReads);
        if (head) {
            EXPECT_EQ(headReading(*head), fullReading(c.text));
        }
    }
}
