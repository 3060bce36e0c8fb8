/*
 * Compares the answers of isOpenForWriting() and isOpenForWritingInProcessTable() with what is
 * known about who holds a file open. HoldingProcess supplies a holder in another process: its
 * child reports over one pipe and waits on a second until the object ends. WithoutCapability
 * lowers one capability of the calling thread and puts it back on destruction, which the last test
 * uses to have a lease refused. A holder is confirmed as open before the checks run, and is gone
 * before the absence of writers is asserted.
 */
#include "platform/OpenForWriting.h"
#include "VelmoraKit/storage/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

using namespace velmora;
using velmora::test::makeTempDir;
using velmora::test::writeFile;
namespace fs = std::filesystem;

namespace {

// A child process that opens `file` with `flags` and keeps it open until this object
// ends (or the test process dies, which closes the pipe the child waits on).
class HoldingProcess {
public:
    HoldingProcess(const fs::path& file, int flags)
        : release_(makePipe()), child_(velmora::test::ChildProcess::start([&](int reportFd) {
              ::close(release_[1]);
              // The child has just closed its own copy of the write end; if it kept that copy, the
              // read below could never reach end of file and the child would not finish.
              int fd = ::open(file.c_str(), flags);
              // Without a pipe the child would not wait and the file would be closed again at
              // once, so that case reports 'x' just as a failed open does.
              char ready = fd >= 0 && release_[0] >= 0 ? 'o' : 'x';
              (void)!::write(reportFd, &ready, 1);
              char done;
              (void)!::read(release_[0], &done, 1);
          })) {
        if (release_[0] >= 0) ::close(release_[0]);
    }
    ~HoldingProcess() {
        // The write end has to close before the wait: it is what ends the child's read, and
        // waiting first would block for good.
        if (release_[1] >= 0) ::close(release_[1]);
        child_.wait();
    }
    // A copy would close the same pipe end a second time.
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    // Whether the child holds the file open by now.
    bool holding() const {
        char ready = 0;
        return child_.readByte(10000, &ready) && ready == 'o';
    }

private:
    static std::array<int, 2> makePipe() {
        std::array<int, 2> ends{-1, -1};
        // -1 marks an end that does not exist; the constructor and destructor test for it before
        // closing.
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) ends = {-1, -1};
        return ends;
    }
    // Has to stay declared before child_: members are initialised in this order, and the child's
    // function already uses both ends.
    std::array<int, 2> release_;
    velmora::test::ChildProcess child_;
};

// This thread without one capability while it lives.
class WithoutCapability {
public:
    // Reads the thread's capability sets, clears one bit in a copy and installs the copy, keeping
    // saved_ for the destructor. If either call fails, active_ stays false and there is nothing to
    // restore.
    explicit WithoutCapability(int capability) {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // The sets span two 32-bit words: CAP_LEASE, number 28, is bit 28 of word 0, while number
        // 33 would be bit 1 of word 1. The permitted set keeps its bit, which is what lets the
        // destructor raise the effective one again.
        lowered[capability / 32].effective &= ~(1u << (capability % 32));
        header_.pid = 0;
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutCapability() {
        if (active_) (void)::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

}  // namespace

// Both ways of asking see the same writers: other processes' and this one's, never a
// reader's.
TEST(OpenForWriting, SeesEveryWriterAndNoReader) {
    struct Holder {
        const char* name;
        enum { nobody, otherProcess, thisProcess } who;
        int flags;
        // The answer both checks must give while the holder has the file open.
        bool writing;
    };
    const Holder holders[] = {
        {"nobody", Holder::nobody, 0, false},
        {"another process appending", Holder::otherProcess, O_WRONLY | O_APPEND, true},
        {"another process reading and writing", Holder::otherProcess, O_RDWR, true},
        {"another process reading", Holder::otherProcess, O_RDONLY, false},
        {"this process writing", Holder::thisProcess, O_WRONLY, true},
        {"this process reading", Holder::thisProcess, O_RDONLY, false},
    };
    const std::pair<const char*, std::function<bool(const fs::path&)>> checks[] = {
        {"isOpenForWriting", platform::isOpenForWriting},
        {"isOpenForWritingInProcessTable", platform::isOpenForWritingInProcessTable},
    };
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        auto file = makeTempDir("open-for-writing") / "file.js";
        writeFile(file, "log(1)\n");
        std::optional<HoldingProcess> process;
        int ownFd = -1;
        if (holder.who == Holder::otherProcess) {
            process.emplace(file, holder.flags);
            ASSERT_TRUE(process->holding());
        } else if (holder.who == Holder::thisProcess) {
            ownFd = ::open(file.c_str(), holder.flags | O_CLOEXEC);
            ASSERT_GE(ownFd, 0);
        }
        for (const auto& [name, check] : checks) EXPECT_EQ(check(file), holder.writing) << name;
        if (ownFd >= 0) ::close(ownFd);
        // Destroying the HoldingProcess waits for its child to end, so the file is closed there
        // before the next checks. It does nothing when no process was started.
        process.reset();
        // Once the holder is gone, nobody writes it.
        for (const auto& [name, check] : checks) EXPECT_FALSE(check(file)) << name << " after the holder let go";
    }
    EXPECT_FALSE(platform::isOpenForWriting(makeTempDir("open-for-writing") / "missing.js"));
}

// A file of another user gets no lease without the capability to take one anyway: the
// answer then comes from the process table, a writer still seen.
TEST(OpenForWriting, AFileThatGetsNoLeaseIsStillCheckedForWriters) {
    auto file = makeTempDir("not-ours") / "file.js";
    writeFile(file, "log(1)\n");
    if (::chown(file.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "the test may not give a file to another user here";
    for (int flags : {O_WRONLY, O_RDONLY}) {
        SCOPED_TRACE(flags == O_RDONLY ? "a reader" : "a writer");
        HoldingProcess holding(file, flags);
        ASSERT_TRUE(holding.holding());
        WithoutCapability noLease(CAP_LEASE);
        int probe = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        // Tries a lease directly to learn whether this environment refuses one. Only EACCES, the
        // answer for a file owned by another user when CAP_LEASE is lacking, sets up the situation
        // under test; anything else skips it.
        const bool leased = ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
        // Saved at once, because the close that follows may overwrite errno.
        const int reason = errno;
        ::close(probe);
        if (leased || reason != EACCES) GTEST_SKIP() << "this process may take a lease on another user's file";
        EXPECT_EQ(platform::isOpenForWriting(file), flags != O_RDONLY);
    }
}
