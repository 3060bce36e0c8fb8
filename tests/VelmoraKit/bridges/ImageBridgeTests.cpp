// Images made from bytes and images shared with a run, as scripts see them through
// the real Executor.

#include "VelmoraKit/core/ScriptInputItem.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>

namespace velmora {
namespace {

// The colour is packed with red in the highest byte and alpha in the lowest: 0x00ff00ff is opaque
// green.
GRef<GdkPixbuf> filledPixbuf(int width, int height, guint32 rgba) {
    GRef<GdkPixbuf> pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), rgba);
    return pixbuf;
}

// Gives the path back as a string, ready to be put into a script's source. A failed save marks the
// test as failed but does not stop it.
std::string savePNG(const std::filesystem::path& path, int width, int height) {
    auto pixbuf = filledPixbuf(width, height, 0x336699ff);
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr));
    return path.string();
}

// Every call has a run of its own, so the lines logged by one script never mix with those of
// another.
std::vector<std::string> runScript(const std::string& source) {
    test::ScriptRun run;
    EXPECT_TRUE(run.run(source));
    return run.delegate.logs();
}

// Each case is a whole script, of which only the first logged line is compared. The pictures are
// not square, so swapped width and height would show.
TEST(ImageFromData, MakesAnImageOnlyFromImageBytes) {
    auto dir = test::makeTempDir("image-from-data");
    const std::string png = savePNG(dir / "wide.png", 37, 11);
    const std::string jpeg = (dir / "tall.jpg").string();
    {
        auto pixbuf = filledPixbuf(9, 21, 0x00ff00ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), jpeg.c_str(), "jpeg", nullptr, nullptr));
    }
    // A PNG cut after its header: the signature is right, the pixels are missing.
    std::string bytes;
    {
        std::ifstream in(png, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Makes sure the cut below removes something. A PNG's signature and header chunk take 8 + 25 =
    // 33 bytes, so 40 bytes still state the size but end 7 bytes into the next chunk.
    ASSERT_GT(bytes.size(), 40u);
    test::writeFile(dir / "truncated.png", bytes.substr(0, 40));

    struct Case {
        const char* name;
        std::string source;
        const char* logged;
    };
    // Paths are set between single quotes in the script, so they must hold no quote or backslash.
    // The doubled backslash in "\\0.txt" reaches the script as its own escape for a null
    // character.
    const Case cases[] = {
        {"a PNG keeps its size", "const i = Image.fromData(Data.fromFile('" + png + "')); log((i instanceof Image) + ' ' + i.size.width + 'x' + i.size.height)",
         "log:true 37x11"},
        {"a JPEG keeps its size", "const i = Image.fromData(Data.fromFile('" + jpeg + "')); log(i.size.width + 'x' + i.size.height)",
         "log:9x21"},
        {"bytes of an image made by the script", "const d = Data.fromPNG(Image.fromFile('" + png + "')); log(Image.fromData(d).size.width)",
         "log:37"},
        {"text is no image", "log(Image.fromData(Data.fromString('hello, not a picture')))", "log:null"},
        {"no bytes are no image", "log(Image.fromData(Data.fromBase64String('')))", "log:null"},
        {"a path with a null character names no file, not the file before it",
         "log(Data.fromFile('" + png + "\\0.txt') + ' ' + Image.fromFile('" + png + "\\0.txt'))", "log:null null"},
        {"a truncated PNG is no image", "log(Image.fromData(Data.fromFile('" + (dir / "truncated.png").string() + "')))", "log:null"},
        {"each call makes a new Image", "const d = Data.fromFile('" + png + "'); log(Image.fromData(d) !== Image.fromData(d))", "log:true"},
        {"a string is not Data",
         "let r = 'unset'; try { r = Image.fromData('" + png + "') } catch (e) { log(e.message) } log(r)",
         "log:Expected value of type Data but got value of type string."},
    };
    for (const auto& c : cases) {
        auto logs = runScript(c.source);
        // Stops here when a script logged nothing, as front() on an empty list is undefined.
        ASSERT_FALSE(logs.empty()) << c.name;
        EXPECT_EQ(logs.front(), c.logged) << c.name;
    }
    // Bad bytes give null without an exception; a wrong argument type raises and the call yields nothing.
    EXPECT_EQ(runScript("try { log(Image.fromData(Data.fromString('x'))) } catch (e) { log('threw ' + e.message) }"),
              (std::vector<std::string>{"log:null"}));
}

// Shared items reach the script as args.images, with the text item left out and the order kept.
TEST(ScriptArgumentImages, EachSharedImageIsAnImageWithItsSizeInOrder) {
    auto small = filledPixbuf(4, 3, 0xff0000ff);
    auto large = filledPixbuf(200, 100, 0x0000ffff);
    test::ScriptRun run;
    run.request.arguments.inputItems = {ScriptInputItem::image(platform::PlatformImage::fromPixbuf(small.get())),
                                ScriptInputItem::plainText("between"),
                                // Size is in points: 200 x 100 pixels at scale 2.
                                ScriptInputItem::image(platform::PlatformImage::fromPixbuf(large.get(), 2.0))};
    // The large picture is the third item but images[1], because the text between is skipped. Its
    // 200 x 100 pixels at scale 2 give 100x50, while the small one, with no scale given, stays
    // 4x3.
    ASSERT_TRUE(run.run(
        "log(args.images.map(i => (i instanceof Image) + ' ' + i.size.width + 'x' + i.size.height).join(', '))\n"
        "log(Data.fromPNG(args.images[1]) !== null)"));
    EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:true 4x3, true 100x50", "log:true"}));

    // A later run with other shared items sees only those.
    run.request.arguments.inputItems = {ScriptInputItem::plainText("only text")};
    // With no image shared, the script must still get an array, an empty one, so that it can call
    // map or read length without a check.
    ASSERT_TRUE(run.run("log(args.images.length === 0 && Array.isArray(args.images))"));
    // The run object has been used before, so only the newest line is compared.
    EXPECT_EQ(run.delegate.logs().back(), "log:true");
}

}  // namespace
}  // namespace velmora
