#pragma once
// A FIFO for tests of code that must never open one for reading.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace velmora::test {

// A FIFO whose writer answers every reader with `bytes`. Code that opens it for reading
// gets those bytes instead of waiting for ever, so a regression fails the test rather
// than hanging it. Each reader gets the bytes once, then the end of the file. The
// writer counts readers on a thread of its own.
class AnsweringFIFO {
public:
    AnsweringFIFO(std::filesystem::path path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {
        std::signal(SIGPIPE, SIG_IGN);  // a reader that closes early must not end the test
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        writer_ = std::thread([this] { serve(); });
    }
    ~AnsweringFIFO() {
        stop_ = true;
        // A reader of our own lets a writer waiting in open go on and see the stop.
        int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (reader >= 0) ::close(reader);
    }
    AnsweringFIFO(const AnsweringFIFO&) = delete;
    AnsweringFIFO& operator=(const AnsweringFIFO&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // How many readers have opened it so far.
    int readers() const { return readers_; }

private:
    void serve() {
        while (!stop_) {
            int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
            if (fd < 0) return;
            if (stop_) {
                ::close(fd);
                return;
            }
            ++readers_;
            (void)!::write(fd, bytes_.data(), bytes_.size());
            ::close(fd);
            // Once per reader: a new writer while it still reads would feed it without
            // end. A writer's non-blocking open fails only when no reader is left.
            while (!stop_) {
                int probe = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (probe < 0) break;
                ::close(probe);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    std::filesystem::path path_;
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::atomic<int> readers_{0};
    std::thread writer_;
};

}  // namespace velmora::test
