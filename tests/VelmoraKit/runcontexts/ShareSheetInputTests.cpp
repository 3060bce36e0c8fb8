/*
 * Follows shared items on their way to a script: the extractor gathers them from item providers,
 * and the coder writes them to a folder with a spec.json and reads them back. Fake providers
 * answer a load at once, hold it back or finish it on another thread, and recorder delegates keep
 * what was reported along with a count. The extractor tests read the recorder straight after the
 * call or after joining the threads. The coder reports later, so its tests turn the main loop
 * until the count rises, and they share one folder on disk that is emptied before each test.
 */
#include "VelmoraKit/runcontexts/ScriptInputItemCoder.h"
#include "VelmoraKit/runcontexts/ScriptInputItemExtractor.h"

#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace velmora {
namespace {
namespace fs = std::filesystem;

// Colours the pixels by position, so that swapped or moved pixels show up in a comparison. Pixel
// (2, 1) gets red 80, green 60, blue 77. Red wraps from x = 7 and green from y = 5, beyond the
// sizes used here.
platform::PlatformImage makeImage(int width, int height) {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    // Rows may be padded, so they are stepped by the stride and not by width * 4.
    int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four bytes a pixel, because the pixbuf was created with an alpha channel.
            guint8* p = pixels + y * stride + x * 4;
            p[0] = static_cast<guint8>(x * 40);
            p[1] = static_cast<guint8>(y * 60);
            p[2] = 77;
            p[3] = 255;
        }
    return platform::PlatformImage::fromPixbuf(pixbuf.get());
}

// ---- extractor ----

struct FakeProvider : ItemProvider {
    // What the provider claims to offer. It is separate from `items`, so a test can announce a
    // type whose load then fails.
    std::vector<std::string> types;
    std::map<std::string, LoadedItem> items;  // by type identifier
    // The answer to loadObject(). When unset, the load completes with an empty item and no error.
    std::optional<LoadedItem> object;
    // Counts loads of both sorts, so a test can prove that a provider was never asked.
    int loads = 0;

    std::vector<std::string> registeredTypeIdentifiers() const override { return types; }
    // Completes before returning, which is why most extractor tests need no waiting.
    void loadObject(ObjectClass, Completion completion) override {
        loads++;
        completion(object.value_or(LoadedItem{}), std::nullopt);
    }
    void loadItem(const std::string& type, Completion completion) override {
        loads++;
        auto it = items.find(type);
        // A type without an entry is the way to provoke a provider error; its text names the type
        // that was asked for.
        if (it == items.end()) return completion(LoadedItem{}, std::string("nothing for ") + type);
        completion(it->second, std::nullopt);
    }
};

// Keeps the latest list and the latest error side by side; neither report clears the other. A test
// that extracts repeatedly has to reset them or go by `calls`.
struct ExtractorRecorder : ScriptInputItemExtractorDelegate {
    std::optional<std::vector<ScriptInputItem>> items;
    std::optional<ScriptInputItemExtractorError> error;
    int calls = 0;
    void scriptInputItemExtractorDidExtract(ScriptInputItemExtractor&, const std::vector<ScriptInputItem>& i) override { items = i; calls++; }
    void scriptInputItemExtractorFailedExctracting(ScriptInputItemExtractor&, const ScriptInputItemExtractorError& e) override { error = e; calls++; }
};

std::shared_ptr<FakeProvider> provider(std::vector<std::string> types) {
    auto p = std::make_shared<FakeProvider>();
    p->types = std::move(types);
    return p;
}

TEST(ScriptInputItemExtractorTest, EachApplyingKindAddsItsItemInOrder) {
    auto text = provider({"public.plain-text"});
    text->object = LoadedItem{LoadedItem::Text{"hello"}};
    auto file = provider({"public.file-url"});
    // The provider announces just the file URL type but is loaded under both types, so one
    // attachment gives two items: a file path and a URL.
    file->items["public.file-url"] = LoadedItem{LoadedItem::URLObject{"file:///tmp/a/../b.txt"}};
    file->items["public.url"] = LoadedItem{LoadedItem::URLObject{"file:///tmp/a/../b.txt"}};
    // Announces the image type first, yet its text comes out before its image: the order within an
    // attachment follows the kinds, not the announced list. No object is set, so the text "hi" has
    // to come from the bytes stored under "public.text".
    auto mixed = provider({"public.jpeg", "public.plain-text"});
    mixed->items["public.text"] = LoadedItem{LoadedItem::Data{{'h', 'i'}}};
    mixed->items["public.image"] = LoadedItem{LoadedItem::Image{makeImage(2, 2)}};

    auto extractor = ScriptInputItemExtractor::create();
    auto recorder = std::make_shared<ExtractorRecorder>();
    extractor->delegate = recorder;
    ASSERT_TRUE(extractor->extract({{{text, file}}, {{mixed}}}, {"public.text", "public.url", "public.image"}));
    ASSERT_TRUE(recorder->items);
    const auto& items = *recorder->items;
    // One item from the text, two from the file and two from the mixed attachment, which belongs
    // to a second extension item.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>(items[0].value).text, "hello");
    // The file path is normalised, from /tmp/a/../b.txt to /tmp/b.txt, while the URL item below
    // keeps the text as it was given.
    EXPECT_EQ(std::get<ScriptInputItem::FileURL>(items[1].value).path, "/tmp/b.txt");
    EXPECT_EQ(std::get<ScriptInputItem::URL>(items[2].value).text, "file:///tmp/a/../b.txt");
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>(items[3].value).text, "hi");
    EXPECT_TRUE(std::holds_alternative<ScriptInputItem::Image>(items[4].value));
    EXPECT_FALSE(extractor->isExtracting());
}

TEST(ScriptInputItemExtractorTest, GateAndEmptyInputsReportAnEmptyListAtOnce) {
    auto url = provider({"public.url"});
    auto extractor = ScriptInputItemExtractor::create();
    auto recorder = std::make_shared<ExtractorRecorder>();
    extractor->delegate = recorder;
    // Neither an unrelated type nor an empty set lets the URL through. Both still report a list,
    // with nothing in it.
    for (auto limit : {std::set<std::string>{"public.image"}, std::set<std::string>{}}) {
        // Otherwise the list from the first round would satisfy the check in the second.
        recorder->items.reset();
        ASSERT_TRUE(extractor->extract({{{url}}}, limit));
        ASSERT_TRUE(recorder->items);
        EXPECT_TRUE(recorder->items->empty());
    }
    // The gate is applied before loading, so a type that is not accepted costs no load.
    EXPECT_EQ(url->loads, 0);
    ASSERT_TRUE(extractor->extract({}, {"public.url"}));
    // Two reports from the loop and one for the extraction without any extension items.
    EXPECT_EQ(recorder->calls, 3);
}

TEST(ScriptInputItemExtractorTest, DataForAURLFailsWithUnknownAndDropsGatheredItems) {
    auto text = provider({"public.plain-text"});
    // Loaded successfully before the URL fails, yet it must not be reported.
    text->object = LoadedItem{LoadedItem::Text{"kept?"}};
    auto url = provider({"public.url"});
    // Bytes are no URL. The load itself succeeds, so the failure is of kind unknown and not a
    // provider error.
    url->items["public.url"] = LoadedItem{LoadedItem::Data{{1, 2}}};
    auto missing = provider({"public.url"});

    auto extractor = ScriptInputItemExtractor::create();
    auto recorder = std::make_shared<ExtractorRecorder>();
    extractor->delegate = recorder;
    // "public.data" is not the announced type of either provider, but it is broad enough to let
    // the URL through, as the failure shows.
    extractor->extract({{{text, url}}}, {"public.data"});
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->kind, ScriptInputItemExtractorError::Kind::unknown);
    EXPECT_FALSE(recorder->items);

    // The same extractor is used again, so a failure must leave it ready for another extraction.
    // This provider has nothing stored, and its own error text is passed on as the underlying one.
    extractor->extract({{{missing}}}, {"public.url"});
    EXPECT_EQ(recorder->error->kind, ScriptInputItemExtractorError::Kind::itemProviderError);
    EXPECT_EQ(recorder->error->underlying, "nothing for public.url");
}

// Keeps the completion instead of calling it, which holds the extraction open for as long as the
// test needs.
struct DeferredProvider : FakeProvider {
    Completion pending;
    void loadObject(ObjectClass, Completion completion) override { pending = std::move(completion); }
};

TEST(ScriptInputItemExtractorTest, BusyExtractorRefusesASecondExtraction) {
    auto slow = std::make_shared<DeferredProvider>();
    slow->types = {"public.plain-text"};
    auto extractor = ScriptInputItemExtractor::create();
    auto recorder = std::make_shared<ExtractorRecorder>();
    extractor->delegate = recorder;
    ASSERT_TRUE(extractor->extract({{{slow}}}, {"public.text"}));
    // With no items this would normally report at once. While busy it returns false and reports
    // nothing, so the count stays at 0.
    EXPECT_FALSE(extractor->extract({}, {"public.text"}));
    EXPECT_EQ(recorder->calls, 0);
    // Called once and dropped, as a real provider does: a kept completion would hold
    // the extraction, and with it this provider, for ever.
    std::exchange(slow->pending, nullptr)(LoadedItem{LoadedItem::Text{"done"}}, std::nullopt);
    EXPECT_EQ(recorder->calls, 1);
    // "public.url" is offered by two providers but counted once, which leaves two types.
    EXPECT_EQ(ScriptInputItemExtractor::availableTypeIdentifiers({{{provider({"public.url"})}}, {{provider({"public.url", "public.plain-text"})}}}).size(), 2u);
}

// Loads that complete at once (the items of `velmora --share`, already in memory) and
// loads that complete later on other threads, a great many of them: every item arrives,
// in order, with one report, and the walk does not nest a call per item (a hundred
// thousand nested walks overflow the stack).
TEST(ScriptInputItemExtractorTest, ManyAttachmentsCompletingAtOnceOrOnOtherThreadsKeepTheirOrder) {
    struct Case { const char* name; size_t count; size_t everyNthOnAThread; };
    // 0 means that no load uses a thread. With 7, the loads 0, 7, 14 and so on up to 1995 do,
    // which is 286 of the 2000.
    for (const auto& test : {Case{"all at once", 100000, 0}, Case{"some on other threads", 2000, 7}}) {
        SCOPED_TRACE(test.name);
        struct ThreadedProvider : FakeProvider {
            bool onAThread = false;
            std::vector<std::thread>* threads = nullptr;
            std::mutex* threadsMutex = nullptr;
            void loadObject(ObjectClass c, Completion completion) override {
                if (!onAThread) return FakeProvider::loadObject(c, std::move(completion));
                // The walk can continue on a load's thread, so this may run there while the main
                // thread reads the same list.
                std::lock_guard lock(*threadsMutex);
                // The thread uses the provider through a plain pointer. That holds because `item`
                // keeps the providers until after the joins below.
                threads->emplace_back([this, completion = std::move(completion)] { completion(*object, std::nullopt); });
            }
        };
        std::vector<std::thread> threads;
        std::mutex threadsMutex;
        ExtensionItem item;
        for (size_t i = 0; i < test.count; ++i) {
            auto p = std::make_shared<ThreadedProvider>();
            p->types = {"public.plain-text"};
            p->object = LoadedItem{LoadedItem::Text{std::to_string(i)}};
            // The count is tested first, since a remainder by 0 is undefined.
            p->onAThread = test.everyNthOnAThread && i % test.everyNthOnAThread == 0;
            p->threads = &threads;
            p->threadsMutex = &threadsMutex;
            item.attachments.push_back(p);
        }
        auto extractor = ScriptInputItemExtractor::create();
        auto recorder = std::make_shared<ExtractorRecorder>();
        extractor->delegate = recorder;
        ASSERT_TRUE(extractor->extract({item}, {"public.text"}));
        // A load's thread is started by the walk, which runs on a thread started before
        // it (or ran here): once every thread listed has ended, the walk has too.
        for (size_t joined = 0;; ++joined) {
            std::thread next;
            {
                // The lock covers the look at the list and the move, not the join. The thread
                // being waited for may need the same lock to add the next one, and holding it here
                // would block both for ever.
                std::lock_guard lock(threadsMutex);
                if (joined == threads.size()) break;
                // Moved out of the list, because a thread added during the join can make the
                // vector relocate its elements.
                next = std::move(threads[joined]);
            }
            next.join();
        }
        // The joins come first, so the reports made on other threads have happened and can be read
        // here without a lock.
        ASSERT_EQ(recorder->calls, 1);
        ASSERT_TRUE(recorder->items);
        ASSERT_EQ(recorder->items->size(), test.count);
        for (size_t i = 0; i < test.count; ++i)
            ASSERT_EQ(std::get<ScriptInputItem::PlainText>((*recorder->items)[i].value).text, std::to_string(i));
        EXPECT_FALSE(extractor->isExtracting());
    }
}

// ---- coder ----

struct CoderRecorder : ScriptInputItemCoderDelegate {
    // Rises with each of the four reports. The fixture's encode() and decode() wait for it,
    // whatever the outcome was.
    int calls = 0;
    // Never set back to false, so it proves a success only for a test's first encoding.
    bool encoded = false;
    std::optional<ScriptInputItemCoderError> encodeError, decodeError;
    std::optional<std::vector<ScriptInputItem>> decoded;
    void scriptInputItemCoderDidEncode(ScriptInputItemCoder&) override { encoded = true; calls++; }
    void scriptInputItemCoderFailedEncoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& e) override { encodeError = e; calls++; }
    void scriptInputItemCoderDidDecode(ScriptInputItemCoder&, const std::vector<ScriptInputItem>& i) override { decoded = i; calls++; }
    void scriptInputItemCoderFailedDecoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& e) override { decodeError = e; calls++; }
};

// One coder and one recorder per test. The coder's folder is the same for all of these tests and
// holds files from the previous one until SetUp removes it.
class ScriptInputItemCoderTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptInputItemCoder> coder = ScriptInputItemCoder::create();
    std::shared_ptr<CoderRecorder> recorder = std::make_shared<CoderRecorder>();
    void SetUp() override {
        coder->delegate = recorder;
        std::error_code ignored;
        // The overload with an error code does not throw if the removal fails.
        fs::remove_all(ScriptInputItemCoder::folder(), ignored);
    }
    // Waits for a report, not for success, so the test still has to look at `encoded` or
    // `encodeError`. A failed ASSERT in here ends this helper but not the test that called it.
    void encode(std::vector<ScriptInputItem> items) {
        int before = recorder->calls;
        ASSERT_TRUE(coder->encode(std::move(items)));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls > before; }));
    }
    void decode() {
        int before = recorder->calls;
        coder->decode();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls > before; }));
    }
    // Puts a specification in place without the encoder, for contents the encoder would not write.
    // SetUp has removed the folder, so it is created first.
    void writeSpec(const std::string& text) {
        fs::create_directories(ScriptInputItemCoder::folder());
        test::writeFile(ScriptInputItemCoder::folder() / "spec.json", text);
    }
};

TEST_F(ScriptInputItemCoderTest, RoundTripKeepsOrderTextsImagesAndFiles) {
    fs::path shared = test::makeTempDir("shared") / "notes.txt";
    test::writeFile(shared, "file body");
    // The orientation must survive next to the pixels, so a value other than the usual upright one
    // is used.
    auto image = makeImage(3, 2).withScaleAndOrientation(2.0, platform::ImageOrientation::right);
    // Quotes, a backslash and a line break have to be escaped in JSON and come back unchanged.
    const std::string tricky = "say \"hi\"\\\nnext line";
    encode({ScriptInputItem::plainText(tricky), ScriptInputItem::image(image), ScriptInputItem::url("https://example.com/a?b=c"),
            ScriptInputItem::fileURL(shared.string())});
    ASSERT_TRUE(recorder->encoded);

    // Exactly the specification, one image file named by an upper-case UUID and the copy.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ScriptInputItemCoder::folder())) names.push_back(entry.path().filename());
    // In byte order digits and capitals come before small letters, so the UUID is first, then
    // notes.txt, then spec.json.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], "notes.txt");
    // 32 hexadecimal digits and 4 hyphens, which leaves no room for a file extension.
    EXPECT_EQ(names[0].size(), 36u);
    // g_ascii_strup returns a new string that the caller must free, so it goes straight into an
    // owning pointer.
    GCharPtr upper(g_ascii_strup(names[0].c_str(), -1));
    EXPECT_EQ(names[0], upper.get());
    EXPECT_EQ(names[2], "spec.json");

    decode();
    ASSERT_TRUE(recorder->decoded);
    const auto& items = *recorder->decoded;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>(items[0].value).text, tricky);
    const auto& decodedImage = std::get<ScriptInputItem::Image>(items[1].value).image;
    EXPECT_EQ(decodedImage.orientation(), platform::ImageOrientation::right);
    EXPECT_TRUE(decodedImage.hasSamePixels(image));
    EXPECT_EQ(std::get<ScriptInputItem::URL>(items[2].value).text, "https://example.com/a?b=c");
    fs::path copy = std::get<ScriptInputItem::FileURL>(items[3].value).path;
    // The script is given the copy in the coder's folder and not the path that was shared; the
    // shared file stays where it was, with its content unchanged.
    EXPECT_EQ(copy, ScriptInputItemCoder::folder() / "notes.txt");
    EXPECT_EQ(test::readFile(copy), "file body");
    EXPECT_EQ(test::readFile(shared), "file body");
}

TEST_F(ScriptInputItemCoderTest, EmptyListAndBusyCoder) {
    // Called without the fixture's helper, which would wait for the report; the coder has to be
    // still busy when the second call comes.
    ASSERT_TRUE(coder->encode({}));
    EXPECT_FALSE(coder->encode({ScriptInputItem::plainText("second")}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls == 1; }));
    // Leaves 50 ms for a report from the refused call, which must not come.
    test::runMainLoopUntil([] { return false; }, 50);
    EXPECT_EQ(recorder->calls, 1);
    // An empty list is still written, so that decoding gives an empty list and not an error.
    EXPECT_EQ(test::readFile(ScriptInputItemCoder::folder() / "spec.json"), "[]");
    decode();
    ASSERT_TRUE(recorder->decoded);
    EXPECT_TRUE(recorder->decoded->empty());
}

TEST_F(ScriptInputItemCoderTest, SameNamedFilesFailAndRemoveTheFolder) {
    fs::path a = test::makeTempDir("a") / "same.txt", b = test::makeTempDir("b") / "same.txt";
    test::writeFile(a, "a");
    test::writeFile(b, "b");
    // Fills the folder first, to show that the failure below removes the result of an earlier
    // encoding too.
    encode({ScriptInputItem::plainText("first run")});
    // Copies keep the name of the original, so both files would become same.txt in the one folder.
    encode({ScriptInputItem::fileURL(a.string()), ScriptInputItem::fileURL(b.string())});
    ASSERT_TRUE(recorder->encodeError);
    EXPECT_FALSE(fs::exists(ScriptInputItemCoder::folder()));
    decode();
    ASSERT_TRUE(recorder->decodeError);
    // The specification went with the folder, so this is a read failure and not corrupt data.
    EXPECT_EQ(recorder->decodeError->kind, ScriptInputItemCoderError::Kind::failedReadingFileData);
}

TEST_F(ScriptInputItemCoderTest, AFileNamedInAnotherEncodingReachesTheScriptUnderAUTF8Name) {
    // A Latin-1 name, as files copied from old media have: its path as text would be empty.
    fs::path shared = test::makeTempDir("latin1") / "caf\xe9 menu.txt";
    test::writeFile(shared, "body");
    // The text after the file shows that the renamed copy neither drops nor moves later items.
    encode({ScriptInputItem::fileURL(shared.string()), ScriptInputItem::plainText("after")});
    ASSERT_TRUE(recorder->encoded) << (recorder->encodeError ? recorder->encodeError->description : "");
    decode();
    ASSERT_TRUE(recorder->decoded);
    ASSERT_EQ(recorder->decoded->size(), 2u);
    const std::string copy = std::get<ScriptInputItem::FileURL>((*recorder->decoded)[0].value).path;
    EXPECT_TRUE(g_utf8_validate(copy.data(), static_cast<gssize>(copy.size()), nullptr)) << copy;
    EXPECT_EQ(fs::path(copy).parent_path(), ScriptInputItemCoder::folder());
    // Checks just the readable part of the name; what takes the place of the Latin-1 byte is left
    // open.
    EXPECT_NE(fs::path(copy).filename().string().find(" menu.txt"), std::string::npos) << copy;
    EXPECT_EQ(test::readFile(copy), "body");
    EXPECT_EQ(test::readFile(shared), "body");
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>((*recorder->decoded)[1].value).text, "after");
}

TEST_F(ScriptInputItemCoderTest, BadSpecificationsAreRejected) {
    fs::path folder = ScriptInputItemCoder::folder();
    fs::path outside = test::makeTempDir("outside") / "secret.txt";
    // The file exists, so it is refused for where it lies and not because it cannot be found.
    test::writeFile(outside, "secret");
    auto url = [](const fs::path& p) { return "file://" + p.string(); };
    // An empty description means that the text is not compared for that case.
    struct Case { std::string name; std::string spec; ScriptInputItemCoderError::Kind kind; std::string description; };
    // The path through ".." begins with the folder's own path but leads out of it, so comparing
    // the beginning of the text would not be enough to refuse it. The "not an image" entry is well
    // formed and fails later, when the file is read, hence its different kind.
    const std::vector<Case> cases = {
        {"unknown type", R"([{"type":"video"}])", ScriptInputItemCoderError::Kind::dataCorrupted, "Unsupported type \"video\""},
        {"missing type", R"([{"text":"x"}])", ScriptInputItemCoderError::Kind::dataCorrupted, ""},
        {"image without orientation", R"([{"type":"image","fileURL":")" + url(folder / "A") + R"("}])", ScriptInputItemCoderError::Kind::dataCorrupted, ""},
        {"string orientation", R"([{"type":"image","fileURL":")" + url(folder / "A") + R"(","imageOrientation":"3"}])", ScriptInputItemCoderError::Kind::dataCorrupted, ""},
        {"file outside the folder", R"([{"type":"fileURL","fileURL":")" + url(outside) + R"("}])", ScriptInputItemCoderError::Kind::dataCorrupted, ""},
        {"path through ..", R"([{"type":"fileURL","fileURL":")" + url(folder / ".." / "Documents") + R"("}])", ScriptInputItemCoderError::Kind::dataCorrupted, ""},
        {"not an image", R"([{"type":"image","fileURL":")" + url(folder / "A") + R"(","imageOrientation":0}])", ScriptInputItemCoderError::Kind::failedReadingImage, ""},
        {"not JSON", "[{", ScriptInputItemCoderError::Kind::dataCorrupted, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSpec(c.spec);
        // Written after the specification because writeSpec() creates the folder. Its content is
        // no image, which one of the cases relies on.
        test::writeFile(folder / "A", "not an image");
        // An error left by the previous case would otherwise pass for this one.
        recorder->decodeError.reset();
        decode();
        ASSERT_TRUE(recorder->decodeError);
        EXPECT_EQ(recorder->decodeError->kind, c.kind);
        if (!c.description.empty()) {
            EXPECT_EQ(recorder->decodeError->description, c.description);
        }
        EXPECT_TRUE(fs::exists(folder / "spec.json"));  // decoding changes nothing
    }
}

TEST_F(ScriptInputItemCoderTest, TextThatIsNotUTF8IsSharedWithReplacementCharacters) {
    // Shared bytes need not be UTF-8; the share goes through with U+FFFD in their place.
    encode({ScriptInputItem::plainText("caf\xE9 \xFF"), ScriptInputItem::url("https://example.com/\xC3")});
    ASSERT_TRUE(recorder->encoded) << (recorder->encodeError ? recorder->encodeError->description : "");
    decode();
    ASSERT_TRUE(recorder->decoded);
    ASSERT_EQ(recorder->decoded->size(), 2u);
    // Each stray byte gives one U+FFFD. The byte E9 announces a longer sequence but is followed by
    // a space, and that space is kept. In the URL below, C3 is cut off by the end of the text.
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>((*recorder->decoded)[0].value).text, "caf\uFFFD \uFFFD");
    EXPECT_EQ(std::get<ScriptInputItem::URL>((*recorder->decoded)[1].value).text, "https://example.com/\uFFFD");
}

TEST_F(ScriptInputItemCoderTest, DeeplyNestedSpecificationIsRefused) {
    // 100000 open brackets are valid JSON once closed, so the refusal is due to depth alone. It
    // has to arrive as an ordinary decoding error that mentions the limit of 64 levels.
    writeSpec(std::string(100000, '[') + std::string(100000, ']'));
    decode();
    ASSERT_TRUE(recorder->decodeError);
    EXPECT_EQ(recorder->decodeError->kind, ScriptInputItemCoderError::Kind::dataCorrupted);
    EXPECT_NE(recorder->decodeError->description.find("64 levels"), std::string::npos) << recorder->decodeError->description;
}

TEST_F(ScriptInputItemCoderTest, UnknownKeysAreIgnored) {
    // The second entry has a "text" key, which belongs to another type. The type decides which
    // keys are read, so the URL "x:y" is taken and the text is ignored.
    writeSpec(R"([{"type":"plainText","text":"a","extra":1},{"type":"url","url":"x:y","text":"ignored"}])");
    decode();
    ASSERT_TRUE(recorder->decoded);
    ASSERT_EQ(recorder->decoded->size(), 2u);
    EXPECT_EQ(std::get<ScriptInputItem::URL>((*recorder->decoded)[1].value).text, "x:y");
}

}  // namespace
}  // namespace velmora
