// 1,000 events in a year, one month queried from a script against the same query
// with libecal; 1,000 contacts fetched by name prefix from a script against
// libebook. Prints each ratio after the table; the targets are 1.5 or less.

#include "VelmoraKit/bridges/pim/ContactStore.h"
#include "VelmoraKit/bridges/pim/EventStore.h"
#include "VelmoraKit/bridges/pim/LocalCalendar.h"
#include "VelmoraKit/bridges/pim/PimAccess.h"
#include "VelmoraKit/runtime/Executor.h"
#include "bench/MedianFigures.h"
#include "platform/MainQueue.h"

#include <libebook/libebook.h>
#include <libecal/libecal.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

using namespace velmora;

namespace {

// Runs the same calendar and contact queries at several depths: from a script, through the shared
// stores, on the calendar worker and directly with libecal and libebook. The benchmarks share one
// Fixture, built on first use, which holds the test data and the identifiers that the queries
// name. Script runs go through runScript, which waits on the main queue until its Delegate hears
// that the run has ended. After the benchmarks, main divides the collected figures. The calendar
// query benchmarks repeat their query this many times per iteration, so their figures cover equal
// work.
constexpr int kQueriesPerIteration = 20;

class Delegate : public ExecutorDelegate {
public:
    int ends = 0;
    std::optional<std::string> error;
    std::vector<std::string> logs;
    void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
        if (level != LogLevel::warning) logs.push_back(m);
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& e) override {
        // runScript polls this count to learn that the run is over; error then holds a message
        // only if the run failed.
        ++ends;
        error = e;
    }
};

struct Fixture {
    std::string calendarId;
    std::string containerId;
    GRef<ESourceRegistry> registry;

    Fixture() {
        auto store = sharedEventStore();
        store->checkAvailable();
        calendarId = store->createCalendar(EntityType::event, "Bench", "local-stub").identifier;
        // 1,000 events through 2026, a little under nine hours apart.
        const double start = 1767225600000.0;  // 2026-01-01T00:00:00Z
        // The step is 31,536 seconds, so 1,000 steps make exactly 365 days. Event 1 starts at
        // 08:45:36 UTC on 1 January, and 82 events (numbers 414 to 495) fall in June, the month
        // queried below.
        for (int i = 0; i < 1000; ++i) {
            EventRecord e;
            e.title = "Event " + std::to_string(i);
            e.calendarId = calendarId;
            e.timeZone = "Europe/Paris";
            e.start = dateFromMilliseconds(start + i * 31536.0 * 1000.0);
            e.end = dateFromMilliseconds(millisecondsOf(*e.start) + 3600000.0);
            store->saveEvent(e);
        }
        auto contacts = sharedContactStore();
        contacts->checkAvailable();
        containerId = contacts->defaultContainerIdentifier();
        for (int i = 0; i < 1000; ++i) {
            auto item = std::make_shared<ContactItem>(ContactRecord::makeNew());
            item->with([&](ContactRecord& r) {
                // The shared given name makes the prefix "Bench" match all 1,000 contacts, while
                // the numbered family name keeps them distinct.
                r.givenName = "Bench";
                r.familyName = "Person " + std::to_string(i);
                r.emailAddresses.push_back({"e" + std::to_string(i), std::string("_$!<Work>!$_"), "p" + std::to_string(i) + "@example.org"});
            });
            contacts->execute({ContactChange::Kind::addContact, item, nullptr, containerId});
        }
        // The direct benchmarks use this registry to turn the calendar and container identifiers
        // into sources. adopt takes over the reference that the call returns.
        registry = GRef<ESourceRegistry>(e_source_registry_new_sync(nullptr, nullptr), adopt);
    }
};

Fixture& fixture() {
    // Built on the first call and reused afterwards. The benchmarks call fixture() before their
    // timed loop, so creating the data is not part of a figure.
    static Fixture f;
    return f;
}

void runScript(const std::string& source) {
    Delegate delegate;
    // A new executor for each call, so a script's figure includes preparing its run;
    // BM_EmptyScriptRun measures that share.
    Executor executor;
    executor.setDelegate(&delegate);
    executor.execute({.source = source, .fileInfo = {std::nullopt, "/", "Bench"}});
    // The wait runs the main queue on this thread and ends when the delegate has counted an end or
    // the time limit is reached.
    platform::MainQueue::runUntil([&] { return delegate.ends > 0; }, 120000);
    // Detached before both locals go out of scope, so the executor does not keep a pointer to a
    // dead delegate.
    executor.setDelegate(nullptr);
    // A failed script is only reported on stderr; its iteration still counts in the timing.
    if (delegate.error) std::fprintf(stderr, "script failed: %s\n", delegate.error->c_str());
}

void BM_MonthOfEventsFromScript(benchmark::State& state) {
    auto& f = fixture();
    // The calendar is looked up once per run and then queried 20 times, so n should reach 20 * 82
    // = 1,640. The throw exposes a run that found nothing, which would otherwise look fast.
    const std::string source = "const cal = (await Calendar.forEvents()).find(c => c.identifier == '" + f.calendarId + "')\n"
                               "let n = 0\n"
                               "for (let i = 0; i < " + std::to_string(kQueriesPerIteration) + "; i++)\n"
                               "  n += (await CalendarEvent.between(new Date('2026-06-01T00:00:00Z'), new Date('2026-07-01T00:00:00Z'), [cal])).length\n"
                               "if (n == 0) throw new Error('found none')";
    for (auto _ : state) runScript(source);
}
// The fixed count also adds "/iterations:5" to the reported name, and main looks figures up under
// that suffix. Changing the count here without changing it there would make the ratios disappear.
BENCHMARK(BM_MonthOfEventsFromScript)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MonthOfEventsWithLibecal(benchmark::State& state) {
    auto& f = fixture();
    GRef<ESource> source(e_source_registry_ref_source(f.registry.get(), f.calendarId.c_str()), adopt);
    // Connecting happens outside the timed loop. The value guint32(-1) tells libecal not to wait
    // for the backend to reach its connected state.
    GRef<EClient> client(e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, nullptr), adopt);
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < kQueriesPerIteration; ++i) {
            GSList* objects = nullptr;
            // The trailing Z marks both bounds as UTC, the same instants as in the script.
            GCharPtr sexp(g_strdup_printf("(occur-in-time-range? (make-time \"%s\") (make-time \"%s\"))", "20260601T000000Z",
                                          "20260701T000000Z"));
            e_cal_client_get_object_list_sync(E_CAL_CLIENT(client.get()), sexp.get(), &objects, nullptr, nullptr);
            for (GSList* l = objects; l; l = l->next) {
                auto* comp = I_CAL_COMPONENT(l->data);
                // Start, end and text are taken from each event so that the direct side also pays
                // for reading its results, not just for fetching the list. The wrappers release
                // what these getters return.
                GRef<ICalTime> start(i_cal_component_get_dtstart(comp), adopt);
                GRef<ICalTime> end(i_cal_component_get_dtend(comp), adopt);
                GCharPtr text(i_cal_component_as_ical_string(comp));
                benchmark::DoNotOptimize(text.get());
                ++n;
            }
            e_util_free_nullable_object_slist(objects);
        }
        // n covers all 20 queries of the iteration; an empty result marks the benchmark as failed
        // instead of giving a misleadingly small figure.
        if (n == 0) state.SkipWithError("the direct query found no events");
    }
}
BENCHMARK(BM_MonthOfEventsWithLibecal)->Unit(benchmark::kMillisecond)->Iterations(5);

// A run that queries nothing: what preparing a script's context costs.
void BM_EmptyScriptRun(benchmark::State& state) {
    fixture();
    for (auto _ : state) runScript("");
}
BENCHMARK(BM_EmptyScriptRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// The store alone, without a script: where the script's time goes.
void BM_MonthOfEventsThroughTheStore(benchmark::State& state) {
    auto& f = fixture();
    // The bounds are the script's month in milliseconds: 1780272000000 is 151 days after the
    // fixture's start, so 1 June, and the second is 30 days later.
    for (auto _ : state)
        for (int i = 0; i < kQueriesPerIteration; ++i)
            benchmark::DoNotOptimize(sharedEventStore()->events(dateFromMilliseconds(1780272000000.0), dateFromMilliseconds(1782864000000.0),
                                                                std::vector<std::string>{f.calendarId}));
}
BENCHMARK(BM_MonthOfEventsThroughTheStore)->Unit(benchmark::kMillisecond)->Iterations(5);

// The store on the bridges' worker, waited for through the main queue: the hop alone.
void BM_MonthOfEventsThroughTheWorker(benchmark::State& state) {
    auto& f = fixture();
    double inWorker = 0;
    for (auto _ : state)
        for (int i = 0; i < kQueriesPerIteration; ++i) {
            bool done = false;
            calendarWorkQueue().addOperation([&] {
                // This clock covers the store call alone, so the rest of the iteration's time is
                // the cost of queueing and waiting.
                const auto begin = std::chrono::steady_clock::now();
                auto events = sharedEventStore()->events(dateFromMilliseconds(1780272000000.0), dateFromMilliseconds(1782864000000.0),
                                                         std::vector<std::string>{f.calendarId});
                inWorker += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
                // done is set on the main queue, the thread that polls it, so it needs no lock.
                // The count is copied because events ends with the operation. An empty result
                // leaves done false, and the wait then lasts until its limit.
                platform::MainQueue::async([&done, n = events.size()] { done = n > 0; });
            });
            platform::MainQueue::runUntil([&] { return done; }, 10000);
        }
    state.counters["ms in the worker per iteration"] = inWorker / double(state.iterations());
}
BENCHMARK(BM_MonthOfEventsThroughTheWorker)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ContactsThroughTheStore(benchmark::State& state) {
    auto& f = fixture();
    // Read as Contact.all reads them: names first, the rest when a script asks.
    for (auto _ : state) benchmark::DoNotOptimize(sharedContactStore()->contacts(f.containerId, std::nullopt, ContactReading::namesFirst));
}
BENCHMARK(BM_ContactsThroughTheStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ContactsByPrefixFromScript(benchmark::State& state) {
    auto& f = fixture();
    // The script fetches the whole container and filters it itself, whereas the libebook query
    // passes the prefix along. The exact count means that other contacts starting with "Bench" in
    // this container would make it throw.
    const std::string source = "const box = await ContactsContainer.withIdentifier('" + f.containerId + "')\n"
                               "const found = (await Contact.all([box])).filter(c => (c.givenName + ' ' + c.familyName).startsWith('Bench'))\n"
                               "if (found.length != 1000) throw new Error('found ' + found.length)";
    for (auto _ : state) runScript(source);
}
BENCHMARK(BM_ContactsByPrefixFromScript)->Unit(benchmark::kMillisecond)->Iterations(5);

// `direct`: the address book read in this process (direct read access), as the
// contact store reads it; otherwise over the bus, the plain way.
void contactsByPrefixWithLibebook(benchmark::State& state, bool direct) {
    auto& f = fixture();
    GRef<ESource> source(e_source_registry_ref_source(f.registry.get(), f.containerId.c_str()), adopt);
    // Both variants end in an EClient, so the loop below is the same for either. Only the direct
    // connection needs the registry.
    GRef<EClient> client(direct ? e_book_client_connect_direct_sync(f.registry.get(), source.get(), guint32(-1), nullptr, nullptr)
                                : e_book_client_connect_sync(source.get(), guint32(-1), nullptr, nullptr),
                         adopt);
    // The query is turned into text once, before timing, and the query object can be released
    // because the text is a separate string.
    EBookQuery* query = e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_BEGINS_WITH, "Bench");
    GCharPtr sexp(e_book_query_to_string(query));
    e_book_query_unref(query);
    for (auto _ : state) {
        GSList* contacts = nullptr;
        e_book_client_get_contacts_sync(E_BOOK_CLIENT(client.get()), sexp.get(), &contacts, nullptr, nullptr);
        int n = 0;
        for (GSList* l = contacts; l; l = l->next) {
            // The returned string belongs to the contact, so it is not freed here; it is gone once
            // the list is released below.
            benchmark::DoNotOptimize(e_contact_get_const(E_CONTACT(l->data), E_CONTACT_FULL_NAME));
            ++n;
        }
        g_slist_free_full(contacts, g_object_unref);
        if (n != 1000) state.SkipWithError("the direct query found a different number of contacts");
    }
}
void BM_ContactsByPrefixWithLibebook(benchmark::State& state) { contactsByPrefixWithLibebook(state, false); }
BENCHMARK(BM_ContactsByPrefixWithLibebook)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_ContactsByPrefixWithLibebookDirectRead(benchmark::State& state) { contactsByPrefixWithLibebook(state, true); }
BENCHMARK(BM_ContactsByPrefixWithLibebookDirectRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Done before any benchmark runs, because runScript and the worker benchmark wait on the main
    // queue from this thread.
    platform::MainQueue::markMainThread();
    benchmark::Initialize(&argc, argv);
    MedianFigures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    auto ratio = [&](const char* script, const char* direct) {
        auto s = figures[std::string(script) + "/iterations:5"], d = figures[std::string(direct) + "/iterations:5"];
        // Prints nothing when a figure is absent, as when a filter leaves one benchmark out. With
        // 30 ms for the script and 24 ms direct, the line reads 1.25.
        if (s && d && *d > 0) std::printf("%s / %s = %.2f (target at most 1.5)\n", script, direct, *s / *d);
    };
    ratio("BM_MonthOfEventsFromScript", "BM_MonthOfEventsWithLibecal");
    ratio("BM_ContactsByPrefixFromScript", "BM_ContactsByPrefixWithLibebook");
    // Against libebook reading the address book the way the store does.
    ratio("BM_ContactsByPrefixFromScript", "BM_ContactsByPrefixWithLibebookDirectRead");
    // The same, without the cost of preparing the run the queries are made in.
    auto net = [&](const char* script, const char* direct) {
        auto s = figures[std::string(script) + "/iterations:5"], d = figures[std::string(direct) + "/iterations:5"],
             e = figures["BM_EmptyScriptRun/iterations:5"];
        // One empty run is subtracted because an iteration is a single script run, however many
        // queries it makes. With 40 ms for the script, 10 ms for the empty run and 25 ms direct,
        // the result is 1.20 instead of 1.60.
        if (s && d && e && *d > 0) std::printf("%s without the run's preparation / %s = %.2f\n", script, direct, (*s - *e) / *d);
    };
    net("BM_MonthOfEventsFromScript", "BM_MonthOfEventsWithLibecal");
    net("BM_ContactsByPrefixFromScript", "BM_ContactsByPrefixWithLibebook");
    return 0;
}
