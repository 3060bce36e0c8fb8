#pragma once
// Writers of one store in processes of their own, as the app, velmora-intents, the widget
// host and the notification agent are: many adding at once, and writers killed (SIGKILL)
// at random moments while they write. What a test asserts is deterministic: every entry
// whose writer reported it added is in the store afterwards.

#include "VelmoraKit/storage/ChildProcess.h"
#include "support/TestSupport.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::test {

// Runs `add(writer)` in `writers` processes at once. Answers what each reported: "added",
// or why it failed.
inline std::vector<std::string> addTogether(int writers, const std::function<void(int writer)>& add) {
    auto reports = ChildProcess::runTogether(
        writers,
        [&](int writer, int reportFd) {
            std::string report = "added";
            try {
                add(writer);
            } catch (const std::exception& error) {
                report = std::string("failed: ") + error.what();
            }
            (void)!::write(reportFd, report.data(), report.size());
        },
        scaledTimeout(120000));
    std::vector<std::string> answers;
    for (auto& report : reports) answers.push_back(report.value_or("did not end"));
    return answers;
}

// `writers` processes at a time add entries one after another, `add(writer, n)` for
// n = 0, 1, 2…, each reporting an entry once it was added, until they are killed, each at
// a random moment; `rounds` times over, the writers of each round numbered after those
// before. Answers every (writer, n) reported as added.
inline std::set<std::pair<int, int>> addUntilKilled(int writers, int rounds, const std::function<void(int writer, int n)>& add,
                                                    unsigned seed = 92) {
    std::mt19937 random(seed);
    std::set<std::pair<int, int>> added;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int w = 0; w < writers; ++w) {
            const int writer = round * writers + w;
            children.emplace_back(new ChildProcess(ChildProcess::start([&, writer](int reportFd) {
                for (int n = 0;; ++n) {
                    add(writer, n);
                    if (::write(reportFd, "a", 1) != 1) ::_exit(1);
                }
            })));
        }
        // Each writer is killed once it has added a few entries, at a moment of its own.
        std::vector<int> reported(std::size_t(writers), 0);
        for (int w = 0; w < writers; ++w) {
            auto& child = *children[std::size_t(w)];
            const int before = int(random() % 3);
            for (int n = 0; n < before && child.readByte(scaledTimeout(30000)); ++n) ++reported[std::size_t(w)];
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            ::kill(child.pid, SIGKILL);
        }
        for (int w = 0; w < writers; ++w) {
            auto& child = *children[std::size_t(w)];
            int& count = reported[std::size_t(w)];
            while (child.readByte(scaledTimeout(30000))) ++count;
            child.wait();
            for (int n = 0; n < count; ++n) added.insert({round * writers + w, n});
        }
    }
    return added;
}

}  // namespace velmora::test
