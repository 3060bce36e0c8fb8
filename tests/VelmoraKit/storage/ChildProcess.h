#pragma once
// Runs work in a forked child so a test can kill it midway or outlive a hang: the child
// reports through a pipe and ends with _exit, never returning into the test runner.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

struct ChildProcess {
    pid_t pid = -1;
    int reportFd = -1;  // the parent's end of the child's report pipe

    ChildProcess(pid_t pid, int reportFd) : pid(pid), reportFd(reportFd) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `work` runs in the child and gets the write end of the report pipe.
    static ChildProcess start(const std::function<void(int reportFd)>& work) {
        int fds[2];
        if (::pipe(fds) != 0) return {-1, -1};
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            work(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        return {pid, fds[0]};
    }

    // Reads one byte of the child's report; false at its end or after `timeoutMs`.
    bool readByte(int timeoutMs, char* byte = nullptr) const {
        pollfd entry{reportFd, POLLIN, 0};
        int ready;
        do ready = ::poll(&entry, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        char c;
        if (::read(reportFd, &c, 1) != 1) return false;
        if (byte) *byte = c;
        return true;
    }

    // Everything the child reports until it closes the pipe; none when it has not done
    // so within `timeoutMs` (the child is then killed).
    std::optional<std::string> readReport(int timeoutMs) {
        std::string report;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{reportFd, POLLIN, 0};
            int ready = left.count() > 0 ? ::poll(&entry, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                kill();
                return std::nullopt;
            }
            char chunk[4096];
            ssize_t n = ::read(reportFd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            report.append(chunk, static_cast<std::size_t>(n));
        }
        wait();
        return report;
    }

    void kill() {
        if (pid > 0) ::kill(pid, SIGKILL);
        wait();
    }

    // The child's wait status.
    int wait() {
        int status = 0;
        if (pid > 0) {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            pid = -1;
        }
        if (reportFd >= 0) ::close(reportFd);
        reportFd = -1;
        return status;
    }

    ~ChildProcess() { kill(); }

    // Runs `work(index, reportFd)` in `count` children at once: each waits until all of
    // them are forked, so their work overlaps as much as it can. Answers each child's
    // report in order; none for a child that did not end within `timeoutMs` (killed).
    static std::vector<std::optional<std::string>> runTogether(int count, const std::function<void(int index, int reportFd)>& work,
                                                               int timeoutMs) {
        int go[2];
        if (::pipe(go) != 0) return std::vector<std::optional<std::string>>(std::size_t(count));
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int i = 0; i < count; ++i)
            children.emplace_back(new ChildProcess(start([&, i](int reportFd) {
                ::close(go[1]);
                char byte;
                // The end of the pipe, once the parent has closed it: every child is there.
                while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {}
                ::close(go[0]);
                work(i, reportFd);
            })));
        ::close(go[0]);
        ::close(go[1]);
        std::vector<std::optional<std::string>> reports;
        for (auto& child : children) reports.push_back(child->readReport(timeoutMs));
        return reports;
    }
};

}  // namespace velmora::test
