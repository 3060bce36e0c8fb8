// The contact store over Evolution Data Server: containers are address books,
// contacts vCards (read and written in VCardConversion), groups contact lists whose
// members name the contacts' uids.

#include "ContactStore.h"
#include "EdsConnection.h"
#include "VCardConversion.h"

#include "platform/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace velmora {

namespace {

const PimError& unavailable() {
    static const PimError error = PimError::contactsServiceUnavailable();
    return error;
}

template <typename T>
GRef<T> adoptRef(T* p) {
    return GRef<T>(p, adopt);
}

// Enough to read a thousand cards in a few milliseconds without taking every core.
constexpr size_t kMaxReadingThreads = 4;

// Helpers that read vCards beside the thread that fetched them. They stay for the
// process, so each keeps its allocator caches warm from one fetch to the next.
platform::OperationQueue& cardReadingQueue() {
    static auto* queue = new platform::OperationQueue(int(kMaxReadingThreads) - 1, "velmora.contacts.cards");
    return *queue;
}

// Runs read(begin, end) over [0, count) in slices, on the calling thread and on up to
// `helpers` reading helpers. Slices go to whoever asks first, so a helper that starts
// late (a busy machine) takes none and the caller never waits for it to start: it
// waits only for slices a helper has taken and not finished. The first failure is
// rethrown once every taken slice is done.
template <typename Read>
void readInSlices(size_t count, size_t sliceSize, size_t helpers, Read&& read) {
    const size_t slices = (count + sliceSize - 1) / sliceSize;
    if (slices <= 1 || helpers == 0) {
        read(size_t(0), count);
        return;
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        size_t next = 0, done = 0, slices = 0, count = 0, sliceSize = 0;
        std::exception_ptr failure;
        // Refers to the caller's frame: called only for slices taken while the caller waits.
        std::function<void(size_t, size_t)> read;

        // Takes and reads slices until none are left.
        void work() {
            for (;;) {
                size_t slice;
                {
                    std::lock_guard lock(mutex);
                    if (next == slices) return;
                    slice = next++;
                }
                std::exception_ptr failed;
                try {
                    read(slice * sliceSize, std::min(count, (slice + 1) * sliceSize));
                } catch (...) {
                    failed = std::current_exception();
                }
                std::lock_guard lock(mutex);
                if (failed && !failure) failure = failed;
                if (++done == slices) finished.notify_all();
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->slices = slices;
    shared->count = count;
    shared->sliceSize = sliceSize;
    shared->read = [&read](size_t begin, size_t end) { read(begin, end); };
    for (size_t h = 0; h < std::min(helpers, slices - 1); ++h) cardReadingQueue().addOperation([shared] { shared->work(); });
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == shared->slices; });
    // A helper that starts later finds nothing to take and never calls `read`, which
    // refers to this frame.
    auto failure = shared->failure;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

// The records of fetched contacts, in their order, leaving out contact lists. Each card
// is read on its own, so a fetch with many cards reads them on several threads. A
// names-first fetch reads the heads of its cards, and only the cards its head reader
// leaves to the full reader whole.
std::vector<ContactRecord> recordsOf(const std::vector<GRef<EContact>>& contacts, const std::string& container, ContactReading reading) {
    // A place for every card, so each thread writes its own records where they stay.
    std::vector<ContactRecord> records(contacts.size());
    std::vector<vcard::CardReading> outcome(contacts.size(), vcard::CardReading::needsWholeCard);
    constexpr size_t kHeadsPerSlice = 64, kWholeCardsPerSlice = 32;
    // Below this many cards the hand-over to the helpers costs more than it saves.
    constexpr size_t kCardsWorthHelpers = 256;
    const size_t helpers = contacts.size() >= kCardsWorthHelpers ? kMaxReadingThreads - 1 : 0;
    if (reading == ContactReading::namesFirst)
        readInSlices(contacts.size(), kHeadsPerSlice, helpers, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) outcome[i] = vcard::readNamesFirst(contacts[i].get(), container, records[i]);
        });
    std::vector<size_t> whole;  // cards to read whole
    for (size_t i = 0; i < contacts.size(); ++i)
        if (outcome[i] == vcard::CardReading::needsWholeCard) whole.push_back(i);
    readInSlices(whole.size(), kWholeCardsPerSlice, whole.size() >= kCardsWorthHelpers / 2 ? kMaxReadingThreads - 1 : 0,
                 [&](size_t begin, size_t end) {
                     for (size_t k = begin; k < end; ++k) {
                         const size_t i = whole[k];
                         outcome[i] = vcard::readWhole(contacts[i].get(), container, records[i]);
                     }
                 });
    // The places of cards that turned out to be contact lists go.
    if (std::find(outcome.begin(), outcome.end(), vcard::CardReading::list) != outcome.end()) {
        size_t kept = 0;
        for (size_t i = 0; i < records.size(); ++i)
            if (outcome[i] != vcard::CardReading::list) {
                if (kept != i) records[kept] = std::move(records[i]);
                ++kept;
            }
        records.erase(records.begin() + std::ptrdiff_t(kept), records.end());
    }
    return records;
}

// The address books give every key; a fetch asked for fewer makes its records say so,
// and they then read, and save, only what was asked for.
void restrictTo(std::vector<ContactRecord>& records, ContactKeys keys) {
    if (keys == ContactKeys::all()) return;
    for (auto& r : records) r.availableKeys = keys;
}

class EdsContactStore final : public ContactStore {
public:
    void checkAvailable() override {
        auto& eds = EdsConnection::shared();
        eds.preflight("org.gnome.evolution.dataserver.Sources5", unavailable());
        eds.preflight("org.gnome.evolution.dataserver.AddressBook10", unavailable());
    }

    std::vector<ContainerInfo> containers() override { return containersOf(EdsConnection::shared().registry(unavailable()).get()); }

    std::optional<std::vector<ContainerInfo>> containersAtOnce() override {
        auto registry = EdsConnection::shared().openRegistry();
        if (!registry) return std::nullopt;
        return containersOf(registry.get());
    }

    static std::vector<ContainerInfo> containersOf(ESourceRegistry* registry) {
        GListPtr<g_object_unref> list(e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK));
        std::vector<ContainerInfo> result;
        for (GList* l = list.get(); l; l = l->next) {
            auto* source = E_SOURCE(l->data);
            GCharPtr name(e_source_dup_display_name(source));
            result.push_back({e_source_get_uid(source), name ? name.get() : ""});
        }
        std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
            return a.name != b.name ? a.name < b.name : a.identifier < b.identifier;
        });
        return result;
    }

    std::string defaultContainerIdentifier() override {
        auto registry = EdsConnection::shared().registry(unavailable());
        auto source = adoptRef(e_source_registry_ref_default_address_book(registry.get()));
        if (!source) source = adoptRef(e_source_registry_ref_builtin_address_book(registry.get()));
        return source ? e_source_get_uid(source.get()) : "";
    }

    std::vector<ContactRecord> contacts(const std::string& container, const std::optional<std::string>& namePrefix,
                                        ContactReading reading, ContactKeys keys) override {
        auto cards = fetchCards(container, namePrefix);
        auto records = recordsOf(*cards, container, reading);
        freeBeside(std::move(cards));
        restrictTo(records, keys);
        return records;
    }

    std::vector<GroupRecord> groups(const std::string& container) override {
        return EdsConnection::shared().withReconnect([&] {
            std::vector<GroupRecord> result;
            auto client = clientFor(container);
            GSList* rawFound = nullptr;
            GErrorHolder error;
            e_book_client_get_contacts_sync(client.get(), "(exists \"list\")", &rawFound, nullptr, error.out());
            GSListPtr<g_object_unref> found(rawFound);
            EdsConnection::check(error, "Could not read the groups.");
            for (GSList* l = found.get(); l; l = l->next) {
                auto* contact = E_CONTACT(l->data);
                if (vcard::isList(contact)) result.push_back(vcard::groupOf(contact, container));
            }
            return result;
        });
    }

    std::vector<ContactRecord> contactsInGroup(const GroupRecord& group, ContactKeys keys) override {
        auto records = EdsConnection::shared().withReconnect([&] {
            std::vector<ContactRecord> result;
            const std::string container = group.containerIdentifier.empty() ? defaultContainerIdentifier() : group.containerIdentifier;
            auto client = clientFor(container);
            auto list = fetch(client.get(), group.identifier);
            if (!list) return result;
            for (const auto& uid : vcard::membersOf(list.get()))
                if (auto member = fetch(client.get(), uid)) result.push_back(vcard::recordOf(member.get(), container));
            return result;
        });
        restrictTo(records, keys);
        return records;
    }

    void execute(const ContactChange& change) override {
        EdsConnection::shared().withReconnect([&] {
            using Kind = ContactChange::Kind;
            GErrorHolder error;
            switch (change.kind) {
            case Kind::addContact: {
                const std::string container = change.containerIdentifier.value_or(defaultContainerIdentifier());
                auto record = change.contact->snapshot();
                auto contact = adoptRef(e_contact_new());
                vcard::writeRecord(contact.get(), record);
                gchar* uid = nullptr;
                e_book_client_add_contact_sync(clientFor(container).get(), contact.get(), E_BOOK_OPERATION_FLAG_NONE, &uid, nullptr,
                                               error.out());
                GCharPtr owned(uid);
                EdsConnection::check(error, "Could not add the contact.");
                change.contact->with([&](ContactRecord& r) { r.containerIdentifier = container; });
                break;
            }
            case Kind::updateContact: {
                auto record = change.contact->snapshot();
                auto client = clientFor(containerOf(record.containerIdentifier));
                auto contact = fetch(client.get(), record.identifier);
                if (!contact) throw PimError("The contact was not found in the store.");
                vcard::writeRecord(contact.get(), record);
                e_book_client_modify_contact_sync(client.get(), contact.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not update the contact.");
                break;
            }
            case Kind::deleteContact: {
                auto record = change.contact->snapshot();
                e_book_client_remove_contact_by_uid_sync(clientFor(containerOf(record.containerIdentifier)).get(),
                                                         record.identifier.c_str(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not delete the contact.");
                break;
            }
            case Kind::addGroup: {
                const std::string container = change.containerIdentifier.value_or(defaultContainerIdentifier());
                auto group = change.group->snapshot();
                auto list = vcard::newList(group);
                e_book_client_add_contact_sync(clientFor(container).get(), list.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr,
                                               error.out());
                EdsConnection::check(error, "Could not add the group.");
                change.group->with([&](GroupRecord& g) { g.containerIdentifier = container; });
                break;
            }
            case Kind::updateGroup:
            case Kind::addMember:
            case Kind::removeMember: {
                auto group = change.group->snapshot();
                auto client = clientFor(containerOf(group.containerIdentifier));
                auto list = fetch(client.get(), group.identifier);
                if (!list) throw PimError("The group was not found in the store.");
                if (change.kind == Kind::updateGroup) vcard::setListName(list.get(), group.name);
                else if (change.kind == Kind::addMember) vcard::addMember(list.get(), change.contact->snapshot());
                else vcard::removeMember(list.get(), change.contact->snapshot().identifier);
                e_book_client_modify_contact_sync(client.get(), list.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not update the group.");
                break;
            }
            case Kind::deleteGroup: {
                auto group = change.group->snapshot();
                e_book_client_remove_contact_by_uid_sync(clientFor(containerOf(group.containerIdentifier)).get(),
                                                         group.identifier.c_str(), E_BOOK_OPERATION_FLAG_NONE, nullptr, error.out());
                EdsConnection::check(error, "Could not delete the group.");
                break;
            }
            }
            return 0;
        });
    }

    std::string storedVCard(const std::string& container, const std::string& identifier) override {
        return EdsConnection::shared().withReconnect([&] {
            auto contact = fetch(clientFor(container).get(), identifier);
            if (!contact) return std::string();
            GCharPtr text(e_vcard_to_string(E_VCARD(contact.get()), EVC_FORMAT_VCARD_30));
            return std::string(text ? text.get() : "");
        });
    }

private:
    std::string containerOf(const std::string& identifier) { return identifier.empty() ? defaultContainerIdentifier() : identifier; }

    using Cards = std::shared_ptr<std::vector<GRef<EContact>>>;

    // The cards of a container's contacts and lists; with a prefix, those whose name starts with it.
    Cards fetchCards(const std::string& container, const std::optional<std::string>& namePrefix) {
        return EdsConnection::shared().withReconnect([&] {
            auto client = clientFor(container);
            std::string sexp = "(contains \"x-evolution-any-field\" \"\")";  // every contact
            if (namePrefix) {
                EBookQuery* query = e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_BEGINS_WITH, namePrefix->c_str());
                GCharPtr text(e_book_query_to_string(query));
                e_book_query_unref(query);
                sexp = text.get();
            }
            GSList* rawFound = nullptr;
            GErrorHolder error;
            e_book_client_get_contacts_sync(client.get(), sexp.c_str(), &rawFound, nullptr, error.out());
            GSListPtr<g_object_unref> found(rawFound);
            EdsConnection::check(error, "Could not read the contacts.");
            auto cards = std::make_shared<std::vector<GRef<EContact>>>();
            for (GSList* l = found.get(); l; l = l->next) cards->push_back(GRef<EContact>(E_CONTACT(l->data)));
            return cards;
        });
    }

    // Once the records hold copies of all they need, the cards are freed beside the
    // caller instead of before it gets them.
    static void freeBeside(Cards cards) {
        cardReadingQueue().addOperation([cards = std::move(cards)] { cards->clear(); });
    }

    GRef<EBookClient> clientFor(const std::string& container) {
        auto& eds = EdsConnection::shared();
        auto source = eds.source(container, unavailable());
        if (!source || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK))
            throw PimError("The contacts container could not be found.");
        return eds.bookClient(source.get());
    }

    static GRef<EContact> fetch(EBookClient* client, const std::string& uid) {
        EContact* contact = nullptr;
        GErrorHolder error;
        if (!e_book_client_get_contact_sync(client, uid.c_str(), &contact, nullptr, error.out())) {
            // A missing contact is no contact; a service that went away is an error.
            if (EdsConnection::isDisconnection(error.get())) EdsConnection::check(error, "Could not read the contact.");
            return {};
        }
        return adoptRef(contact);
    }
};

}  // namespace

ContactRecord ContactRecord::makeNew() {
    ContactRecord r;
    r.availableKeys = ContactKeys::all();
    GCharPtr uid(g_uuid_string_random());
    r.identifier = uid.get();
    return r;
}

namespace {
std::mutex& installedStoreMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<ContactStore>& installedStore() {
    static std::shared_ptr<ContactStore> store;
    return store;
}
}  // namespace

std::shared_ptr<ContactStore> sharedContactStore() {
    static std::shared_ptr<ContactStore> store = std::make_shared<EdsContactStore>();
    std::lock_guard lock(installedStoreMutex());
    return installedStore() ? installedStore() : store;
}

void setSharedContactStore(std::shared_ptr<ContactStore> store) {
    std::lock_guard lock(installedStoreMutex());
    installedStore() = std::move(store);
}

}  // namespace velmora
