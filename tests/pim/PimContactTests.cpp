// Contacts, containers and groups through scripts, against Evolution Data Server.

#include "PimTestSupport.h"

#include "VelmoraKit/bridges/pim/ContactStore.h"

using namespace velmora;
using namespace velmora::test;

namespace {
using Lines = std::vector<std::string>;
// Adds nothing to PimTest; it gives these tests a suite name of their own.
class PimContacts : public PimTest {};
}  // namespace

// Takes one contact and one group through their whole life. Adds, updates, deletes and member
// changes are queued until persistChanges writes them, so the script persists before it reads
// back, and finds its own entries by identifier among whatever else the container holds.
TEST_F(PimContacts, CreateQueryUpdateGroupAndDelete) {
    // Fields are checked on found, which was read back from the container, because c would merely
    // echo what was assigned. The slice(1) drops the work address, so the update must also remove
    // a value, and g is passed twice to inGroups to pin what a repeated group does.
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
    // The birthday loses its time of day: 10 December 1985, 15:30 local comes back as 05:00Z,
    // which is midnight in a zone five hours behind UTC, so this text needs such a zone. A system
    // label gets a localized form ("work") while "Lab" stays as it is, and the state left out
    // reads as an empty string. The one member counts twice for [g, g]. An empty container list
    // yields 0 contacts.
    EXPECT_EQ(lines, (Lines{"log:true", "log:true true \"\" null null []", "log:Ada Lovelace Analytical 1985-12-10T05:00:00.000Z",
                            "log:[[\"_$!<Work>!$_\",\"work\",\"ada@example.org\"],[\"Lab\",\"Lab\",\"ada@lab.example\"]]",
                            "log:true", "log:[[\"mobile\",\"+44 20 7946 0000\"]]",
                            "log:[[\"12 St James's Square\",\"London\",\"\",\"SW1Y 4JH\",\"UK\"]]", "log:Poet of science",
                            "log:\"\"", "log:Pioneers false", "log:2 Mathematician ada@lab.example", "log:0",
                            "log:false false", "log:0 undefined", "end:nil"}));
}

// Free-text labels are written the way other address books write them.
TEST_F(PimContacts, FreeTextLabelsUseItemGroups) {
    // The null container stands for the default one, where the stored card is looked up below. A
    // refused assignment leaves the old list: dates still holds its Launch entry after two errors.
    // The later change to emailAddresses is not persisted, so the stored card keeps Navy.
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
    // The identifier, five logged results and the end line make seven. This must stop the test on
    // a mismatch, because the code below indexes into the lines.
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    // The identifier on the first line is not known beforehand, so the comparison starts at the
    // second.
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
              (Lines{"log:The date is not valid. Make sure that you're passing a date object.",
                     "log:The identifier is not valid. Identifier must be a string.", "log:1 Launch", "log:1",
                     "log:Expected value of type [any] but got value of type null.", "end:nil"}));
    auto store = sharedContactStore();
    // Dropping the four characters of "log:" leaves the bare identifier.
    const std::string vcard = store->storedVCard(store->defaultContainerIdentifier(), lines[0].substr(4));
    // The shared item1 prefix ties the label to its address, so both properties must carry the
    // same one.
    EXPECT_NE(vcard.find("item1.EMAIL"), std::string::npos) << vcard;
    EXPECT_NE(vcard.find("item1.X-ABLabel:Navy"), std::string::npos) << vcard;
    EXPECT_NE(vcard.find("X-ABDATE"), std::string::npos) << vcard;
}

TEST_F(PimContacts, QueuedChangesDoNotOutliveTheirRun) {
    // The run ends with the contact still queued, since persistChanges is not called.
    const Lines first = runScript("const c = new Contact(); c.givenName = 'Ghost'; Contact.add(c); log(c.identifier)");
    ASSERT_EQ(first.size(), 2u);
    // Persisting first would write Ghost now if the queue had survived the earlier run.
    const Lines second = runScript(R"JS(
        await Contact.persistChanges()
        log((await Contact.all([await ContactsContainer.default()])).some(x => x.givenName == "Ghost"))
        try { await ContactsContainer.withIdentifier(42) } catch (e) { log(e.message) }
        try { await ContactsContainer.withIdentifier("no-such-book") } catch (e) { log(e.message) }
        try { await Contact.all(42) } catch (e) { log(e.message) }
    )JS");
    // A value of the wrong type and a well-formed but unknown identifier get different errors.
    EXPECT_EQ(second, (Lines{"log:false", "log:Expected value of type string but got value of type number.",
                             "log:The contacts container could not be found.",
                             "log:Expected value of type [ContactsContainer] but got value of type number.", "end:nil"}));
}

TEST_F(PimContacts, RefusedAccessThrowsTheContactsTextBeforeReadingArguments) {
    // With access denied, 42 is wrong on purpose: if arguments were read first, the type errors of
    // the test above would appear instead.
    AccessGate::setCurrent(std::make_shared<FixedGate>(AuthorizationStatus::denied, false));
    // Neither call is awaited, so the errors are caught because the call itself throws, not
    // through a rejected promise. Contact.add just queues, and works without access.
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
    // This text reaches the script as the message of the error it catches.
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::disallowed("No notes here."); }
};
}  // namespace

TEST_F(PimContacts, NotesFollowTheRunContext) {
    ScriptRun run;
    ExecutorHooks::setCurrent(std::make_shared<NotesRefusingHooks>());
    ASSERT_TRUE(run.run(R"JS(
        const c = new Contact()
        try { log(c.note) } catch (e) { log(e.message) }
        try { c.note = "secret" } catch (e) { log(e.message) }
        log(c.isNoteAvailable)
    )JS"));
    // Reading and writing the note both throw, yet isNoteAvailable is true, so a script cannot
    // learn from it whether notes are allowed.
    EXPECT_EQ(run.delegate.events, (Lines{"log:No notes here.", "log:No notes here.", "log:true", "end:nil"}));
}
