#include "VelmoraKit/storage/StreamReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using velmora::StreamReader;
using velmora::StreamReaderError;
using velmora::test::makeTempDir;
using velmora::test::writeFile;

namespace {
std::vector<std::optional<std::string>> readAll(const std::string& contents, std::size_t chunkSize, int extraCalls = 1) {
    auto file = makeTempDir("lines") / "file.js";
    writeFile(file, contents);
    StreamReader reader(file, StreamReader::Encoding::utf8, chunkSize);
    std::vector<std::optional<std::string>> lines;
    while (auto line = reader.nextLine()) lines.push_back(line);
    for (int i = 0; i < extraCalls; ++i) lines.push_back(reader.nextLine());
    return lines;
}
using Lines = std::vector<std::optional<std::string>>;
}  // namespace

TEST(StreamReader, SplitsAtLineFeedsInAnyChunkSize) {
    struct Case {
        const char* name;
        std::string contents;
        Lines expected;
    };
    std::string longLine(10000, 'x');
    const Case cases[] = {
        {"two lines", "a\nb", {"a", "b", std::nullopt}},
        {"final line feed gives no empty line", "a\nb\n", {"a", "b", std::nullopt}},
        {"carriage return stays on the line", "a\r\nb", {"a\r", "b", std::nullopt}},
        {"empty file", "", {std::nullopt}},
        {"empty lines inside", "a\n\nb", {"a", "", "b", std::nullopt}},
        {"line longer than the chunk", longLine + "\nend", {longLine, "end", std::nullopt}},
        {"long line after a short one", "a\n" + longLine + "\r\nend", {"a", longLine + "\r", "end", std::nullopt}},
        {"multi-byte characters across chunks", "\xC3\xA4\xC3\xB6\xC3\xBC\n\xE2\x82\xAC", {"\xC3\xA4\xC3\xB6\xC3\xBC", "\xE2\x82\xAC", std::nullopt}},
    };
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096)}) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(readAll(c.contents, chunk), c.expected);
        }
    }
}

// Each chunk is searched once: searching the whole buffer again after every chunk made a
// line of n chunks cost n²/2 chunk searches, minutes for a script of a few hundred
// megabytes on one line (a minified library), during which no script could be listed
// or run by name. A regression shows as this test's time-out.
TEST(StreamReader, ALineOfAMillionChunksIsReadInOnePass) {
    const std::string line(16 << 20, 'x');
    EXPECT_EQ(readAll(line + "\nend", 16), (Lines{line, "end", std::nullopt}));
}

// With a longest line, a longer one ends the lines once that much is read, wherever its
// line feed is: a header reader never reads on through a file that is one long line.
TEST(StreamReader, ALineLongerThanTheLongestEndsTheLinesWithoutBeingReadWhole) {
    struct Case {
        const char* name;
        std::string contents;
        Lines expected;
    };
    const std::string fits(100, 'x'), tooLong(101, 'y'), huge(8 << 20, 'z');
    const Case cases[] = {
        {"lines that fit", fits + "\n" + fits, {fits, fits, std::nullopt}},
        {"a longer line after one that fits", "a\n" + tooLong + "\nb", {"a", std::nullopt}},
        {"a longer last line", "a\n" + tooLong, {"a", std::nullopt}},
        {"a file that is one huge line", huge + "\nb", {std::nullopt}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = makeTempDir("longest") / "file.js";
        writeFile(file, c.contents);
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int offsetProbe = ::dup(fd);  // shares the reader's file offset
        StreamReader reader(fd, file, StreamReader::Encoding::utf8, 16);
        Lines lines;
        while (auto line = reader.nextLine(100)) lines.push_back(line);
        lines.push_back(reader.nextLine(100));  // and none after the end, not the line behind

        EXPECT_EQ(lines, c.expected);
        EXPECT_LE(::lseek(offsetProbe, 0, SEEK_CUR), off_t(2 * 100 + 2 * 16));
        ::close(offsetProbe);
    }
}

TEST(StreamReader, AfterTheEndEveryCallReturnsNone) {
    EXPECT_EQ(readAll("a", 4096, 3), (Lines{"a", std::nullopt, std::nullopt, std::nullopt}));
}

TEST(StreamReader, ALineThatIsNotUTF8EndsTheLines) {
    EXPECT_EQ(readAll("ok\n\xFF\xFE\nafter", 4096, 0), (Lines{"ok"}));
}

TEST(StreamReader, AMissingFileCannotBeOpened) {
    try {
        StreamReader reader(makeTempDir("missing") / "none.js");
        ADD_FAILURE() << "opened a missing file";
    } catch (const StreamReaderError& error) {
        EXPECT_EQ(error.kind(), StreamReaderError::Kind::failedOpeningFile);
    }
}

TEST(StreamReaderDeathTest, ReadingAfterCloseStopsTheProgram) {
    auto file = makeTempDir("closed") / "file.js";
    writeFile(file, "a\n");
    EXPECT_DEATH(
        {
            StreamReader reader(file);
            reader.close();
            reader.nextLine();
        },
        "Attempted to read from a closed file.");
}
