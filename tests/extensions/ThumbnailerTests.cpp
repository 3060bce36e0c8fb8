// velmora-thumbnails as the file manager runs it: a script icon of the asked size from a
// good export file, nothing written for a broken or oversized one, and the installed
// entry's Exec line run with its placeholders filled in.

#include "ProcessRunner.h"
#include "VelmoraKit/storage/VelmoraFile.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include <sys/stat.h>

namespace velmora {
namespace {

struct Pixel {
    int r, g, b;
};

struct Thumbnailer : ::testing::Test {
    std::filesystem::path folder = test::makeTempDir("thumbnails");

    std::filesystem::path exportFile(const std::string& color, const std::string& glyph) {
        VelmoraFile file;
        file.name = "Weather";
        file.icon = {color, glyph};
        file.script = "log('sunny')\n";
        auto path = folder / "Weather.velmora";
        test::writeFile(path, file.encoded());
        return path;
    }

    static GRef<GdkPixbuf> load(const std::filesystem::path& png) {
        return adoptGRef(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
    }
    static Pixel at(GdkPixbuf* image, int x, int y) {
        const guchar* p = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * gdk_pixbuf_get_n_channels(image);
        return {p[0], p[1], p[2]};
    }
    static bool near(Pixel p, Pixel q, int tolerance) {
        return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
    }
};

TEST_F(Thumbnailer, DrawsTheScriptIconAtTheAskedSizeInItsColourWithAWhiteGlyph) {
    for (int size : {128, 256, 33}) {
        SCOPED_TRACE(size);
        auto input = exportFile("red", "sun");
        auto output = folder / ("thumb-" + std::to_string(size) + ".png");
        auto result = test::runTool("velmora-thumbnails", {"-s", std::to_string(size), input.string(), output.string()});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        auto image = load(output);
        ASSERT_TRUE(image);
        EXPECT_EQ(gdk_pixbuf_get_width(image.get()), size);
        EXPECT_EQ(gdk_pixbuf_get_height(image.get()), size);

        // The icon colour fills the tile to its square corners (the sheen fades out at
        // the bottom), and somewhere in the middle the glyph is white.
        const auto colour = VelmoraFile::Icon{"red", "sun"}.color().lightComponents;
        const Pixel expected{int(std::lround(colour.red * 255)), int(std::lround(colour.green * 255)),
                             int(std::lround(colour.blue * 255))};
        EXPECT_TRUE(near(at(image.get(), size - 1, size - 1), expected, 4));
        EXPECT_TRUE(near(at(image.get(), 0, size - 1), expected, 4));
        int white = 0;
        for (int y = size / 4; y < size * 3 / 4; ++y)
            for (int x = size / 4; x < size * 3 / 4; ++x) white += near(at(image.get(), x, y), {255, 255, 255}, 8);
        EXPECT_GT(white, size * size / 100) << "no glyph drawn";
    }
}

TEST_F(Thumbnailer, RefusesWhatIsNoExportFileAndWritesNothing) {
    auto good = test::readFile(exportFile("blue", "magic"));
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"json without the export keys", "{\"name\": \"x\"}"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = folder / "broken.velmora";
        test::writeFile(input, c.contents);
        auto output = folder / "broken.png";
        auto result = test::runTool("velmora-thumbnails", {"-s", "128", input.string(), output.string()});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find("velmora-thumbnails: "), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // A refusal leaves an earlier thumbnail as it was, never half overwritten.
    auto output = folder / "kept.png";
    test::writeFile(output, "earlier");
    test::writeFile(folder / "broken.velmora", good.substr(0, 10));
    EXPECT_EQ(test::runTool("velmora-thumbnails", {"-s", "64", (folder / "broken.velmora").string(), output.string()}).exitStatus, 1);
    EXPECT_EQ(test::readFile(output), "earlier");
}

TEST_F(Thumbnailer, RefusesAHundredMegabyteFileFastWithoutReadingIt) {
    auto input = folder / "huge.velmora";
    {
        // A valid start, then padding: only its size can tell it apart.
        std::ofstream out(input, std::ios::binary);
        out << "{\"name\": \"huge\", \"script\": \"";
        std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 100; ++i) out << chunk;
        out << "\"}";
    }
    auto output = folder / "huge.png";
    auto result = test::runTool("velmora-thumbnails", {"-s", "128", input.string(), output.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("larger than 4 MiB"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(output));
    // Refused by its size: far less than reading and parsing 100 MB would take.
    EXPECT_LT(result.seconds, 5.0);
}

// A FIFO with an export file's name (a file manager lists it like any other) held the
// thumbnailer for ever in its open; it is refused at once, and nothing waits on it.
TEST_F(Thumbnailer, RefusesAFIFOWithoutWaitingForAWriter) {
    auto input = folder / "pipe.velmora";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    auto output = folder / "pipe.png";
    auto result = test::runTool("velmora-thumbnails", {"-s", "128", input.string(), output.string()}, "",
                                std::chrono::seconds(10));
    EXPECT_FALSE(result.killed) << "it waited for a writer";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(input.string() + " is not a regular file"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

// What cannot be read or written is named with the system's reason, and nothing is left
// at OUTPUT.
TEST_F(Thumbnailer, SaysWhyAnInputCannotBeReadOrAnOutputWritten) {
    auto good = exportFile("blue", "magic");
    struct Case {
        const char* name;
        std::filesystem::path input, output;
        std::string said;
    };
    const Case cases[] = {
        {"missing input", folder / "gone.velmora", folder / "gone.png",
         "velmora-thumbnails: cannot read " + (folder / "gone.velmora").string() + ": No such file or directory\n"},
        {"a folder as input", folder, folder / "folder.png",
         "velmora-thumbnails: " + folder.string() + " is not a regular file\n"},
        {"output in a missing folder", good, folder / "missing" / "thumb.png",
         "velmora-thumbnails: cannot write " + (folder / "missing" / "thumb.png").string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = test::runTool("velmora-thumbnails", {"-s", "64", c.input.string(), c.output.string()});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err.substr(0, c.said.size()), c.said);
        EXPECT_FALSE(std::filesystem::exists(c.output));
    }
}

TEST_F(Thumbnailer, RejectsWrongArgumentsWithTheUsage) {
    auto input = exportFile("blue", "magic");
    auto output = (folder / "x.png").string();
    const std::vector<std::vector<std::string>> cases{
        {"-s", "0", input.string(), output},
        {"-s", "big", input.string(), output},
        {"-s", "100000", input.string(), output},
        {input.string(), output},
        {"-s", "64", input.string()},
        {"-s", "64", input.string(), output, "extra"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        auto result = test::runTool("velmora-thumbnails", arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(Thumbnailer, TheInstalledEntryRunsItForExportFilesAsTheFileManagerDoes) {
    // The entry the install puts in share/thumbnailers, read as the desktop's thumbnail
    // factory reads it.
    std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)> entry(g_key_file_new(), g_key_file_unref);
    ASSERT_TRUE(g_key_file_load_from_file(entry.get(), VELMORA_THUMBNAILER_ENTRY, G_KEY_FILE_NONE, nullptr));
    std::unique_ptr<char, decltype(&g_free)> exec(g_key_file_get_string(entry.get(), "Thumbnailer Entry", "Exec", nullptr), g_free);
    ASSERT_TRUE(exec);
    gsize count = 0;
    std::unique_ptr<char*, decltype(&g_strfreev)> types(
        g_key_file_get_string_list(entry.get(), "Thumbnailer Entry", "MimeType", &count, nullptr), g_strfreev);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(types.get()[0], "application/x-velmora");

    // %s the size, %i the input path, %u its URI, %o the output path.
    auto input = exportFile("green", "rocket");
    auto output = folder / "factory.png";
    int argc = 0;
    char** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec.get(), &argc, &argv, nullptr));
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "%s") a = "256";
        else if (a == "%i") a = input.string();
        else if (a == "%u") a = "file://" + input.string();
        else if (a == "%o") a = output.string();
        arguments.push_back(a);
    }
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    g_strfreev(argv);
    // The Exec line names the installed program; the one built beside the tests is the same.
    ASSERT_EQ(program, "velmora-thumbnails");
    auto result = test::runTool(program, arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    auto image = load(output);
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), 256);
    EXPECT_EQ(gdk_pixbuf_get_height(image.get()), 256);
}

}  // namespace
}  // namespace velmora
