// Contacts, containers and groups through scripts, against Evolution Data Server.

#include "PimTestSupport.h"

#include "VelmoraKit/bridges/pim/ContactStore.h"

#include <libebook/libebook.h>
#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <sstream>

using namespace velmora;
using namespace velmora::test;

namespace {
using Lines = std::vector<std::string>;
// Adds nothing to PimTest; it gives the contact tests a suite name of their own.
class PimContacts : public PimTest {};

// A libebook client of the address book `container`, as another program has one; null
// (with the test failed) when it cannot connect.
GRef<EClient> otherProgramsClient(const std::string& container) {
    GErrorHolder error;
    // Both synchronous calls hand over a reference that the GRef adopts. They share one error
    // holder, which works because a failed first call returns before the second runs.
    GRef<ESourceRegistry> registry = adoptGRef(e_source_registry_new_sync(nullptr, error.out()));
    if (!registry) {
        ADD_FAILURE() << error.get()->message;
        return nullptr;
    }
    GRef<ESource> source = adoptGRef(e_source_registry_ref_source(registry.get(), container.c_str()));
    // The value guint32(-1) tells libebook not to wait for the backend to reach its data store
    // before it hands over the client.
    GRef<EClient> client = adoptGRef(e_book_client_connect_sync(source.get(), guint32(-1), nullptr, error.out()));
    if (!client) ADD_FAILURE() << error.get()->message;
    return client;
}

// Adds the cards to the address book as another program would.
void addCards(EClient* client, const std::vector<std::string>& cards) {
    for (const auto& card : cards) {
        // A new holder for each card, so that the message reported belongs to the card that
        // failed.
        GErrorHolder error;
        GRef<EContact> contact = adoptGRef(e_contact_new_from_vcard(card.c_str()));
        // A failed ASSERT leaves only this helper, not the test that called it. A test that must
        // stop there wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr,
                                                   error.out()))
            << error.get()->message;
    }
}
}  // namespace

// Takes one contact through its whole life in a single script: unsaved defaults, a save, a fetch,
// an update, membership in a group, removal and deletion. Each step works on what the one before
// it persisted, so the order of the script's lines matters.
TEST_F(PimContacts, CreateQueryUpdateGroupAndDelete) {
    // Changes are only queued by add, update, delete, addMember and removeMember; persistChanges
    // writes them. The group is therefore added before its member, and both go out in one save.
    const Lines lines = runScript(R"JS(
        const container = await ContactsContainer.default()
        log(container.identifier.length > 0 && container.name.length > 0)
        const c = new Contact()
        log([c.identifier.length > 0, c.isGiveNameAvailable, JSON.stringify(c.givenName), String(c.birthday), String(c.image),
             JSON.stringify(c.emailAddresses)].join(" "))
        c.givenName = "Ada"; c.familyName = "Lovelace"; c.organizationName = "Analytical"
        c.emailAddresses = [{label: "_$!<Work>!$_", value: "ada@example.org"}, {label: "Lab", value: "ada@lab.example"}]
        c.phoneNumbers = [{label: "_$!<Mobile>!$_", value: "+44 20 7946 0000"}]
        c.postalAddresses = [{label: "_$!<Home>!$_", street: "12 St James's Square", city: "London", postalCode: "SW1Y 4JH", country: "UK"}]
        c.birthday = new Date(1985, 11, 10, 15, 30)
        c.note = "Poet of science"
        Contact.add(c)
        await Contact.persistChanges()
        const found = (await Contact.all([container])).find(x => x.identifier == c.identifier)
        log(found.givenName + " " + found.familyName + " " + found.organizationName + " " + found.birthday.toISOString())
        log(JSON.stringify(found.emailAddresses.map(e => [e.label, e.localizedLabel, e.value])))
        log(found.emailAddresses.map(e => e.identifier).join() == c.emailAddresses.map(e => e.identifier).join())
        log(JSON.stringify(found.phoneNumbers.map(e => [e.localizedLabel, e.value])))
        log(JSON.stringify(found.postalAddresses.map(a => [a.street, a.city, a.state, a.postalCode, a.country])))
        log(found.note)
        found.jobTitle = "Mathematician"
        found.emailAddresses = found.emailAddresses.slice(1)
        Contact.update(found)
        const group = new ContactsGroup()
        log(JSON.stringify(group.name))
        group.name = "Pioneers"
        ContactsGroup.add(group)
        group.addMember(found)
        await Contact.persistChanges()
        const g = (await ContactsGroup.all([container])).find(x => x.identifier == group.identifier)
        log(g.name + " " + (await Contact.all([container])).some(x => x.identifier == g.identifier))
        const members = await Contact.inGroups([g, g])
        log(members.length + " " + members[0].jobTitle + " " + members[0].emailAddresses.map(e => e.value).join())
        g.removeMember(found)
        await Contact.persistChanges()
        log((await Contact.inGroups([g])).length)
        Contact.delete(found)
        ContactsGroup.delete(g)
        await Contact.persistChanges()
        log((await Contact.all([container])).some(x => x.identifier == c.identifier) + " " +
            (await ContactsGroup.all([container])).some(x => x.identifier == g.identifier))
        log((await Contact.all([])).length + " " + (await Contact.persistChanges()))
    )JS");
    // The birthday was set to 15:30 on 10 December (month 11 counts from zero) and comes back as
    // midnight of that day: 05:00 UTC, which holds in a time zone five hours behind. The "2" is
    // one member counted twice, because the script passes the same group twice. An address without
    // a state reads it as an empty text, and an empty list of containers yields no contacts.
    EXPECT_EQ(lines, (Lines{"log:true", "log:true true \"\" null null []", "log:Ada Lovelace Analytical 1985-12-10T05:00:00.000Z",
                            "log:[[\"_$!<Work>!$_\",\"work\",\"ada@example.org\"],[\"Lab\",\"Lab\",\"ada@lab.example\"]]",
                            "log:true", "log:[[\"mobile\",\"+44 20 7946 0000\"]]",
                            "log:[[\"12 St James's Square\",\"London\",\"\",\"SW1Y 4JH\",\"UK\"]]", "log:Poet of science",
                            "log:\"\"", "log:Pioneers false", "log:2 Mathematician ada@lab.example", "log:0",
                            "log:false false", "log:0 undefined", "end:nil"}));
}

// Fetched contacts carry their names to the script with them: what a script reads
// before any assignment is what the getters answer, and assignments work as before.
TEST_F(PimContacts, FetchedNamesReadAsTheirGettersAnswerThem) {
    // The eight texts go to the eight names by position, so the prefix gets the quote and
    // backslash, the given name the control characters, and the nickname the empty text. They are
    // characters that need care when a value is carried over as JSON or script source. The first
    // comparison is made before any assignment, the second after one.
    const Lines lines = runScript(R"JS(
        const container = await ContactsContainer.default()
        const names = ["namePrefix", "givenName", "middleName", "familyName", "nickname", "organizationName", "departmentName", "jobTitle"]
        const texts = ["Quote \" and \\ backslash", "Tab\tand \u0001 control", "Astral 😀 and \u2028 separator", "Fetched", "",
                       "Ünïcödé", "Dept", "Job"]
        const c = new Contact()
        names.forEach((n, i) => c[n] = texts[i])
        Contact.add(c)
        await Contact.persistChanges()
        const found = (await Contact.all([container])).find(x => x.identifier == c.identifier)
        const handedOver = JSON.stringify(names.map(n => found[n]))
        log(handedOver == JSON.stringify(texts))
        found.jobTitle = found.jobTitle  // from here on every read asks the contact
        log(JSON.stringify(names.map(n => found[n])) == handedOver)
        const other = (await Contact.all([container])).find(x => x.identifier == c.identifier)
        other.givenName = "Changed"
        log(other.givenName + " " + other.familyName)
        try { other.familyName = 5 } catch (e) { log(e.message) }
        log(other.familyName + " " + JSON.stringify([Object.getOwnPropertyNames(other), Object.getOwnPropertySymbols(other)]))
        Contact.delete(other)
        await Contact.persistChanges()
    )JS");
    // The refused number leaves the family name as "Fetched". The last pair of empty lists shows
    // that the contact has no own properties or symbols a script could see, even after an
    // assignment.
    EXPECT_EQ(lines, (Lines{"log:true", "log:true", "log:Changed Fetched",
                            "log:Expected value of type string but got value of type number.", "log:Fetched [[],[]]", "end:nil"}));
}

// Free-text labels are written the way other address books write them.
TEST_F(PimContacts, FreeTextLabelsUseItemGroups) {
    // A null container is accepted and means the default one, where the card is looked up below.
    // The assignments after persistChanges are never saved, so the stored card still holds the
    // Navy address. Both refused dates leave the earlier list as it was, which is why it still
    // reads "1 Launch".
    const Lines lines = runScript(R"JS(
        const c = new Contact()
        c.givenName = "Grace"
        c.emailAddresses = [{label: "Navy", value: "grace@example.org"}]
        c.dates = [{label: "Launch", value: new Date(2026, 0, 5)}]
        Contact.add(c, null)
        await Contact.persistChanges()
        log(c.identifier)
        try { c.dates = [{value: "2026-01-05"}] } catch (e) { log(e.message) }
        try { c.dates = [{value: new Date(), identifier: 4}] } catch (e) { log(e.message) }
        log(c.dates.length + " " + c.dates[0].label)
        c.emailAddresses = [{value: 5}]
        log(c.emailAddresses.length)
        try { c.emailAddresses = null } catch (e) { log(e.message) }
    )JS");
    // Seven lines are the identifier, five results and the end. The count is asserted first
    // because lines[0] is used below, and the identifier is split off because its value differs
    // from run to run.
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
              (Lines{"log:The date is not valid. Make sure that you're passing a date object.",
                     "log:The identifier is not valid. Identifier must be a string.", "log:1 Launch", "log:1",
                     "log:Expected value of type [any] but got value of type null.", "end:nil"}));
    auto store = sharedContactStore();
    // Dropping four characters removes the "log:" in front of the identifier.
    const std::string vcard = store->storedVCard(store->defaultContainerIdentifier(), lines[0].substr(4));
    // The address and its label belong together only through the shared group name, so both must
    // carry item1.
    EXPECT_NE(vcard.find("item1.EMAIL"), std::string::npos) << vcard;
    EXPECT_NE(vcard.find("item1.X-ABLabel:Navy"), std::string::npos) << vcard;
    EXPECT_NE(vcard.find("X-ABDATE"), std::string::npos) << vcard;
}

// Texts that become vCard parameters (a social profile's service, user name and user
// identifier; a group member's name) stay inside them, whatever characters they hold:
// nothing of them reaches the card as an attribute of its own.
TEST_F(PimContacts, ParameterTextsStayInsideTheirParameters) {
    // The text is what the script assigns and readBack what it must get after a save and a fetch.
    // They differ only in line breaks: CR LF and a lone CR both come back as one LF. A text that
    // already holds "^n" must come back unchanged, so the caret has to be encoded too, or it would
    // be read back as a line break.
    struct Case {
        const char* name;
        std::string text, readBack;
    } const cases[] = {
        {"CR LF then an attribute", "twitter\r\nEMAIL;TYPE=WORK:injected@evil.example\r\nX-A",
         "twitter\nEMAIL;TYPE=WORK:injected@evil.example\nX-A"},
        {"LF then an attribute", "user\nNOTE:injected note\nX-B", "user\nNOTE:injected note\nX-B"},
        {"a lone CR", "id\rNOTE:cr note", "id\nNOTE:cr note"},
        {"double quotes", "say \"hi\"", "say \"hi\""},
        {"carets, also as they encode", "a^b ^n ^^ ^' ^", "a^b ^n ^^ ^' ^"},
        {"separators", "a,b;c:d\\e=f", "a,b;c:d\\e=f"},
        {"tab and control", "t\tu\x01v", "t\tu\x01v"},
    };
    // Writes a text as a JSON string, which is also a valid script literal. The same function
    // builds the expected output, so its escapes agree with those of JSON.stringify.
    auto json = [](const std::string& text) { return nlohmann::json(text).dump(); };
    std::string script = "const cont = await ContactsContainer.default()\nconst texts = [";
    // The comma after the last text is harmless, as a trailing comma in an array literal adds no
    // element.
    for (const auto& c : cases) script += json(c.text) + ",";
    // Each text goes into three parameters of one profile, while the address list and the note
    // stay unset: anything that shows up there has escaped from a parameter. The member's given
    // name carries line breaks as well, because adding it to the group puts its name into the
    // group's card. The last log hands over the identifiers in the order the cards are checked
    // below.
    script += R"JS(]
        const ids = []
        for (const t of texts) {
            const c = new Contact(); c.givenName = "Victim"
            c.socialProfiles = [{label: "x", service: t, username: t, url: "http://x", userIdentifier: t}]
            Contact.add(c, cont.identifier); ids.push(c.identifier)
        }
        const member = new Contact(); member.givenName = "Eve\r\nEMAIL:member@evil.example\r\nX-C"
        Contact.add(member, cont.identifier)
        const group = new ContactsGroup(); group.name = "Injected"; ContactsGroup.add(group, cont.identifier)
        group.addMember(member)
        await Contact.persistChanges()
        const all = await Contact.all([cont])
        for (const id of ids) {
            const x = all.find(c => c.identifier == id)
            const p = x.socialProfiles
            log(JSON.stringify([x.emailAddresses.length, x.note, p.length, p[0] && [p[0].service, p[0].username, p[0].userIdentifier]]))
        }
        log((await Contact.inGroups([group])).map(c => c.identifier == member.identifier).join())
        log(ids.concat(member.identifier, group.identifier).join(" "))
    )JS";
    const Lines lines = runScript(script);
    // One line for each case, then the membership result, the identifiers and the end: 7 + 3 = 10.
    ASSERT_EQ(lines.size(), std::size(cases) + 3) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string t = json(cases[i].readBack);
        // No email addresses, an empty note, one profile, and the same text in all three of its
        // fields.
        EXPECT_EQ(lines[i], "log:[0,\"\",1,[" + t + "," + t + "," + t + "]]") << cases[i].name;
    }
    EXPECT_EQ(lines[std::size(cases)], "log:true");

    // What other programs read: every attribute the cards hold is one we wrote, and the
    // line breaks and double quotes are in the caret form address books read.
    auto store = sharedContactStore();
    const std::string container = store->defaultContainerIdentifier();
    auto storedCard = [&](const std::string& id) {
        // Undoes the folding by cutting out each CR LF and space, three characters, until none is
        // left. Without this, a searched text could be split over two lines and missed.
        std::string card = store->storedVCard(container, id);
        for (size_t at; (at = card.find("\r\n ")) != std::string::npos;) card.erase(at, 3);  // long lines are folded
        return card;
    };
    const std::string idList = lines[std::size(cases) + 1].substr(4);
    // Extraction splits at white space, which matches the script joining the identifiers with
    // spaces. The result is the seven case cards in order, then the member and the group.
    std::istringstream ids(idList);
    std::vector<std::string> cards;
    for (std::string id; ids >> id;) cards.push_back(storedCard(id));
    for (const auto& card : cards) {
        EXPECT_NE(card.find("BEGIN:VCARD"), std::string::npos);
        // The leading line feed ties each search to the start of a line. The same words are
        // expected inside a quoted parameter, where they do no harm.
        for (const char* injected : {"\nEMAIL:", "\nEMAIL;TYPE=WORK:", "\nNOTE", "\nX-A", "\nX-B", "\nX-C"})
            EXPECT_EQ(card.find(injected), std::string::npos) << card;
    }
    // The first card holds the CR LF case: each CR LF became a single ^n, and the quotes keep its
    // semicolon and colon from ending the parameter. Index 3 below is the case with double quotes,
    // each stored as ^'.
    EXPECT_NE(cards.front().find("TYPE=\"twitter^nEMAIL;TYPE=WORK:injected@evil.example^nX-A\""), std::string::npos) << cards.front();
    EXPECT_NE(cards[3].find("X-USER=\"say ^'hi^'\""), std::string::npos) << cards[3];

    // Removes the contacts and the group this test stored. After the split, ids is an array, so
    // includes compares whole identifiers and not parts of them. A lone end line means that no
    // step raised an error.
    EXPECT_EQ(runScript("const ids = " + nlohmann::json(idList).dump() + R"JS(.split(" ")
        const cont = await ContactsContainer.default()
        for (const c of await Contact.all([cont])) if (ids.includes(c.identifier)) Contact.delete(c)
        for (const g of await ContactsGroup.all([cont])) if (ids.includes(g.identifier)) ContactsGroup.delete(g)
        await Contact.persistChanges()
    )JS"),
              (Lines{"end:nil"}));
}

// A birthday that names no day (an invalid Date, or one past the years a calendar holds)
// is refused as a date in `dates` is, and the birthday stays. It was taken: the contact
// read no birthday, and the address book stored another day.
TEST_F(PimContacts, BirthdaysThatNameNoDayAreRefused) {
    // The four values are an invalid date, the latest and the earliest instants a script Date can
    // hold, and the first instant of a five-digit year in UTC. The birthday is read after each
    // attempt, so a refusal that had already changed it would show.
    const Lines lines = runScript(R"JS(
        const c = new Contact()
        c.birthday = new Date(1985, 11, 10)
        for (const value of [new Date(NaN), new Date(8.64e15), new Date(-8.64e15), new Date(Date.UTC(10000, 0, 1))]) {
            try { c.birthday = value; log("taken") } catch (e) { log(e.message) }
            log(c.birthday.toISOString())
        }
    )JS");
    const std::string refused = "log:The date is not valid. Make sure that you're passing a date object.";
    const std::string kept = "log:1985-12-10T05:00:00.000Z";
    // Four pairs, one for each value: the refusal, then the old birthday. An accepted value would
    // log "taken" in place of the refusal.
    EXPECT_EQ(lines, (Lines{refused, kept, refused, kept, refused, kept, refused, kept, "end:nil"}));
}

// A vCard another address book wrote: names in any case, labels as TYPE parameters or
// as item groups (the group's last X-ABLabel), values without our identifiers, and a
// contact list, which is a group and not a contact.
TEST_F(PimContacts, ReadsWhatOtherAddressBooksWrote) {
    auto store = sharedContactStore();
    store->checkAvailable();
    const std::string container = store->defaultContainerIdentifier();
    GRef<EClient> client = otherProgramsClient(container);
    ASSERT_TRUE(client);
    // The macro is needed because a failed ASSERT inside addCards returns only from addCards. The
    // first card has two labels in group item1, of which the last one, Navy, counts. The second is
    // a list with one member address that must not end up among Grace's own.
    ASSERT_NO_FATAL_FAILURE(addCards(client.get(), {
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:foreign-grace\r\nn:Hopper;Grace;Brewster;Rear Admiral;\r\n"
             "nickname:Amazing Grace\r\norg:US Navy;Computing\r\nTITLE:Programmer\r\nnote:Found the bug\r\n"
             "item1.EMAIL;type=INTERNET:grace@navy.example\r\nitem1.X-ABLabel:Old\r\nitem1.X-ABLabel:Navy\r\n"
             "email;TYPE=home:grace@home.example\r\ntel;type=cell:+1 555 0100\r\n"
             "ADR;TYPE=WORK:;;1 Main St;Arlington;VA;22201;USA\r\nURL:https://example.org/grace\r\n"
             "X-SOCIALPROFILE;TYPE=twitter;X-USER=grace:https://x.example/grace\r\nX-ABDATE;TYPE=OTHER:1952-05-03\r\n"
             "BDAY:1906-12-09\r\nEND:VCARD\r\n",
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:foreign-list\r\nFN:Admirals\r\nX-EVOLUTION-LIST:true\r\n"
             "EMAIL;X-EVOLUTION-DEST-CONTACT-UID=foreign-grace:grace@navy.example\r\nEND:VCARD\r\n"}));

    // Fetches the whole container anew at each call, so that two calls can be compared. When the
    // card is not there it returns an empty record, and the identifier check that follows stops
    // the test before any list is indexed.
    auto read = [&] {
        for (auto& r : store->contacts(container))
            if (r.identifier == "foreign-grace") return r;
        return ContactRecord{};
    };
    const ContactRecord r = read();
    ASSERT_EQ(r.identifier, "foreign-grace");
    // N:Hopper;Grace;Brewster;Rear Admiral holds family, given, middle and prefix in that order;
    // the list here puts the prefix first. ORG splits into organization and department.
    EXPECT_EQ(Lines({r.namePrefix, r.givenName, r.middleName, r.familyName, r.nickname, r.organizationName, r.departmentName,
                     r.jobTitle, r.note}),
              (Lines{"Rear Admiral", "Grace", "Brewster", "Hopper", "Amazing Grace", "US Navy", "Computing", "Programmer",
                     "Found the bug"}));
    ASSERT_TRUE(r.birthday);
    // The record counts months from one, so December is 12 here, while the scripts in these tests
    // pass 11 to Date.
    EXPECT_EQ(Lines({std::to_string(r.birthday->year), std::to_string(r.birthday->month), std::to_string(r.birthday->day)}),
              (Lines{"1906", "12", "9"}));
    ASSERT_EQ(r.emailAddresses.size(), 2u);  // the list's member address is not Grace's
    // The label comes from the item group when there is one, so type=INTERNET does not become a
    // label. Without a group, TYPE=home turns into the built-in home label. A "-" stands for no
    // label at all.
    EXPECT_EQ(Lines({r.emailAddresses[0].label.value_or("-"), r.emailAddresses[0].value, r.emailAddresses[1].label.value_or("-"),
                     r.emailAddresses[1].value}),
              (Lines{"Navy", "grace@navy.example", "_$!<Home>!$_", "grace@home.example"}));
    ASSERT_EQ(r.phoneNumbers.size(), 1u);
    // The type is written "cell" in lower case and still maps to the built-in mobile label.
    EXPECT_EQ(r.phoneNumbers[0].label.value_or("-"), "_$!<Mobile>!$_");
    ASSERT_EQ(r.postalAddresses.size(), 1u);
    const auto& a = r.postalAddresses[0];
    EXPECT_EQ(Lines({a.label.value_or("-"), a.street, a.city, a.state, a.postalCode, a.country}),
              (Lines{"_$!<Work>!$_", "1 Main St", "Arlington", "VA", "22201", "USA"}));
    ASSERT_EQ(r.urlAddresses.size(), 1u);
    // The URL line has neither a type nor a group, so its label must be absent rather than an
    // empty text.
    EXPECT_EQ(r.urlAddresses[0].label.value_or("-"), "-");
    ASSERT_EQ(r.socialProfiles.size(), 1u);
    // For a profile, TYPE names the service, X-USER the user name, and the value of the line is
    // the address.
    EXPECT_EQ(Lines({r.socialProfiles[0].service.value_or("-"), r.socialProfiles[0].username.value_or("-"),
                     r.socialProfiles[0].url.value_or("-")}),
              (Lines{"twitter", "grace", "https://x.example/grace"}));
    ASSERT_EQ(r.dates.size(), 1u);
    EXPECT_EQ(Lines({r.dates[0].label.value_or("-"), std::to_string(r.dates[0].value.year), std::to_string(r.dates[0].value.day)}),
              (Lines{"_$!<Other>!$_", "1952", "3"}));

    // Values without an identifier of ours get one that is the same at every fetch.
    const ContactRecord again = read();
    // The card has no X-VELMORA-ID, so these identifiers are made up at reading. Two addresses of
    // one contact must differ, and a second fetch must give the same ones, or a value could not be
    // recognized between fetches.
    EXPECT_EQ(r.emailAddresses[0].identifier.size(), 16u);
    EXPECT_NE(r.emailAddresses[0].identifier, r.emailAddresses[1].identifier);
    EXPECT_EQ(Lines({r.emailAddresses[0].identifier, r.emailAddresses[1].identifier, r.phoneNumbers[0].identifier}),
              Lines({again.emailAddresses[0].identifier, again.emailAddresses[1].identifier, again.phoneNumbers[0].identifier}));

    // The list must be missing from the contacts and present among the groups, under the name its
    // FN line gives. Checking one side alone would miss a card that is reported as both, or as
    // neither.
    for (const auto& c : store->contacts(container)) EXPECT_NE(c.identifier, "foreign-list");
    bool listIsAGroup = false;
    for (const auto& g : store->groups(container)) listIsAGroup |= g.identifier == "foreign-list" && g.name == "Admirals";
    EXPECT_TRUE(listIsAGroup);
}

// Labelled values another program wrote and no contact field holds (related names,
// chat addresses) keep their item groups and labels through saves: the labels a save
// writes took the groups item1, item2… whoever had them, and the next save dropped the
// other program's labels together with its own.
TEST_F(PimContacts, OtherProgramsLabelledValuesKeepTheirLabelsThroughSaves) {
    auto store = sharedContactStore();
    store->checkAvailable();
    const std::string container = store->defaultContainerIdentifier();
    GRef<EClient> client = otherProgramsClient(container);
    ASSERT_TRUE(client);
    // The groups item1 and item2 hold attributes that the contact's fields do not show; item3
    // holds an address whose label the contact does read. A save must therefore find a group name
    // that none of them uses for any new label.
    ASSERT_NO_FATAL_FAILURE(addCards(client.get(), {
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:grace-related\r\nN:Hopper;Grace;;;\r\n"
             "item1.X-ABRELATEDNAMES:Vincent\r\nitem1.X-ABLabel:_$!<Spouse>!$_\r\n"
             "item2.IMPP:xmpp:grace@chat.example\r\nitem2.X-ABLabel:Chat\r\n"
             "item3.EMAIL;TYPE=INTERNET:grace@navy.example\r\nitem3.X-ABLabel:Navy\r\nEND:VCARD\r\n"}));

    // Two saves are needed. The first adds a labelled phone number, which calls for a new item
    // group; the second changes only the job title, and must not take another program's labels
    // away while it writes our own again. Each save starts from a fresh fetch, so it works on what
    // the last one stored.
    EXPECT_EQ(runScript(R"JS(
        const box = await ContactsContainer.default()
        const fetch = async () => (await Contact.all([box])).find(c => c.identifier == "grace-related")
        const grace = await fetch()
        grace.phoneNumbers = [{label: "Ship", value: "+1 555 0199"}]
        Contact.update(grace)
        await Contact.persistChanges()
        const again = await fetch()
        again.jobTitle = "Admiral"
        Contact.update(again)
        await Contact.persistChanges()
        const last = await fetch()
        log(last.emailAddresses.map(e => e.label + " " + e.value).join() + " | " + last.phoneNumbers.map(p => p.label + " " + p.value).join())
    )JS"),
              (Lines{"log:Navy grace@navy.example | Ship +1 555 0199", "end:nil"}));

    // Each group of the stored card: its attributes, sorted.
    const std::string card = store->storedVCard(container, "grace-related");
    // Maps a group name to the attributes that share it. The names serve only to pair things up
    // and are dropped below, so the test does not depend on how a save numbers its groups.
    std::map<std::string, std::vector<std::string>> groups;
    // Unfolds the card first, taking a line break with or without CR and a following space or tab.
    // getline then splits at LF, so the CR left at the end of each line is removed in the loop.
    std::istringstream lines(std::regex_replace(card, std::regex("\r?\n[ \t]"), ""));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch match;
        if (std::regex_match(line, match, std::regex("([A-Za-z0-9-]+)\\.([^:;]+)[^:]*:(.*)")))
            groups[match[1]].push_back(match[2].str() + ":" + match[3].str());
    }
    std::vector<std::string> described;
    for (auto& [group, attributes] : groups) {
        // Sorting within each group, and the groups themselves afterwards, makes the comparison
        // independent of the order in which the card lists its attributes.
        std::sort(attributes.begin(), attributes.end());
        std::string text;
        for (const auto& a : attributes) text += (text.empty() ? "" : " ") + a;
        described.push_back(text);
    }
    std::sort(described.begin(), described.end());
    // Four groups: the three the other program wrote, each with exactly its own label, and one
    // more for the new phone number.
    EXPECT_EQ(described, (Lines{"EMAIL:grace@navy.example X-ABLabel:Navy", "IMPP:xmpp:grace@chat.example X-ABLabel:Chat",
                                "TEL:+1 555 0199 X-ABLabel:Ship", "X-ABLabel:_$!<Spouse>!$_ X-ABRELATEDNAMES:Vincent"}))
        << card;
}

// The first run queues a contact and ends without saving it. The second run saves before it queues
// anything itself, so a change left over from the first would be written there and "Ghost" would
// be found.
TEST_F(PimContacts, QueuedChangesDoNotOutliveTheirRun) {
    const Lines first = runScript("const c = new Contact(); c.givenName = 'Ghost'; Contact.add(c); log(c.identifier)");
    ASSERT_EQ(first.size(), 2u);
    // The tail of the script checks the error texts for a wrong argument type and for an unknown
    // container, which are different errors.
    const Lines second = runScript(R"JS(
        await Contact.persistChanges()
        log((await Contact.all([await ContactsContainer.default()])).some(x => x.givenName == "Ghost"))
        try { await ContactsContainer.withIdentifier(42) } catch (e) { log(e.message) }
        try { await ContactsContainer.withIdentifier("no-such-book") } catch (e) { log(e.message) }
        try { await Contact.all(42) } catch (e) { log(e.message) }
    )JS");
    EXPECT_EQ(second, (Lines{"log:false", "log:Expected value of type string but got value of type number.",
                             "log:The contacts container could not be found.",
                             "log:Expected value of type [ContactsContainer] but got value of type number.", "end:nil"}));
}

// Answers settle in the order the contacts worker took the calls: a container asked for
// while a save runs arrives after the save, whether it is found or not.
TEST_F(PimContacts, AContainerAskedForDuringASaveArrivesAfterIt) {
    // None of the three calls is awaited before the next is made, so all are pending together and
    // the order of the pushes is the order in which they settle. A failed lookup is mixed in on
    // purpose: a rejection must not overtake an earlier call, nor be overtaken by a later one. The
    // second round repeats this without a save, with the failure in the middle.
    const Lines lines = runScript(R"JS(
        const box = await ContactsContainer.default()
        const c = new Contact(); c.givenName = "Order"; Contact.add(c)
        const order = []
        const saved = Contact.persistChanges().then(() => order.push("saved"))
        const found = ContactsContainer.withIdentifier(box.identifier).then(b => order.push("found " + (b.identifier == box.identifier)))
        const missing = ContactsContainer.withIdentifier("no-such-book").catch(e => order.push(e.message))
        await Promise.all([saved, found, missing])
        const again = []
        await Promise.all([ContactsContainer.withIdentifier(box.identifier).then(() => again.push("first")),
                           ContactsContainer.withIdentifier("no-such-book").catch(() => again.push("second")),
                           ContactsContainer.withIdentifier(box.identifier).then(() => again.push("third"))])
        log(order.join(" | ") + " / " + again.join(" "))
        Contact.delete(c)
        await Contact.persistChanges()
    )JS");
    // The text before the slash is the round with the save, the text after it the round of lookups
    // alone.
    EXPECT_EQ(lines, (Lines{"log:saved | found true | The contacts container could not be found. / first second third", "end:nil"}));
}

// Both calls get the number 42, which is a wrong argument, yet the error speaks of access: the
// access check comes first. The script does not await the calls, so its catch can only see an
// error thrown by the call itself. Queuing a contact asks for no access and goes through.
TEST_F(PimContacts, RefusedAccessThrowsTheContactsTextBeforeReadingArguments) {
    AccessGate::setCurrent(std::make_shared<FixedGate>(AuthorizationStatus::denied, false));
    EXPECT_EQ(runScript("try { Contact.all(42) } catch (e) { log(e.message) }\n"
                        "try { ContactsContainer.withIdentifier(42) } catch (e) { log(e.message) }\n"
                        "const c = new Contact(); Contact.add(c); log('queued')"),
              (Lines{"log:Access to contacts is not granted. Grant access from the system Settings.",
                     "log:Access to contacts is not granted. Grant access from the system Settings.", "log:queued", "end:nil"}));
}

namespace {
// A run context that refuses contact notes, as widgets do.
class NotesRefusingHooks : public RecordingHooks {
public:
    // The text given here is what the script sees as the error message when it touches the note.
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::disallowed("No notes here."); }
};
}  // namespace

TEST_F(PimContacts, NotesFollowTheRunContext) {
    // A ScriptRun of its own is used because the hooks have to be placed on the request before the
    // script starts.
    ScriptRun run;
    run.request.hooks = std::make_shared<NotesRefusingHooks>();
    ASSERT_TRUE(run.run(R"JS(
        const c = new Contact()
        try { log(c.note) } catch (e) { log(e.message) }
        try { c.note = "secret" } catch (e) { log(e.message) }
        log(c.isNoteAvailable)
    )JS"));
    // Reading and writing the note both throw. isNoteAvailable still answers true, so it does not
    // reflect the refusal of the run context.
    EXPECT_EQ(run.delegate.events, (Lines{"log:No notes here.", "log:No notes here.", "log:true", "end:nil"}));
}

// A fetch large enough to read its cards in parts: every contact once, in the order
// the service answers, each with its own values, and the contact lists among them left
// out wherever they fall.
TEST_F(PimContacts, ALargeFetchKeepsTheServicesOrderAndValues) {
    auto store = sharedContactStore();
    store->checkAvailable();
    const std::string container = store->defaultContainerIdentifier();
    GRef<EClient> client = otherProgramsClient(container);
    ASSERT_TRUE(client);
    GErrorHolder error;

    // Prepending to a singly linked list takes constant time, while appending walks the whole
    // list. The reversal after the loop puts the cards back in order from 0 to 699.
    GSList* added = nullptr;
    for (int i = 0; i < 700; ++i) {
        const std::string n = std::to_string(i);
        std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:many-" + n + "\r\n";
        // Numbers 5, 102, 199 and so on to 684 become contact lists, 8 of the 700, spread so that
        // they fall into different parts of the fetch. Numbers 7, 48, 89 and so on to 663, 17
        // cards in all, carry a CHARSET parameter on the name, which the head reader leaves to the
        // full reader. The two series do not meet.
        if (i % 97 == 5) card += "FN:List " + n + "\r\nX-EVOLUTION-LIST:TRUE\r\nEMAIL;X-EVOLUTION-DEST-CONTACT-UID=many-1:m1@example.org\r\n";
        else card += std::string(i % 41 == 7 ? "N;CHARSET=UTF-8" : "N") + ":Family " + n + ";Given " + n +
                     ";;;\r\nEMAIL;TYPE=WORK:m" + n + "@example.org\r\nTEL;TYPE=CELL:+1 555 " + n + "\r\n";
        added = g_slist_prepend(added, e_contact_new_from_vcard((card + "END:VCARD\r\n").c_str()));
    }
    added = g_slist_reverse(added);
    const bool stored = e_book_client_add_contacts_sync(E_BOOK_CLIENT(client.get()), added, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr,
                                                        error.out());
    // The list and its contacts are released before the ASSERT below, which would leave the test
    // at once on a failure.
    g_slist_free_full(added, g_object_unref);
    ASSERT_TRUE(stored) << error.get()->message;

    // What the service answers, read card by card here: identifier, names, address, phone.
    Lines expected;
    GSList* found = nullptr;
    ASSERT_TRUE(e_book_client_get_contacts_sync(E_BOOK_CLIENT(client.get()), "", &found, nullptr, error.out())) << error.get()->message;
    for (GSList* l = found; l; l = l->next) {
        auto* contact = E_CONTACT(l->data);
        // The service answers lists along with contacts; they are dropped here, as the store must
        // drop them.
        if (e_contact_get(contact, E_CONTACT_IS_LIST)) continue;
        // The name and the two lists are copies that the caller owns and frees at the end of the
        // loop body. The identifier read with e_contact_get_const belongs to the contact and is
        // not freed.
        auto* name = static_cast<EContactName*>(e_contact_get(contact, E_CONTACT_NAME));
        GList* emails = static_cast<GList*>(e_contact_get(contact, E_CONTACT_EMAIL));
        GList* phones = static_cast<GList*>(e_contact_get(contact, E_CONTACT_TEL));
        // A missing address or phone number becomes "-", the same mark the store's lines and the
        // script's lines use below, so that all three can be compared as plain text.
        auto first = [](GList* l) { return std::string(l && l->data ? static_cast<const char*>(l->data) : "-"); };
        expected.push_back(std::string(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID))) + "|" +
                           (name && name->given ? name->given : "") + "|" + (name && name->family ? name->family : "") + "|" +
                           first(emails) + "|" + first(phones));
        e_contact_name_free(name);
        g_list_free_full(emails, g_free);
        g_list_free_full(phones, g_free);
    }
    g_slist_free_full(found, g_object_unref);
    // 700 cards less 8 lists leaves 692. The lower bound keeps an almost empty answer from
    // passing, and leaves room for other contacts in the book.
    ASSERT_GE(expected.size(), 690u);

    Lines fetched;
    for (const auto& r : store->contacts(container))
        fetched.push_back(r.identifier + "|" + r.givenName + "|" + r.familyName + "|" +
                          (r.emailAddresses.empty() ? "-" : r.emailAddresses[0].value) + "|" +
                          (r.phoneNumbers.empty() ? "-" : r.phoneNumbers[0].value));
    // The vectors are compared in order, so a contact that is missing, doubled, out of place or
    // holding its neighbour's values fails here.
    EXPECT_EQ(fetched, expected);

    // A script reads the names first and the rest later; cards with parameters the head
    // reader leaves to the full reader sit among the others.
    Lines seen = runScript(R"JS(
        for (const c of await Contact.all([await ContactsContainer.default()])) {
            const first = list => list.length ? list[0].value : "-"
            log([c.identifier, c.givenName, c.familyName, first(c.emailAddresses), first(c.phoneNumbers)].join("|"))
        }
    )JS");
    // Asserted because back() and pop_back() need at least one line. The end line is checked and
    // removed, and then "log:" is cut from the rest to leave the bare text.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "end:nil");
    seen.pop_back();
    for (auto& line : seen) line = line.substr(std::string("log:").size());
    EXPECT_EQ(seen, expected);
}

namespace {
// A card with every field a contact has, in the ways other address books write them.
std::string everyFieldCard(const std::string& uid) {
    // The two email addresses cover both kinds of identifier: the first has none of ours and takes
    // its label from item1, the second brings X-VELMORA-ID=home-mail. The note has an escaped
    // comma that must be read as a plain one. There is no photo, so the image reads as null.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid +
           "\r\nN:Hopper;Grace;Brewster;Rear Admiral;\r\nNICKNAME:Amazing Grace\r\nORG:US Navy;Computing\r\n"
           "TITLE:Programmer\r\nNOTE:Found the bug\\, and kept it\r\nitem1.EMAIL;TYPE=INTERNET:grace@navy.example\r\n"
           "item1.X-ABLabel:Navy\r\nEMAIL;TYPE=HOME;X-VELMORA-ID=home-mail:grace@home.example\r\nTEL;TYPE=CELL:+1 555 0100\r\n"
           "ADR;TYPE=WORK:;;1 Main St;Arlington;VA;22201;USA\r\nURL:https://example.org/grace\r\n"
           "X-SOCIALPROFILE;TYPE=twitter;X-USER=grace:https://x.example/grace\r\nX-ABDATE;TYPE=OTHER:1952-05-03\r\n"
           "BDAY:1906-12-09\r\nEND:VCARD\r\n";
}

// Every property of a contact, as a script reads it.
constexpr const char* kReadEveryField = R"JS(
    const readAll = c => JSON.stringify([c.identifier, c.namePrefix, c.givenName, c.middleName, c.familyName, c.nickname,
        c.organizationName, c.departmentName, c.jobTitle, c.note, c.birthday && c.birthday.toISOString(),
        c.image && [c.image.size.width, c.image.size.height], c.emailAddresses, c.phoneNumbers, c.postalAddresses,
        c.socialProfiles, c.urlAddresses, c.dates.map(d => [d.identifier, d.label, d.value.toISOString()])])
)JS";
}  // namespace

// A fetched contact reads its fields when a script first asks for them, and then reads
// them as they were at the fetch, whatever the address book did since.
TEST_F(PimContacts, AFetchedContactReadsAsFetchedAfterTheStoreChangedIt) {
    auto store = sharedContactStore();
    store->checkAvailable();
    GRef<EClient> client = otherProgramsClient(store->defaultContainerIdentifier());
    ASSERT_TRUE(client);
    // The uid is fixed, because the script below finds the card by it.
    addCards(client.get(), {everyFieldCard("lazy-grace")});

    // Each fetch yields separate contact objects. The first is kept unread while a second is read
    // at once for comparison, a third overwrites the fields and is saved, and a fourth deletes the
    // card. Only then is the first one read. The JSON includes the identifiers of the values, so
    // those made up at reading have to agree between the two fetches as well.
    const Lines lines = runScript(std::string(kReadEveryField) + R"JS(
        const box = await ContactsContainer.default()
        const fetch = async () => (await Contact.all([box])).find(c => c.identifier == "lazy-grace")
        const untouched = await fetch()
        const readAtOnce = readAll(await fetch())
        log(readAtOnce)
        const changed = await fetch()
        changed.givenName = "Changed"; changed.note = "Changed"; changed.birthday = new Date(2000, 0, 1)
        changed.emailAddresses = [{label: "_$!<Work>!$_", value: "changed@example.org"}]
        changed.phoneNumbers = []; changed.postalAddresses = []; changed.socialProfiles = []; changed.urlAddresses = []
        changed.dates = []; changed.image = null
        Contact.update(changed)
        await Contact.persistChanges()
        const another = await fetch()
        Contact.delete(another)
        await Contact.persistChanges()
        log(readAll(untouched) == readAtOnce)
        log(await fetch())
    )JS");
    // The four lines are the full reading, the comparison, the lookup after the deletion and the
    // end.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    // The lookup gives undefined, which proves the card was gone when the untouched contact was
    // read. The dates expected below are local midnights: 05:00 UTC in December and 04:00 UTC in
    // May, so they depend on the time zone of the run.
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), (Lines{"log:true", "log:undefined", "end:nil"}));
    // What was read at once is the card's own values.
    for (const char* part :
         {"\"lazy-grace\",\"Rear Admiral\",\"Grace\",\"Brewster\",\"Hopper\",\"Amazing Grace\",\"US Navy\",\"Computing\",\"Programmer\","
          "\"Found the bug, and kept it\",\"1906-12-09T05:00:00.000Z\",null",
          "\"label\":\"Navy\"", "grace@navy.example", "\"identifier\":\"home-mail\"", "grace@home.example", "+1 555 0100",
          "\"street\":\"1 Main St\"", "https://x.example/grace", "https://example.org/grace", "\"1952-05-03T04:00:00.000Z\""})
        EXPECT_NE(lines[0].find(part), std::string::npos) << part << " in " << lines[0];
}

// Saving a fetched contact whose fields the script never read writes the same card as
// saving one read whole.
TEST_F(PimContacts, AContactSavedWithoutReadingItsFieldsKeepsThem) {
    auto store = sharedContactStore();
    store->checkAvailable();
    const std::string container = store->defaultContainerIdentifier();
    GRef<EClient> client = otherProgramsClient(container);
    ASSERT_TRUE(client);
    // The two cards differ only in their uid, so any other difference after saving comes from the
    // way they were saved.
    addCards(client.get(), {everyFieldCard("saved-by-script"), everyFieldCard("saved-whole")});

    // The script looks at nothing but the identifier before it queues the update. If unread fields
    // were taken for empty ones, this save would wipe them from the card.
    EXPECT_EQ(runScript(R"JS(
        const found = (await Contact.all([await ContactsContainer.default()])).find(c => c.identifier == "saved-by-script")
        Contact.update(found)
        await Contact.persistChanges()
    )JS"),
              (Lines{"end:nil"}));
    // The other card is saved without a script: its complete record from the store goes straight
    // into an update.
    for (auto& record : store->contacts(container))
        if (record.identifier == "saved-whole")
            store->execute({ContactChange::Kind::updateContact, std::make_shared<ContactItem>(record), nullptr, std::nullopt});

    // The cards but their uid and revision.
    auto stored = [&](const std::string& uid) {
        // Copies the card line by line, each with its CR LF, and skips the uid, which differs by
        // design, and the revision, which may change with each save. A last line without a line
        // break is still taken, as its end is then the end of the text.
        std::string card = store->storedVCard(container, uid), kept;
        size_t start = 0;
        while (start < card.size()) {
            size_t end = card.find("\r\n", start);
            end = end == std::string::npos ? card.size() : end + 2;
            const std::string line = card.substr(start, end - start);
            if (line.rfind("UID:", 0) != 0 && line.rfind("REV:", 0) != 0) kept += line;
            start = end;
        }
        return kept;
    };
    const std::string byScript = stored("saved-by-script");
    // The comparison covers the order of the attributes too. The two checks after it make sure
    // that the cards are not alike merely because both lost their values.
    EXPECT_EQ(byScript, stored("saved-whole"));
    EXPECT_NE(byScript.find("grace@navy.example"), std::string::npos) << byScript;
    EXPECT_NE(byScript.find("BDAY:1906-12-09"), std::string::npos) << byScript;
}

// The local address book keeps a photo it is given as a file and links the card to it:
// the photo reads back through that link, survives a save that does not touch it, and
// goes when the script clears it. A link that cannot be read is kept as it is.
TEST_F(PimContacts, APhotoTheAddressBookKeepsAsAFileReadsBackAndSurvivesASave) {
    auto store = sharedContactStore();
    store->checkAvailable();
    GRef<EClient> client = otherProgramsClient(store->defaultContainerIdentifier());
    ASSERT_TRUE(client);
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8AAQQxwFgBB0gX7h/C5SAAAAABJRU5ErkJggg==";
    // Builds a small card around a photo line, which is passed without its line break.
    auto card = [&](const std::string& uid, const std::string& photo) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:Lovelace;Ada;;;\r\n" + photo + "\r\nEND:VCARD\r\n";
    };
    // Two cards hold the same picture inline, one to be kept and one to be cleared. The third only
    // links to a picture, with VALUE=uri.
    addCards(client.get(), {card("photo-kept", "PHOTO;ENCODING=b;TYPE=PNG:" + png), card("photo-cleared", "PHOTO;ENCODING=b;TYPE=PNG:" + png),
                            card("photo-remote", "PHOTO;VALUE=uri:https://photos.example/ada.png")});
    // Makes sure of the ground the test stands on: the book has replaced the inline picture with a
    // file link. Otherwise the reads below would not go through a link at all.
    EXPECT_NE(store->storedVCard(store->defaultContainerIdentifier(), "photo-kept").find("file://"), std::string::npos)
        << "the address book links to the photo rather than holding it";

    // size() writes "none" for a contact without an image. The first two updates save contacts
    // whose image the script never touched on that object; the third assigns null before saving.
    // Afterwards the kept photo still measures 3x2, while the other two read "none".
    EXPECT_EQ(runScript(R"JS(
        const box = await ContactsContainer.default()
        const fetch = async id => (await Contact.all([box])).find(c => c.identifier == id)
        const size = c => c.image ? c.image.size.width + "x" + c.image.size.height : "none"
        log(size(await fetch("photo-kept")) + " " + size(await fetch("photo-remote")))
        Contact.update(await fetch("photo-kept"))
        Contact.update(await fetch("photo-remote"))
        const cleared = await fetch("photo-cleared")
        cleared.image = null
        Contact.update(cleared)
        await Contact.persistChanges()
        log([await fetch("photo-kept"), await fetch("photo-cleared"), await fetch("photo-remote")].map(size).join(" "))
    )JS"),
              (Lines{"log:3x2 none", "log:3x2 none none", "end:nil"}));
    // In the script the cleared photo and the unreadable link look the same, so only the stored
    // cards tell them apart. An image that reads as null because its link was not loaded must not
    // delete the link; an assigned null must remove the PHOTO attribute.
    EXPECT_NE(store->storedVCard(store->defaultContainerIdentifier(), "photo-remote").find("https://photos.example/ada.png"), std::string::npos)
        << "a link that was not read is kept";
    EXPECT_EQ(store->storedVCard(store->defaultContainerIdentifier(), "photo-cleared").find("PHOTO"), std::string::npos);
}

namespace {
// The address books behind a store that will not give some keys, and names them in its
// error, as a store under privacy rules does. Each entry of `refusals` is one answer:
// a fetch asked for any key of the next entry fails naming that entry's keys.
class KeyRefusingStore final : public ContactStore {
public:
    // With `stubborn` set, the first entry is thrown at each fetch, whatever keys it asks for.
    // That allows a refusal that brings nothing new, or one with an empty list of keys.
    KeyRefusingStore(std::shared_ptr<ContactStore> inner, std::vector<std::vector<ContactKey>> refusals, bool stubborn = false)
        : inner_(std::move(inner)), refusals_(std::move(refusals)), stubborn_(stubborn) {}

    void checkAvailable() override { inner_->checkAvailable(); }
    std::vector<ContainerInfo> containers() override { return inner_->containers(); }
    std::string defaultContainerIdentifier() override { return inner_->defaultContainerIdentifier(); }
    // The refusal comes before the inner store is called, so a refused fetch reads nothing.
    // Groups, changes and stored cards pass through unchecked, as those calls carry no keys.
    std::vector<ContactRecord> contacts(const std::string& container, const std::optional<std::string>& namePrefix,
                                        ContactReading reading, ContactKeys keys) override {
        refuse(keys);
        return inner_->contacts(container, namePrefix, reading, keys);
    }
    std::vector<GroupRecord> groups(const std::string& container) override { return inner_->groups(container); }
    std::vector<ContactRecord> contactsInGroup(const GroupRecord& group, ContactKeys keys) override {
        refuse(keys);
        return inner_->contactsInGroup(group, keys);
    }
    void execute(const ContactChange& change) override { inner_->execute(change); }
    std::string storedVCard(const std::string& container, const std::string& identifier) override {
        return inner_->storedVCard(container, identifier);
    }

    // Returns a copy made under the lock, so the test can look at it while a fetch on another
    // thread might still add to the list.
    std::vector<ContactKeys> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    void refuse(ContactKeys keys) {
        std::lock_guard lock(mutex_);
        // Recorded before the decision, so that refused fetches appear in the list as well as
        // those let through.
        asked_.push_back(keys);
        // The first entry that shares a key with the request wins, and all its keys are named even
        // if only one was asked for. With the entries {note} and {imageData, dates}, a request for
        // everything is refused for the note, the next for the other two, and the third passes.
        for (const auto& refusal : refusals_) {
            bool refused = stubborn_;  // a stubborn store names keys it was not even asked for
            for (ContactKey key : refusal) refused = refused || keys.contains(key);
            if (refused) throw ContactKeysRefused("The store refused some keys.", refusal);
        }
    }

    std::shared_ptr<ContactStore> inner_;
    std::vector<std::vector<ContactKey>> refusals_;
    bool stubborn_;
    // Guards asked_, the one member that changes after construction.
    std::mutex mutex_;
    std::vector<ContactKeys> asked_;
};

// Installs a store for one test and puts the address books back after it.
struct InstalledStore {
    // Tying the store to a scope puts the usual one back even when an ASSERT leaves the test
    // early.
    explicit InstalledStore(std::shared_ptr<ContactStore> store) { setSharedContactStore(std::move(store)); }
    ~InstalledStore() { setSharedContactStore(nullptr); }
};

// Builds the expected request: the full set less the keys given.
ContactKeys allBut(std::initializer_list<ContactKey> keys) {
    ContactKeys left = ContactKeys::all();
    for (ContactKey key : keys) left.erase(key);
    return left;
}
}  // namespace

// A store that refuses the note: the fetch asks again without it, and the contacts come
// back without a note to read or write; a save of such a contact keeps the stored note.
TEST_F(PimContacts, AFetchLeavesOutTheKeysTheStoreRefusesAndSavesKeepThem) {
    // Taken before the other store is installed, so this pointer keeps leading to the real address
    // books, both for the refusing store to wrap and for looking at the saved card at the end.
    auto eds = sharedContactStore();
    eds->checkAvailable();
    // The contact and its group are written while nothing is refused yet, so the note really is in
    // the book.
    const Lines added = runScript(R"JS(
        const c = new Contact(); c.givenName = "Refused"; c.note = "kept note"; c.jobTitle = "Clerk"
        Contact.add(c); await Contact.persistChanges()
        const g = new ContactsGroup(); g.name = "Refusers"; ContactsGroup.add(g); g.addMember(c)
        await Contact.persistChanges()
        log(c.identifier)
    )JS");
    ASSERT_EQ(added.size(), 2u);
    const std::string id = added[0].substr(4);

    auto refusing = std::make_shared<KeyRefusingStore>(eds, std::vector<std::vector<ContactKey>>{{ContactKey::note}});
    InstalledStore installed(refusing);
    // The note reads as null, and an assignment to it is ignored without an error. The job title
    // is changed in the same contact to show that the save itself goes through. Reading the
    // group's members must leave out the note in the same way.
    const Lines lines = runScript(R"JS(
        const box = await ContactsContainer.default()
        const c = (await Contact.all([box])).find(x => x.givenName == "Refused")
        log([c.isNoteAvailable, String(c.note), c.isJobTitleAvailable, c.jobTitle].join(" "))
        c.note = "overwritten"; log(String(c.note))
        c.jobTitle = "Chief Clerk"
        Contact.update(c); await Contact.persistChanges()
        const group = (await ContactsGroup.all([box])).find(x => x.name == "Refusers")
        const member = (await Contact.inGroups([group]))[0]
        log([member.givenName, member.isNoteAvailable, String(member.note)].join(" "))
    )JS");
    EXPECT_EQ(lines, (Lines{"log:false null true Clerk", "log:null", "log:Refused false null", "end:nil"}));
    // Each fetch asked once for every key and once more without the note.
    const auto asked = refusing->asked();
    // Two fetches that ask for keys, Contact.all and Contact.inGroups, each try twice, which makes
    // four. ContactsGroup.all adds none, because groups() takes no keys. The second fetch starts
    // again with all keys, so a refusal is not remembered from one fetch to the next.
    ASSERT_EQ(asked.size(), 4u);
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(asked[i], i % 2 == 0 ? ContactKeys::all() : allBut({ContactKey::note})) << "fetch " << i;
    // Read through the real store: the old note is there, the new job title arrived, and the
    // ignored text did not.
    const std::string card = eds->storedVCard(eds->defaultContainerIdentifier(), id);
    EXPECT_NE(card.find("kept note"), std::string::npos) << card;
    EXPECT_NE(card.find("Chief Clerk"), std::string::npos) << card;
    EXPECT_EQ(card.find("overwritten"), std::string::npos) << card;
}

// A field the contact was fetched without takes no value, so a value of the wrong type
// raises nothing there; the same value raises its type error on a contact that has the
// field.
TEST_F(PimContacts, AFieldFetchedWithoutRaisesNoErrorForAValueOfTheWrongType) {
    auto eds = sharedContactStore();
    eds->checkAvailable();
    ASSERT_EQ(runScript(R"JS(
        const c = new Contact(); c.givenName = "Partly fetched"; c.jobTitle = "Clerk"
        Contact.add(c); await Contact.persistChanges()
    )JS"),
              (Lines{"end:nil"}));
    // The given name is not in this list, because the script needs it to find the contact.
    const std::vector<ContactKey> leftOut = {ContactKey::jobTitle, ContactKey::birthday,      ContactKey::imageData,
                                             ContactKey::note,     ContactKey::emailAddresses, ContactKey::postalAddresses,
                                             ContactKey::dates};
    auto refusing = std::make_shared<KeyRefusingStore>(eds, std::vector<std::vector<ContactKey>>{leftOut});
    InstalledStore installed(refusing);
    // Each wrong value is assigned to both contacts: to the fetched one, which lacks the field,
    // and to a new one, which has them all. The helper answers "ignored" when nothing is thrown.
    // The deletion at the end shows that a partly fetched contact can still be removed.
    const Lines lines = runScript(R"JS(
        const box = await ContactsContainer.default()
        const fetched = (await Contact.all([box])).find(x => x.givenName == "Partly fetched")
        const fresh = new Contact()
        const wrong = [["jobTitle", 5], ["birthday", "1990-01-01"], ["image", "picture"], ["note", 5],
                       ["emailAddresses", "a@b.c"], ["postalAddresses", {}], ["dates", 5]]
        for (const [field, value] of wrong) {
            const outcome = contact => { try { contact[field] = value; return "ignored" } catch (e) { return e.message } }
            log(field + ": " + outcome(fetched) + " / " + outcome(fresh))
        }
        log(fetched.jobTitle + " " + fetched.isJobTitleAvailable)
        Contact.delete(fetched)
        await Contact.persistChanges()
    )JS");
    // Left of the slash is the fetched contact, right of it the new one. The job title reads null
    // and not available, although "Clerk" is stored.
    EXPECT_EQ(lines, (Lines{"log:jobTitle: ignored / Expected value of type string but got value of type number.",
                            "log:birthday: ignored / Expected value of type Date but got value of type string.",
                            "log:image: ignored / Expected value of type Image but got value of type string.",
                            "log:note: ignored / Expected value of type string but got value of type number.",
                            "log:emailAddresses: ignored / Expected value of type [any] but got value of type string.",
                            "log:postalAddresses: ignored / Expected value of type [any] but got value of type {any: any}.",
                            "log:dates: ignored / Expected value of type [any] but got value of type number.",
                            "log:null false", "end:nil"}));
}

// With access granted, a wrong argument of a query rejects its promise: the call itself
// does not throw.
TEST_F(PimContacts, AQueryRejectsAWrongArgumentAfterTheAccessCheck) {
    // Access is granted here, so the calls get past the gate and reach the check of their
    // arguments.
    AccessGate::setCurrent(std::make_shared<FixedGate>(AuthorizationStatus::authorized, true));
    // The call and the await stand in separate try blocks, which tells an error thrown by the call
    // ("threw") from a rejected promise ("rejected"). With a single block around both, the two
    // would look the same.
    EXPECT_EQ(runScript(R"JS(
        for (const call of [() => Contact.all(42), () => Contact.inGroups("groups"), () => ContactsGroup.all({}),
                            () => ContactsContainer.withIdentifier(42)]) {
            let promise
            try { promise = call() } catch (e) { log("threw " + e.message); continue }
            try { await promise; log("fulfilled") } catch (e) { log("rejected " + e.message) }
        }
    )JS"),
              (Lines{"log:rejected Expected value of type [ContactsContainer] but got value of type number.",
                     "log:rejected Expected value of type [ContactsGroup] but got value of type string.",
                     "log:rejected Expected value of type [ContactsContainer] but got value of type {any: any}.",
                     "log:rejected Expected value of type string but got value of type number.", "end:nil"}));
}

// Refusals that name new keys each time are followed to the end; one that names no key
// not left out already, or none at all, is the fetch's error.
TEST_F(PimContacts, AFetchStopsAskingWhenARefusalNamesNoNewKey) {
    auto eds = sharedContactStore();
    eds->checkAvailable();
    // The comparison with zero holds for any list, so "true" says only that the fetch came to an
    // end without an error, however many contacts the book has.
    const std::string script = R"JS(
        try { log((await Contact.all([await ContactsContainer.default()])).length >= 0) } catch (e) { log(e.message) }
    )JS";
    // Besides the script's output, each case states the exact series of key sets the store must
    // have been asked for, which shows where the asking stops.
    struct Case {
        const char* name;
        std::vector<std::vector<ContactKey>> refusals;
        bool stubborn;
        Lines lines;
        std::vector<ContactKeys> asked;
    };
    // In the first case each refusal names something new, so the third request succeeds. In the
    // second the note is named again after it was left out, so the error comes out after two
    // requests. In the third the refusal names no key, leaving nothing to drop, and the first
    // request is also the last.
    const std::vector<Case> cases = {
        {"one key, then another", {{ContactKey::note}, {ContactKey::imageData, ContactKey::dates}}, false, {"log:true", "end:nil"},
         {ContactKeys::all(), allBut({ContactKey::note}), allBut({ContactKey::note, ContactKey::imageData, ContactKey::dates})}},
        {"a refusal naming only keys left out", {{ContactKey::note}}, true,
         {"log:The store refused some keys.", "end:nil"}, {ContactKeys::all(), allBut({ContactKey::note})}},
        {"a refusal naming no key", {{}}, true, {"log:The store refused some keys.", "end:nil"}, {ContactKeys::all()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto refusing = std::make_shared<KeyRefusingStore>(eds, c.refusals, c.stubborn);
        // Lives for one turn of the loop, so each case has its own store with an empty record of
        // requests.
        InstalledStore installed(refusing);
        EXPECT_EQ(runScript(script), c.lines);
        EXPECT_EQ(refusing->asked(), c.asked);
    }
}

// Changes a script queued are dropped whenever a module loads, whether or not the
// module names a contacts class.
TEST_F(PimContacts, QueuedChangesAreDroppedWhenAModuleLoads) {
    const auto folder = makeTempDir("contact-modules");
    // The first module does not mention a contacts class, the second does. Both must have the same
    // effect on the queue.
    writeFile(folder / "plain.js", "module.exports = 42\n");
    writeFile(folder / "contacts.js", "module.exports = typeof Contact\n");
    for (const std::string module : {"plain", "contacts"}) {
        SCOPED_TRACE(module);
        // The run gets file information with the folder as its base, which lets importModule find
        // the two files by name.
        ScriptRun run;
        // The order is the point: the contact is queued, then the module loads, and only then are
        // the changes saved. If the load left the queue alone, the save would write the contact
        // and the search would find it. The module's name is part of the given name, so the two
        // turns cannot find each other's contact.
        ASSERT_TRUE(run.run("const c = new Contact(); c.givenName = 'Dropped " + module + "'; Contact.add(c)\n"
                            "log(importModule('" + module + "'))\n"
                            "await Contact.persistChanges()\n"
                            "log((await Contact.all([await ContactsContainer.default()])).some(x => x.givenName == c.givenName))",
                            Executor::FileInfo{folder / "main.js", folder, "main"}, 20000));
        // The first line proves that the module did load: 42 from the plain one, "function" from
        // the one that asks for the type of Contact. The "false" after it says the queued contact
        // never reached the book.
        EXPECT_EQ(run.delegate.events, (Lines{module == "plain" ? "log:42" : "log:function", "log:false", "end:nil"}));
    }
}
