// Script folders hold whatever users and other programs put there: links to scripts
// elsewhere, links to devices, FIFOs. Listing, header writing, line reading and opening
// a document must neither write through a link nor block or spin on such items.

#include "ChildProcess.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptDocument.h"
#include "VelmoraKit/storage/StreamReader.h"
#include "platform/FileDescriptor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace velmora;
using velmora::test::ChildProcess;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

const std::string header =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
    "// icon-color: red; icon-glyph: magic;\n";

// A scripts folder with one of every hostile kind of item beside a real script, and a
// headerless script elsewhere that a link points at.
struct HostileFolder {
    std::filesystem::path folder = makeTempDir("hostile");
    std::filesystem::path elsewhere = makeTempDir("elsewhere") / "Shared.js";
    std::string sharedText = "log('kept exactly as it is')\n";

    HostileFolder() {
        writeFile(folder / "Script.js", header + "log(1)");
        writeFile(elsewhere, sharedText);
        std::filesystem::create_symlink(elsewhere, folder / "Linked.js");
        std::filesystem::create_symlink("/dev/zero", folder / "Zero.js");
        EXPECT_EQ(::mkfifo((folder / "Pipe.js").c_str(), 0600), 0);
        std::filesystem::create_symlink(folder / "Pipe.js", folder / "PipeLink.js");
        std::filesystem::create_directory(folder / "Folder.js");
    }
};

// Runs `work` in a child and returns what it reported; a hang fails the test instead of
// stopping the run.
std::string inChild(const std::function<std::string()>& work) {
    auto child = ChildProcess::start([&](int fd) {
        auto report = work();
        (void)!::write(fd, report.data(), report.size());
    });
    auto report = child.readReport(20000);
    EXPECT_TRUE(report) << "the work blocked or spun";
    return report.value_or("");
}

// The process's peak resident memory; writing "5" to /proc/self/clear_refs starts it anew.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1L;
}

std::string namesOf(const FileRepresentationList& list) {
    std::set<std::string> names;
    for (auto& record : list) names.insert(record->fileName());
    std::string joined;
    for (auto& name : names) joined += name + " ";
    return joined;
}

}  // namespace

TEST(HostileFiles, ListingsSkipFIFOsAndDevicesAndNeverWriteThroughLinks) {
    HostileFolder hostile;
    auto operationNames = inChild([&] {
        platform::OperationQueue queue;
        auto operation = std::make_shared<FetchLocalScriptDocumentsOperation>(hostile.folder);
        queue.addOperation(operation);
        operation->waitUntilFinished();
        auto result = operation->result();
        return result.isSuccess() ? namesOf(result.value()) : std::string("failed");
    });
    EXPECT_EQ(operationNames, "Linked Script ");
    auto loaderNames = inChild([&] { return namesOf(FileRepresentationLoader::loadFileRepresentations(hostile.folder)); });
    EXPECT_EQ(loaderNames, "Linked Script ");

    // The linked script is listed with default variables held in memory only.
    FileRepresentation linked(hostile.folder / "Linked.js");
    EXPECT_EQ(linked.fileVariables()->iconGlyphName(), "magic");
    EXPECT_EQ(readFile(hostile.elsewhere), hostile.sharedText);
    EXPECT_TRUE(std::filesystem::is_symlink(hostile.folder / "Linked.js"));
    EXPECT_EQ(readFile(hostile.folder / "Script.js"), header + "log(1)");
}

TEST(HostileFiles, TheHeaderWriterRefusesLinksFIFOsAndDevices) {
    HostileFolder hostile;
    for (auto* name : {"Linked.js", "Zero.js", "Pipe.js", "PipeLink.js", "Folder.js"}) {
        SCOPED_TRACE(name);
        auto outcome = inChild([&] {
            try {
                FileVariablesManager::writeHeader(FileVariables(), hostile.folder / name);
                return std::string("written");
            } catch (const platform::NotRegularFileError&) {
                return std::string("refused");
            } catch (const std::exception& error) {
                return std::string("failed: ") + error.what();
            }
        });
        EXPECT_NE(outcome, "written");
    }
    EXPECT_EQ(readFile(hostile.elsewhere), hostile.sharedText);
    std::error_code ignored;
    EXPECT_FALSE(std::filesystem::exists(hostile.folder / ".Linked.js.saving", ignored));
}

TEST(HostileFiles, ReadersAndDocumentsOpenOnlyRegularFiles) {
    HostileFolder hostile;
    for (auto* name : {"Zero.js", "Pipe.js", "PipeLink.js", "Folder.js"}) {
        SCOPED_TRACE(name);
        auto url = hostile.folder / name;
        // Made here: registering its presenter starts a file monitor, which belongs in
        // the test process, not in the forked child.
        auto document = ScriptDocument::create(url, nullptr, nullptr);
        auto outcome = inChild([&] {
            std::string report;
            try {
                StreamReader reader(url);
                report += "reader opened;";
            } catch (const StreamReaderError& error) {
                if (error.kind() == StreamReaderError::Kind::failedOpeningFile) report += "reader refused;";
            }
            try {
                FileVariablesManager::readVariables(url);
                report += "variables read;";
            } catch (const std::exception&) {
                report += "variables refused;";
            }
            try {
                platform::readWholeFile(url);
                report += "file read;";
            } catch (const std::exception&) {
                report += "file refused;";
            }
            try {
                document->openSynchronously();
                report += "document opened;";
            } catch (const std::exception&) {
                report += "document refused;";
            }
            return report;
        });
        EXPECT_EQ(outcome, "reader refused;variables refused;file refused;document refused;");
    }

    // A linked regular script reads and opens as usual.
    StreamReader reader(hostile.folder / "Linked.js");
    EXPECT_EQ(reader.nextLine(), "log('kept exactly as it is')");
    EXPECT_EQ(platform::readWholeFile(hostile.folder / "Linked.js"), hostile.sharedText);
}

TEST(HostileFiles, WholeFileReadsStopAtTheirLimit) {
    auto folder = makeTempDir("limit");
    writeFile(folder / "Big.js", std::string(100, 'x'));
    EXPECT_EQ(platform::readWholeFile(folder / "Big.js", 100).size(), 100u);
    EXPECT_THROW(platform::readWholeFile(folder / "Big.js", 99), platform::FileTooLargeError);
    std::filesystem::create_symlink(folder / "Big.js", folder / "Link.js");
    EXPECT_THROW(platform::readWholeFile(folder / "Link.js", 1000, platform::LinkPolicy::refuseLinks),
                 platform::NotRegularFileError);
}

// A file reads straight into room for the size it reports, and a stream, which reports
// none, into room that grows as it comes: every byte arrives once and in order, at the
// sizes around the first room's edge too, and the limit still holds to the byte.
TEST(HostileFiles, WholeFilesAndStreamsReadExactlyAtAnySize) {
    auto folder = makeTempDir("sizes");
    auto contents = [](std::size_t size) {
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) text[i] = char('a' + (i * 7 + i / 251) % 26);
        return text;
    };
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65535), std::size_t(65536), std::size_t(65537),
                             std::size_t(300001)}) {
        const std::string text = contents(size);
        writeFile(folder / "File.txt", text);
        EXPECT_TRUE(platform::readWholeFile(folder / "File.txt") == text) << size << " bytes";
        EXPECT_EQ(platform::readWholeFile(folder / "File.txt", size).size(), size);
        if (size > 0) {
            EXPECT_THROW(platform::readWholeFile(folder / "File.txt", size - 1), platform::FileTooLargeError) << size;
        }

        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            platform::FileDescriptor(ends[1]).writeAll(text);  // closed when written
        });
        std::string read;
        EXPECT_NO_THROW(read = platform::readCommandInput("/dev/fd/" + std::to_string(ends[0]), size)) << size;
        writer.join();
        ::close(ends[0]);
        EXPECT_TRUE(read == text) << size << " bytes through a pipe, " << read.size() << " read";
    }
}

// /proc/self/pagemap reports no size and describes the whole address space: read whole,
// it filled memory until the process died. The child gets 1 GiB more address space than
// it has, so a read that does not stop fails there instead of taking the machine's memory.
TEST(HostileFiles, AGeneratedFileThatHardlyEndsIsNotReadWhole) {
    auto outcome = inChild([] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        const rlimit limit{room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
        std::string report;
        try {
            platform::readWholeFile("/proc/self/pagemap");
            report += "pagemap read;";
        } catch (const platform::FileTooLargeError&) {
            report += "pagemap too large;";
        } catch (const std::exception& error) {
            report += std::string("pagemap: ") + error.what() + ";";
        }
        // Generated files of the usual size still read whole.
        report += platform::readWholeFile("/proc/self/status").find("Name:") == 0 ? "status read;" : "status wrong;";
        return report;
    });
    EXPECT_EQ(outcome, "pagemap too large;status read;");
}

// A script without a header gets one put in front of it, also when it is large. Its
// first line was read whole to learn it is no comment, and the content read whole again
// and copied once more behind the header: three times the file in memory, which ended
// the app on a file of gigabytes. Here a file of one 96 MiB line gets its header in a
// child whose peak memory grows by far less than that; the header goes in front of
// every byte the file had, in the same file.
TEST(HostileFiles, AScriptOfOneHugeLineGetsItsHeaderWithoutBeingHeldInMemory) {
    auto folder = makeTempDir("large");
    auto url = folder / "Large.js";
    constexpr std::uintmax_t size = std::uintmax_t(96) << 20;
    const std::string start = "log('first')", end = "log('last')\n";
    writeFile(url, start);
    std::filesystem::resize_file(url, size - end.size());
    {
        std::ofstream out(url, std::ios::app | std::ios::binary);
        out << end;
    }
    struct stat before {};
    ASSERT_EQ(::stat(url.c_str(), &before), 0);
    auto outcome = inChild([&] {
        // The peak so far is forgotten: from here on it counts this work alone.
        if (!(std::ofstream("/proc/self/clear_refs") << "5")) return std::string("cannot reset the peak");
        const long startKiB = peakKiB();
        std::string report;
        try {
            // The listing leaves a file past the script bound as it is (below); a header
            // asked for explicitly still goes in front of it.
            report = FileVariablesManager::writeHeaderIfMissing(FileVariables(), url)->iconGlyphName() + ";";
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return report + (peakKiB() - startKiB < 32 * 1024 ? "small" : "grew by " + std::to_string(peakKiB() - startKiB) + " KiB");
    });
    EXPECT_EQ(outcome, "magic;small");

    struct stat after {};
    ASSERT_EQ(::stat(url.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_GT(std::uintmax_t(after.st_size), size);
    const std::size_t headerSize = std::size_t(std::uintmax_t(after.st_size) - size);
    std::ifstream in(url, std::ios::binary);
    std::string head(headerSize + start.size(), '\0');
    in.read(head.data(), std::streamsize(head.size()));
    EXPECT_EQ(head.rfind("// Variables used by Velmora.\n", 0), 0u) << head;
    EXPECT_EQ(head.substr(headerSize), start);
    std::string tail(end.size(), '\0');
    in.seekg(-std::streamoff(end.size()), std::ios::end);
    in.read(tail.data(), std::streamsize(tail.size()));
    EXPECT_EQ(tail, end);
    EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(url)));
}

// A 3 GiB file in the scripts folder kept the list blank for about 40 seconds at full
// CPU, and was then given a header, writing 3 GiB. A file past the script bound is no
// script: it is listed at once with the default variables, held in memory only, and
// neither read nor written; one at the bound is still a script and gets its header.
TEST(HostileFiles, AFilePastTheScriptBoundIsListedAtOnceAndLeftAsItIs) {
    auto folder = makeTempDir("huge");
    const std::string start = "log('huge')\n";
    for (auto [name, size] : {std::pair{"Huge.js", std::uintmax_t(3) << 30}, std::pair{"Edge.js", maximumScriptSize + 1}}) {
        writeFile(folder / name, start);
        std::filesystem::resize_file(folder / name, size);  // sparse
    }
    writeFile(folder / "Bound.js", start);
    std::filesystem::resize_file(folder / "Bound.js", maximumScriptSize);
    struct stat before {};
    ASSERT_EQ(::stat((folder / "Huge.js").c_str(), &before), 0);
    auto names = inChild([&] { return namesOf(FileRepresentationLoader::loadFileRepresentations(folder)); });
    EXPECT_EQ(names, "Bound Edge Huge ");
    FileRepresentation huge(folder / "Huge.js");
    EXPECT_EQ(huge.fileVariables()->iconGlyphName(), "magic");
    for (auto [name, size] : {std::pair{"Huge.js", std::uintmax_t(3) << 30}, std::pair{"Edge.js", maximumScriptSize + 1}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::filesystem::file_size(folder / name), size);
        std::ifstream in(folder / name, std::ios::binary);
        std::string head(start.size(), '\0');
        in.read(head.data(), std::streamsize(head.size()));
        EXPECT_EQ(head, start);
        EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(folder / name)));
    }
    struct stat after {};
    ASSERT_EQ(::stat((folder / "Huge.js").c_str(), &after), 0);
    EXPECT_EQ(after.st_blocks, before.st_blocks);  // not one block written
    EXPECT_GT(std::filesystem::file_size(folder / "Bound.js"), maximumScriptSize);
}

// A save of a large script cut short is put back from its sidecar by comparing and
// copying pieces: both were read whole before, twice the script in memory.
TEST(HostileFiles, ALargeScriptCutShortIsRecoveredWithoutBeingHeldInMemory) {
    auto folder = makeTempDir("large-recovery");
    auto url = folder / "Large.js";
    auto sidecar = RecoverableSave::sidecarURL(url);
    constexpr std::uintmax_t size = std::uintmax_t(96) << 20;
    const std::string end = "log('last')\n";
    writeFile(sidecar, header + "log('first')\n");
    std::filesystem::resize_file(sidecar, size - end.size());
    {
        std::ofstream out(sidecar, std::ios::app | std::ios::binary);
        out << end;
    }
    // The script as the killed save left it: the first half of the saved bytes.
    ASSERT_TRUE(std::filesystem::copy_file(sidecar, url));
    std::filesystem::resize_file(url, size / 2);
    const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, url.c_str(), earlier, 0), 0);

    auto outcome = inChild([&] {
        if (!(std::ofstream("/proc/self/clear_refs") << "5")) return std::string("cannot reset the peak");
        const long startKiB = peakKiB();
        const bool restored = RecoverableSave::recover(url);
        const long grewKiB = peakKiB() - startKiB;
        return std::string(restored ? "restored;" : "not restored;") + (grewKiB < 32 * 1024 ? "small" : "grew by " + std::to_string(grewKiB) + " KiB");
    });
    EXPECT_EQ(outcome, "restored;small");
    EXPECT_EQ(std::filesystem::file_size(url), size);
    std::ifstream in(url, std::ios::binary);
    std::string tail(end.size(), '\0');
    in.seekg(-std::streamoff(end.size()), std::ios::end);
    in.read(tail.data(), std::streamsize(tail.size()));
    EXPECT_EQ(tail, end);
    EXPECT_FALSE(std::filesystem::exists(sidecar));
}
