// The gallery tab's decisions headless: mapping an index to shown sections, how each
// shows around its items, what a shown position opens, the states of the tab, and the
// one download at a time, against the test server.

#include "Velmora/gallery/GalleryTestServer.h"

#include "Velmora/gallery/model/GalleryScreenModel.h"
#include "Velmora/gallery/model/GalleryScriptDetailsViewModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Takes the place of the tab and turns each delegate call into text. Opened scripts and opened
// addresses go into one list, so a test can check their order across both kinds; presented files
// are kept apart.
class Recorder : public GalleryScreenModelDelegate {
public:
    void galleryScreenModelDidChange() override { ++changes; }
    void galleryScreenModelOpenDetails(const GalleryScript& script) override { opened.push_back("details " + script.title); }
    void galleryScreenModelOpenURL(const std::string& url, bool inApp) override {
        opened.push_back((inApp ? "in app " : "outside ") + url);
    }
    void galleryScreenModelPresentFile(const VelmoraFile& file) override { presented.push_back(file.name); }
    int changes = 0;
    std::vector<std::string> opened, presented;
};

// Six sections, of which three are shown: the carousel is an unknown kind, the second holds only
// unknown items and the one titled Empty has none. Shown positions therefore differ from positions
// in the document: 0 is the untitled featured section, 1 is Triple and 2 is Links. Script B
// downloads from an address that never answers, which keeps its download running for as long as a
// test needs.
const char* kSections = R"({"sections":[
  {"type":"carousel"},
  {"type":"featured","title":"All unknown","items":[{"type":"video"},{"type":"image","contentType":"gif"}]},
  {"type":"featured","items":[{"type":"poster"},
     {"type":"image","contentType":"url","image":{"url":"p.png","size":{"width":1,"height":1}},"url":"https://out.example/","openInApp":false},
     {"type":"script","script":{"title":"Featured","icon":{"color":"red"},"downloadURL":"scripts/notebook.velmora"}}]},
  {"type":"scripts","title":"Empty","layout":{"type":"single"},"items":[]},
  {"type":"scripts","title":"Triple","layout":{"type":"triple"},"items":[
     {"title":"A","icon":{"color":"red"},"downloadURL":"scripts/notebook.velmora","shareURL":"https://velmora.app/gallery/a"},
     {"title":"B","icon":{"color":"red"},"downloadURL":"/stall"}]},
  {"type":"links","title":"Links","items":[{"title":"Mail","url":"mailto:a@b.example","openInApp":false},{"title":"Docs","url":"https://docs.velmora.app/"}]}
]})";

// Gives each test its own server, recorder and model, wired together but not yet loaded. A test
// can still replace the served index before its first load.
class GalleryScreenModelTests : public ::testing::Test {
protected:
    GalleryScreenModelTests() {
        server_.replace("/v1/test.json", kSections);
        // A new cache folder for each test, so an answer stored by an earlier one cannot stand in
        // for the server's.
        model_ = GalleryScreenModel::create(std::make_shared<GalleryClient>(
            server_.url("/v1/test.json"), std::make_shared<GallerySession>(test::makeTempDir("gallery-cache")), 10s));
        model_->setDelegate(&recorder_);
    }
    // Starts the load and runs the main loop until the model is done, since the answer is
    // delivered there. It says nothing about success, and its assertion ends only this helper, so
    // a test that depends on the outcome checks the state itself.
    void loadAndWait() {
        model_->load();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !model_->isReloading(); }, test::scaledTimeout(10000)));
    }
    test::GalleryTestServer server_;
    Recorder recorder_;
    // Declared last and so released first, while the recorder it reports to and the server it
    // reads from still exist.
    std::shared_ptr<GalleryScreenModel> model_;
};

TEST_F(GalleryScreenModelTests, ShownSectionsSkipUnknownAndEmptyOnesAndKeepTheirOwnLayouts) {
    loadAndWait();
    ASSERT_EQ(model_->state(), GalleryScreenModel::State::loaded);
    const auto& sections = model_->sectionViewModels();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_FALSE(sections[0].title);
    // The poster item was dropped, so the picture after it moves to position 0 and the script to
    // 1.
    ASSERT_EQ(sections[0].items.size(), 2u);
    EXPECT_EQ(sections[0].items[0].kind, GalleryItemViewModel::Kind::featuredImage);
    EXPECT_EQ(sections[0].items[1].kind, GalleryItemViewModel::Kind::featuredScript);
    EXPECT_EQ(model_->layoutKind(0).name(), std::string("featured"));
    EXPECT_EQ(model_->layoutKind(1).name(), std::string("triple"));
    EXPECT_EQ(model_->layoutKind(2).name(), std::string("links"));
    EXPECT_FALSE(model_->showsTitle(0));
    // The untitled featured section shows no title, the titled list does.
    EXPECT_TRUE(model_->showsTitle(1));
    // Three sections are shown, so 3 is the first invalid position. Asking for it throws instead
    // of giving some default layout.
    EXPECT_THROW(model_->layoutKind(3), std::out_of_range);
    try {
        model_->showsTitle(3);
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Asked whether to show title of section at index 3 but we only have 3 section(s).");
    }

    // What a shown position opens: the record it was made from.
    model_->select(0, 0);
    // Positions are the section first, then the item within it, both counted among what is shown.
    // The expected list follows the order of these calls: the picture and the mail link have
    // openInApp set to false and go outside, while the Docs link says nothing and opens in the
    // app.
    model_->select(0, 1);
    model_->select(1, 1);
    model_->select(2, 0);
    model_->select(2, 1);
    EXPECT_EQ(recorder_.opened, (std::vector<std::string>{"outside https://out.example/", "details Featured", "details B",
                                                          "outside mailto:a@b.example", "in app https://docs.velmora.app/"}));
}

TEST_F(GalleryScreenModelTests, EachSectionShowsItsTitleRowsAndHairlineByItsLayout) {
    // Replaced before the first load, so the model never reads the sections the fixture set up.
    server_.replace("/v1/test.json", R"({"sections":[
      {"type":"featured","items":[{"type":"script","script":{"title":"F","icon":{"color":"red"},"downloadURL":"f.velmora"}}]},
      {"type":"featured","title":"Picks","items":[{"type":"script","script":{"title":"G","icon":{"color":"red"},"downloadURL":"g.velmora"}}]},
      {"type":"scripts","title":"One","layout":{"type":"single"},"items":[{"title":"A","icon":{"color":"red"},"downloadURL":"a.velmora"}]},
      {"type":"scripts","layout":{"type":"double"},"items":[{"title":"B","icon":{"color":"red"},"downloadURL":"b.velmora"}]},
      {"type":"scripts","title":"Three","layout":{"type":"triple"},"items":[{"title":"C","icon":{"color":"red"},"downloadURL":"c.velmora"}]},
      {"type":"links","title":"Links","items":[{"title":"Docs","url":"https://docs.velmora.app/"}]}
    ]})");
    loadAndWait();
    // The fields are title, rows in a group, hairline below, accessible name and accessible
    // description. Single, double and triple lists stack 1, 2 and 3 rows, and only script lists
    // have the hairline. A section without a title is announced as Featured, even when it is a
    // double list, and the description is the layout's name.
    const GallerySectionDisplay expected[] = {
        {std::nullopt, 1, false, "Featured", "featured"},
        {"Picks", 1, false, "Picks", "featured"},
        {"One", 1, true, "One", "single"},
        {std::nullopt, 2, true, "Featured", "double"},
        {"Three", 3, true, "Three", "triple"},
        // Links are a plain column under no title of their own.
        {std::nullopt, 1, false, "Links", "links"},
    };
    // An assertion and not an expectation, because the loop indexes the model by the length of the
    // expected table.
    ASSERT_EQ(model_->sectionViewModels().size(), std::size(expected));
    for (std::size_t s = 0; s < std::size(expected); ++s) {
        const auto display = model_->sectionDisplay(s);
        EXPECT_EQ(display.title, expected[s].title) << s;
        EXPECT_EQ(display.rowsPerGroup, expected[s].rowsPerGroup) << s;
        EXPECT_EQ(display.hairlineBelow, expected[s].hairlineBelow) << s;
        EXPECT_EQ(display.accessibleName, expected[s].accessibleName) << s;
        EXPECT_EQ(display.accessibleDescription, expected[s].accessibleDescription) << s;
    }
    EXPECT_THROW(model_->sectionDisplay(std::size(expected)), std::out_of_range);
}

// Comparing view models from two readings tells the tab what changed. Script and picture items get
// new ids at each reading and so always count as changed; links compare by content.
TEST_F(GalleryScreenModelTests, ViewModelsCompareAsTheTabNeedsAcrossReadings) {
    loadAndWait();
    // A copy on purpose: the reload replaces the model's sections, and a reference would then show
    // the new ones.
    auto first = model_->sectionViewModels();
    model_->reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !model_->isReloading(); }, test::scaledTimeout(10000)));
    const auto& second = model_->sectionViewModels();
    EXPECT_NE(first[0], second[0]) << "script and picture items are new at every reading";
    EXPECT_NE(first[1].items[0], second[1].items[0]);
    EXPECT_EQ(first[2], second[2]) << "an unchanged links section stays equal";
    // Equal sections must also hash alike, or a hashed lookup would miss them.
    EXPECT_EQ(first[2].hash(), second[2].hash());

    auto& script = *first[1].items[0].script;
    auto hash = script.hash();
    script.setDownloading(true);
    // Whether a script is downloading is left out of the hash. A download that starts while the
    // view model is used as a key must not move it to another place.
    EXPECT_EQ(script.hash(), hash);
    // Wraps the very same script object under another kind, so only the kind can make the two
    // differ.
    GalleryItemViewModel featured{GalleryItemViewModel::Kind::featuredScript, first[1].items[0].script, {}, {}};
    EXPECT_NE(featured, first[1].items[0]) << "a featured script is never a list script";
}

TEST_F(GalleryScreenModelTests, AFailedFirstLoadShowsTheErrorAndRetryLoads) {
    // A model of its own, with nothing listening at its address and an empty cache folder, so
    // there is neither an answer nor an older copy to show.
    auto model = GalleryScreenModel::create(std::make_shared<GalleryClient>(
        "http://127.0.0.1:1/v1/index.json", std::make_shared<GallerySession>(test::makeTempDir("gallery-cache")), 10s));
    model->load();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !model->isReloading(); }, test::scaledTimeout(10000)));
    EXPECT_EQ(model->state(), GalleryScreenModel::State::failed);
    EXPECT_FALSE(model->errorMessage().empty());

    // A failed reload with sections shown keeps them and shows no error.
    loadAndWait();
    // From here on the server sends text that is no index. The reload reaches it and fails while
    // decoding, with sections already on screen.
    server_.replace("/v1/test.json", "<html>");
    model_->reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !model_->isReloading(); }, test::scaledTimeout(10000)));
    EXPECT_EQ(model_->state(), GalleryScreenModel::State::loaded);
    // The old sections stay in full, so the failed answer was thrown away before it touched them.
    EXPECT_EQ(model_->sectionViewModels().size(), 3u);
    EXPECT_TRUE(model_->errorMessage().empty());
}

TEST_F(GalleryScreenModelTests, AShareURLWaitsForTheIndexAndOpensItsScriptOnce) {
    // Both requests come before any index is loaded. The first address belongs to no script, and
    // it must neither open something nor get in the way of the second.
    model_->openGalleryScript("https://velmora.app/gallery/nothing");
    model_->openGalleryScript("https://velmora.app/gallery/a");
    loadAndWait();
    // One entry means that the waiting address was used once when the index arrived.
    EXPECT_EQ(recorder_.opened, (std::vector<std::string>{"details A"}));
    model_->openGalleryScript("https://velmora.app/gallery/a");
    // No main loop runs between the call and this check, so the script was found and opened within
    // the call itself.
    EXPECT_EQ(recorder_.opened.size(), 2u) << "with an index it opens at once";
}

TEST_F(GalleryScreenModelTests, ANewDownloadCancelsTheOldOneWhoseAnswerLeavesTheNewOneSpinning) {
    loadAndWait();
    // The pointers are copied out of the model, so they share ownership of the two scripts used
    // through the rest of the test.
    auto stalled = model_->sectionViewModels()[1].items[1].script;   // B: a server that never answers
    auto quick = model_->sectionViewModels()[1].items[0].script;     // A: the notebook
    stalled->requestDownload();
    EXPECT_TRUE(stalled->isDownloading());
    std::vector<bool> quickStates;
    // The observer is called at once with the current state, which gives the leading false in the
    // list checked below.
    auto subscription = quick->observeDownloading([&](bool downloading) { quickStates.push_back(downloading); });
    quick->requestDownload();
    // Checked before the main loop runs again: the spinner stops inside the new request, not when
    // the cancelled answer comes in.
    EXPECT_FALSE(stalled->isDownloading()) << "the replaced download stops spinning at once";
    EXPECT_TRUE(quick->isDownloading());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !recorder_.presented.empty(); }, test::scaledTimeout(10000)));
    EXPECT_EQ(recorder_.presented, (std::vector<std::string>{"Notebook"}));
    EXPECT_FALSE(quick->isDownloading());
    // Once the file is presented the model holds no current download, so the next request starts
    // with nothing to cancel.
    EXPECT_EQ(model_->currentDownloadViewModel(), nullptr);
    // False on subscribing, two reports of true for the one request, then false at the end.
    // Setting the state to the value it already has is reported too, so observers must cope with
    // repeats.
    EXPECT_EQ(quickStates, (std::vector<bool>{false, true, true, false}));

    // The cancelled answer arrives after a newer download started: that one keeps spinning.
    auto again = model_->sectionViewModels()[1].items[1].script;
    // No reload happened, so this is the same object as stalled. B starts, A replaces it, and B
    // starts once more, which leaves two cancelled downloads whose answers are still to come.
    again->requestDownload();
    quick->requestDownload();
    stalled->requestDownload();
    // The condition is never true, so the loop runs for the full 200 milliseconds and gives those
    // late answers time to arrive.
    test::runMainLoopUntil([] { return false; }, 200);
    EXPECT_TRUE(stalled->isDownloading());
    // B's first download was cancelled on the very object that is downloading now. Telling
    // downloads apart by view model alone would let the old answer stop the new spinner.
    EXPECT_EQ(model_->currentDownloadViewModel(), stalled);
}

TEST_F(GalleryScreenModelTests, ADownloadWithoutAScreenDoesNotSpin) {
    loadAndWait();
    auto script = model_->sectionViewModels()[1].items[0].script;
    // The script is still owned by the local pointer and so outlives the model. A request then has
    // nobody to carry it out, and a spinner started now would have nothing to stop it.
    model_.reset();
    script->requestDownload();
    EXPECT_FALSE(script->isDownloading());
}

TEST(GalleryScriptDetailsViewModelTests, TwoRequestsStartOneDownloadAndThePageListsItsBlocks) {
    GalleryScript script;
    script.title = "T";
    script.description = "";
    script.images = {{"a", {2, 1}}, {"b", {1, 2}}};
    script.links = {GalleryLink{std::nullopt, "L1", "u1", true}, GalleryLink{std::nullopt, "L2", "u2", false}};
    auto viewModel = std::make_shared<GalleryScriptDetailsViewModel>(script);
    // Counts the starts and never reports an end, so the first download counts as still running
    // when the second request comes.
    struct Starter : GalleryScriptDetailsViewModelDelegate {
        int starts = 0;
        void startScriptDownload() override { ++starts; }
        void presentShareSheet(const std::vector<std::string>&, GalleryShareAnchor) override {}
    };
    auto starter = std::make_shared<Starter>();
    viewModel->delegate = starter;
    viewModel->requestDownload();
    viewModel->requestDownload();
    // The view model itself holds back the second request; the delegate does not have to guard
    // against it.
    EXPECT_EQ(starter->starts, 1);
    // At a width of 280 the 2 by 1 picture is 140 high and the 1 by 2 picture 560, and the taller
    // one sets the strip.
    EXPECT_EQ(viewModel->screenshotStripHeight(), 560);

    using Kind = GalleryScriptDetailsItem::Kind;
    std::vector<Kind> kinds;
    for (const auto& item : galleryScriptDetailsItems(*viewModel)) kinds.push_back(item.kind);
    // The page in order: header, the two pictures, the description, then each of the two links
    // behind its own hairline. The description keeps its place although its text is empty.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::header, Kind::spacer, Kind::hairline, Kind::spacer, Kind::image, Kind::image,
                                        Kind::spacer, Kind::hairline, Kind::spacer, Kind::description, Kind::spacer,
                                        Kind::hairline, Kind::link, Kind::hairline, Kind::link}));
}

// The text becomes markup, so everything outside the links has to be escaped or a description
// could bring its own tags.
TEST(GalleryDescriptionTests, AddressesInADescriptionBecomeLinksAndTheRestStaysText) {
    // Only http and https addresses become links. Punctuation after an address, such as a full
    // stop, a closing bracket, an exclamation mark or a quote, stays outside it, while the slash
    // at the end of the docs address belongs to it. An ampersand inside an address is escaped both
    // in the href and in the visible text.
    struct Case {
        const char* text;
        const char* markup;
    } cases[] = {
        {"No links here.", "No links here."},
        {"See https://docs.velmora.app/ for more.", "See <a href=\"https://docs.velmora.app/\">https://docs.velmora.app/</a> for more."},
        {"End: http://a.example/x?y=1&z=2.", "End: <a href=\"http://a.example/x?y=1&amp;z=2\">http://a.example/x?y=1&amp;z=2</a>."},
        {"(https://a.example) and https://b.example!",
         "(<a href=\"https://a.example\">https://a.example</a>) and <a href=\"https://b.example\">https://b.example</a>!"},
        {"<b>not markup</b> & \"https://q.example\"", "&lt;b&gt;not markup&lt;/b&gt; &amp; &quot;<a href=\"https://q.example\">https://q.example</a>&quot;"},
        {"ftp://a.example and mailto:x@y.example stay text", "ftp://a.example and mailto:x@y.example stay text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(galleryDescriptionMarkup(c.text), c.markup);
    }
}

// Sharing hands the one share URL to the delegate with the anchor; without a share URL
// or a delegate nothing is shown.
TEST(GalleryScriptDetailsViewModelTests, ShareHandsTheShareURLToTheDelegateOnlyWhenThereAreBoth) {
    // Keeps what it was handed, items and anchor together, so a test can see both the call and its
    // arguments.
    struct Sharer : GalleryScriptDetailsViewModelDelegate {
        std::vector<std::pair<std::vector<std::string>, GalleryShareAnchor>> shared;
        void startScriptDownload() override {}
        void presentShareSheet(const std::vector<std::string>& items, GalleryShareAnchor anchor) override {
            shared.emplace_back(items, anchor);
        }
    };
    // Only its address matters: it stands for the control the share sheet is anchored to and has
    // to come through unchanged.
    const int button = 0;
    struct Case {
        const char* name;
        std::optional<std::string> shareURL;
        bool delegate;
        bool shares;
    } cases[] = {{"both", "https://velmora.app/gallery/x", true, true},
                 {"no share URL", std::nullopt, true, false},
                 {"no delegate", "https://velmora.app/gallery/x", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GalleryScript script;
        script.title = "T";
        script.shareURL = c.shareURL;
        GalleryScriptDetailsViewModel viewModel(script);
        auto sharer = std::make_shared<Sharer>();
        // The sharer exists in all three cases but is connected only in some, so its empty list
        // can be checked when there is no delegate.
        if (c.delegate) viewModel.delegate = sharer;
        viewModel.share(&button);
        // An assertion, because the checks below read the first entry.
        ASSERT_EQ(sharer->shared.size(), c.shares ? 1u : 0u);
        if (c.shares) {
            EXPECT_EQ(sharer->shared[0].first, std::vector<std::string>{"https://velmora.app/gallery/x"});
            EXPECT_EQ(sharer->shared[0].second, &button);
        }
    }
}

}  // namespace
}  // namespace velmora
