// Paths a script hands to a bridge that name a FIFO or a device, or that a null
// character cuts short: each is read as no file. Opening a FIFO for reading waits for a
// writer, on the run's own thread, and a device such as /dev/zero never ends. Files
// that report no size are read up to a bound.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "support/AnsweringFIFO.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string pngBytes(const fs::path& path) {
    GRef<GdkPixbuf> pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 5, 3));
    gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpecialFiles, FIFOsDevicesAndCutPathsAreReadAsNoFile) {
    const fs::path dir = test::makeTempDir("special-files");
    const std::string png = (dir / "image.png").string();
    test::AnsweringFIFO fifo(dir / "pipe.png", pngBytes(png));
    const std::string pipe = fifo.path().string();

    // The image loader cannot read a FIFO even when a writer answers, so what shows that
    // it would wait for one is whether it opens the FIFO at all. Checked before anything
    // else opens it: the writer counts a reader in a thread of its own.
    {
        test::ScriptRun run;
        ASSERT_TRUE(run.run("log(String(Image.fromFile('" + pipe + "')))"));
        EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:null"}));
        EXPECT_EQ(fifo.readers(), 0) << "the image loader opened the FIFO";
    }

    const std::string addPart = "new Request('http://127.0.0.1:9/').addFileToMultipart";
    const std::string partError = "Cannot add file to the multipart request because the file could not be read: ";
    const std::string attachmentError = "The file attachment cannot be added because the file data cannot be read.";
    struct Case {
        const char* name;
        std::string expression;
        std::string logged;
    };
    const Case cases[] = {
        {"an image file", "Image.fromFile('" + png + "').size.width", "5"},
        {"a multipart file", "(" + addPart + "('" + png + "', 'f'), 'added')", "added"},
        {"a multipart FIFO", addPart + "('" + pipe + "', 'f')", partError + "'" + pipe + "'"},
        {"a multipart device", addPart + "('/dev/null', 'f')", partError + "'/dev/null'"},
        // (The error names the path only up to the null character.)
        {"a multipart path cut by a null character",
         "(() => { try { " + addPart + "('" + png + "\\0.txt', 'f'); return 'added' } catch (e) { return 'refused' } })()",
         "refused"},
        {"an attachment", "(new Mail().addFileAttachment('" + png + "'), 'added')", "added"},
        {"an attachment from a FIFO", "new Mail().addFileAttachment('" + pipe + "')", attachmentError},
        {"an attachment from a device", "new Mail().addFileAttachment('/dev/null')", attachmentError},
        {"an attachment path cut by a null character", "new Mail().addFileAttachment('" + png + "\\0.txt')",
         attachmentError},
        {"a file URL", "(await new Request('file://" + png + "').load()).getBytes().length",
         std::to_string(fs::file_size(png))},
        {"a file URL of a FIFO", "await new Request('file://" + pipe + "').load()",
         "The file " + pipe + " cannot be loaded: it is not a regular file."},
        {"a file URL of a device", "await new Request('file:///dev/null').loadString()",
         "The file /dev/null cannot be loaded: it is not a regular file."},
        // A generated file reports no size; this one describes the whole address space.
        {"a file URL of a file that hardly ends", "await new Request('file:///proc/self/pagemap').load()",
         "The file is larger than 67108864 bytes."},
        {"a file URL of a generated file", "(await new Request('file:///proc/self/status').loadString()).slice(0, 5)",
         "Name:"},
    };
    for (const auto& c : cases) {
        test::ScriptRun run;
        ASSERT_TRUE(run.run("try { log(String(" + c.expression + ")) } catch (e) { log(e.message) }",
                            test::ScriptRun::inlineInfo(), 30000))
            << c.name;
        EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:" + c.logged})) << c.name;
    }
}

}  // namespace
}  // namespace velmora
