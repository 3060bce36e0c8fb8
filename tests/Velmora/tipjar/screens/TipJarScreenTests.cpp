// The tip jar in a real window over a fake store: the products with their buy buttons
// sized alike, the spinner in a buy button's place while a payment runs, the thanks
// after a purchase and the confetti laid over the window when the thanks are closed.

#include "Velmora/tipjar/ConfettiOverlay.h"
#include "Velmora/tipjar/TipJarScreen.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/Style.h"
#include "platform/AppGroup.h"
#include "support/Display.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Stands in for the payment service. Product requests are answered before the call returns, while
// payments and finished transactions are only recorded, so a purchase stays pending until the test
// itself reports a transaction to the queue.
class FakeStoreProvider : public platform::PaymentProvider {
public:
    bool canMakePayments() override { return true; }
    void requestProducts(const std::set<std::string>&, ProductsAnswer answer) override {
        auto product = [](TipJarStore::ProductIdentifier id, double price, const char* title) {
            return platform::StoreProduct{TipJarStore::rawValue(id), title, "Buys the developer something.", price,
                                          "en_US@currency=USD"};
        };
        // The products come as 19.99, 0.99, 4.99, out of price order on purpose of no caller; the
        // test below still finds Coffee in the first cell and $19.99 in the third.
        answer(platform::ProductsResponse{{product(TipJarStore::ProductIdentifier::largeTip, 19.99, "Lunch"),
                                           product(TipJarStore::ProductIdentifier::smallTip, 0.99, "Coffee"),
                                           product(TipJarStore::ProductIdentifier::mediumTip, 4.99, "Cake")},
                                          {}});
    }
    void addPayment(platform::PaymentQueue&, const platform::Payment& payment) override { payments.push_back(payment); }
    void finishTransaction(const platform::PaymentTransaction& t) override { finished.push_back(t.transactionIdentifier); }
    std::vector<platform::Payment> payments;
    std::vector<std::string> finished;
};

// The fixture has the same name as the screen under test, so inside a test the plain name means
// the fixture and the screen has to be written velmora::TipJarScreen.
class TipJarScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
    // The provider is set on the class, not on one queue object, so it outlasts a test unless
    // TearDown takes it away again.
    void SetUp() override { platform::PaymentQueue::setProvider(provider); }
    void TearDown() override { platform::PaymentQueue::setProvider(nullptr); }
    // Shared with the payment queue, so the test can read the recorded payments while the queue
    // uses the same object.
    std::shared_ptr<FakeStoreProvider> provider = std::make_shared<FakeStoreProvider>();
};

TEST_F(TipJarScreen, BuyingATipSpinsThanksRecordsAndRainsConfettiOverTheWindow) {
    platform::UserDefaults local("tipjar-screen-tests");
    auto store = TipJarStore::make(local, platform::UbiquitousKeyValueStore::defaultStore());
    Gtk::Window parent;
    parent.set_default_size(600, 700);
    parent.present();
    int dismissals = 0;
    auto screen = std::make_shared<velmora::TipJarScreen>(true, [&] { ++dismissals; }, store);
    auto shown = ui::present(parent, screen, ui::PresentationStyle::sheet);
    // The outer index is the section and the inner one the row: section 1 holds the three
    // products. Later lines index into it, so a timeout has to end the test here.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->rows().size() == 3 && screen->rows()[1].size() == 3; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && screen->view().get_height() > 0; }, 10000));
    // The condition is never true, so this runs the main loop for the full time and its result
    // says nothing. It gives layout and drawing time to settle before widths are measured and a
    // picture is taken.
    test::runMainLoopUntil([] { return false; }, 200);

    std::vector<TipJarProductCell*> cells;
    for (auto* row : screen->rows()[1]) cells.push_back(dynamic_cast<TipJarProductCell*>(row));
    // A row of another type casts to null, so the three cells are checked before they are used.
    ASSERT_TRUE(cells[0] && cells[1] && cells[2]);
    EXPECT_EQ(std::string(cells[0]->titleLabel.get_text()), "☕️ Coffee");
    EXPECT_EQ(std::string(cells[2]->buyButton.get_label()), "$19.99");
    // Every buy button is as wide as the widest price.
    EXPECT_GT(cells[0]->buyButton.get_width(), 0);
    // "$0.99" is a shorter text than "$19.99", so equal widths show that the buttons are sized
    // together. The check above rules out two buttons that are equal only because both still have
    // no width.
    EXPECT_EQ(cells[0]->buyButton.get_width(), cells[2]->buyButton.get_width());
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), test::pngPath("tip-jar-products.png").string()));

    test::click(cells[1]->buyButton);
    // No main loop runs between the click and this check, so the payment must reach the provider
    // within the click itself.
    ASSERT_EQ(provider->payments.size(), 1u);
    EXPECT_EQ(provider->payments[0].productIdentifier, TipJarStore::rawValue(TipJarStore::ProductIdentifier::mediumTip));
    EXPECT_TRUE(cells[1]->showsActivityIndicator());
    EXPECT_FALSE(cells[1]->buyButton.get_mapped());
    EXPECT_TRUE(cells[1]->activityIndicatorView.get_spinning());
    EXPECT_FALSE(cells[0]->showsActivityIndicator());
    test::runMainLoopUntil([] { return false; }, 100);
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), test::pngPath("tip-jar-purchasing.png").string()));

    // Plays the service's part by reporting the recorded payment as purchased. The provider's list
    // and the spinner are checked right after, so the queue's observers have to act within this
    // call.
    platform::PaymentQueue::defaultQueue().updateTransactions(
        {{"t1", provider->payments[0], platform::PaymentTransaction::State::purchased, {}}});
    EXPECT_EQ(provider->finished, std::vector<std::string>{"t1"});
    EXPECT_FALSE(cells[1]->showsActivityIndicator());
    auto& alert = ui::topWindow(shown->window());
    ASSERT_NE(&alert, &shown->window()) << "the thanks are shown over the tip jar";
    auto* welcome = test::findWidget<Gtk::Button>(alert, [](Gtk::Button& b) { return b.get_label() == "You're Welcome"; });
    ASSERT_TRUE(welcome);
    // The recorded tip adds the confetti row and counts in the total.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->rows().size() == 4; }));
    // Section 2 holds the total before and after the purchase. The confetti row comes as a new
    // section 3 behind it, which is why the wait above is for four sections.
    auto* total = dynamic_cast<TipJarTotalAmountCell*>(screen->rows()[2][0]);
    ASSERT_TRUE(total);
    EXPECT_TRUE(std::string(total->textLabel.get_text()).starts_with("You have given one medium tip."));
    EXPECT_TRUE(dynamic_cast<TipJarConfettiCell*>(screen->rows()[3][0]));

    test::click(*welcome);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return alert.get_visible() == false; }));
    auto* view = test::findWidget<ConfettiView>(shown->window());
    ASSERT_TRUE(view) << "the confetti lies over the window";
    EXPECT_FALSE(view->get_can_target()) << "clicks go through to the tip jar";
    // Particles appear over time, so the main loop has to run until enough of them are there for
    // the picture.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return view->emitter().particles().size() > 50; }, 5000));
    EXPECT_EQ(view->get_width(), shown->window().get_width());
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), test::pngPath("tip-jar-confetti.png").string()));

    test::click(*screen->cancelButton());
    EXPECT_EQ(dismissals, 1);
    // The cancel button only calls the screen's callback, which here counts and closes nothing, so
    // the sheet is dismissed by hand.
    shown->dismiss();
    // Lets the store finish its pending work before the defaults and the other locals go out of
    // scope.
    store->waitUntilIdle();
}

}  // namespace
}  // namespace velmora
