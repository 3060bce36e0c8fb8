/*
 * Plays through the tip jar screen with a fake payment provider and a fake display. The fixture
 * puts a tip store on a local suite, load() makes a view model on top of it, answer() completes
 * the product request, and deliver() sends transactions through the queue that the model observes.
 * The outcome is read from the model's sections and from what the two fakes have recorded. Product
 * answers and store reports arrive over the main queue, so a test drains it or runs the main loop
 * before checking them. The model's clock is a fixture member that moves only when a test changes
 * it.
 */
#include "Velmora/tipjar/model/TipJarViewModel.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/AppGroup.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using velmora::test::runMainLoopUntil;
using Kind = TipJarViewModel::Section::Kind;
using ErrorKind = TipJarViewModel::ProductLoadingError::Kind;
using platform::PaymentTransaction;
using platform::StoreError;
using platform::StoreProduct;
using State = PaymentTransaction::State;
using TipType = TipJarStore::TipType;
using ProductIdentifier = TipJarStore::ProductIdentifier;

namespace {

// A store that answers when the test says so and remembers what it was asked.
class FakeProvider : public platform::PaymentProvider {
public:
    bool canMakePayments() override { return paymentsAllowed; }
    // Keeps the callback and does not call it, so the screen stays in its loading state until the
    // test calls answer().
    void requestProducts(const std::set<std::string>& identifiers, ProductsAnswer answer) override {
        requested = identifiers;
        pendingAnswer = std::move(answer);
    }
    // Only notes the payment. No transaction follows by itself; the test has to deliver each state
    // it wants the model to see.
    void addPayment(platform::PaymentQueue&, const platform::Payment& payment) override {
        payments.push_back(payment.productIdentifier);
    }
    void finishTransaction(const PaymentTransaction& transaction) override {
        finished.push_back(transaction.transactionIdentifier);
    }
    // The callback is taken out and cleared before it runs, so a request made from inside it is
    // not wiped out afterwards. A second answer without a new request fails the assertion, which
    // leaves this function but not the calling test.
    void answer(std::variant<platform::ProductsResponse, StoreError> response) {
        auto pending = std::move(pendingAnswer);
        pendingAnswer = nullptr;
        ASSERT_TRUE(pending);
        pending(std::move(response));
    }

    bool paymentsAllowed = true;
    std::set<std::string> requested;
    ProductsAnswer pendingAnswer;
    std::vector<std::string> payments, finished;
};

class FakeDisplay : public TipJarDisplay {
public:
    void reloadData() override { ++reloads; }
    void presentAlert(TipJarAlert alert) override { alerts.push_back(std::move(alert)); }
    bool isInWindow() override { return inWindow; }
    void impactOccurred() override { ++impacts; }
    void shootConfetti(const std::string& primary, const std::string& secondary) override {
        shots.push_back({primary, secondary});
    }
    void dismiss() override { ++dismissals; }

    int reloads = 0, impacts = 0, dismissals = 0;
    bool inWindow = true;
    std::vector<TipJarAlert> alerts;
    std::vector<std::pair<std::string, std::string>> shots;
};

std::string id(ProductIdentifier identifier) { return TipJarStore::rawValue(identifier); }

// The currency is part of the locale identifier, so a price of 0.99 is expected to appear as
// "$0.99".
StoreProduct product(ProductIdentifier identifier, double price, std::string title = "Tip") {
    return {id(identifier), std::move(title), "A description", price, "en_US@currency=USD"};
}

std::vector<Kind> kinds(const TipJarViewModel& model) {
    std::vector<Kind> result;
    for (const auto& section : model.sections()) result.push_back(section.kind);
    return result;
}

class TipJarViewModelTest : public testing::Test {
protected:
    void SetUp() override {
        // The provider is set for the whole process and not for one queue, so it has to be in
        // place before a model asks for products.
        platform::PaymentQueue::setProvider(provider);
        static int suite = 0;
        local = std::make_unique<platform::UserDefaults>("tipjar-model-tests-" + std::to_string(++suite));
        // Without the cloud folder, the tips of one test can't come back in another through the
        // shared cloud store. Here the local suite alone decides what a store starts with.
        std::filesystem::remove_all(platform::AppGroup::containerURL() / "Cloud");
        platform::UbiquitousKeyValueStore::defaultStore().synchronize();
    }
    // A null provider brings back the system's own one, so the fake doesn't stay installed for
    // tests that run later.
    void TearDown() override { platform::PaymentQueue::setProvider(nullptr); }

    // A store with the given tips already loaded.
    void makeStore(const std::vector<TipJarStore::StoredTip>& tips = {}) {
        // One store at a time writes the suite (as in the app, where there is one).
        if (store) {
            store->waitUntilIdle();
            store.reset();
        }
        // An empty list is written as well, as "[]", and this replaces any tips that an earlier
        // store left in the suite.
        auto text = TipJarStore::encode(tips);
        local->set(TipJarStore::storageKey(), platform::DefaultsData(text.begin(), text.end()));
        store = TipJarStore::make(*local, platform::UbiquitousKeyValueStore::defaultStore());
        // The order matters. First the store finishes its load and merge, then the drain delivers
        // the results they posted. Draining first could find an empty queue and leave the list in
        // memory without the tips.
        store->waitUntilIdle();
        platform::MainQueue::drain();
    }

    // The screen as it appears: model made, display set, view loaded.
    std::shared_ptr<TipJarViewModel> load(bool showsCancelButton = true) {
        // A store that exists already is kept. A test that needs stored tips calls makeStore
        // before load, and a second load shares the same store.
        if (!store) makeStore();
        auto model = TipJarViewModel::make(showsCancelButton, store, queue);
        // The display and the clock are set before viewDidLoad, which builds the sections and may
        // ask for products at once. The display is handed over by address; as a fixture member it
        // outlives the models the tests hold.
        model->setDisplay(&display);
        model->setClock([this] { return now; });
        model->viewDidLoad();
        return model;
    }

    void answer(std::vector<StoreProduct> products) {
        provider->answer(platform::ProductsResponse{std::move(products), {}});
        // The model takes the products over on the main queue, so the sections change only once it
        // is drained.
        platform::MainQueue::drain();
    }

    // The tests look at alerts and finished transactions right after this call, without draining,
    // so they rely on the queue calling its observers before it returns.
    void deliver(std::vector<PaymentTransaction> transactions) { queue.updateTransactions(std::move(transactions)); }

    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    platform::PaymentQueue queue;
    // Declared before the store and therefore destroyed after it, since the store is made from
    // *local.
    std::unique_ptr<platform::UserDefaults> local;
    std::shared_ptr<TipJarStore> store;
    FakeDisplay display;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
};

}  // namespace

TEST_F(TipJarViewModelTest, LoadsTheThreeProductsBelowTheDescriptionAndAboveTheTotal) {
    auto model = load();
    // This is the state while the request is open. There is no confetti row, because no tips are
    // stored.
    EXPECT_EQ(kinds(*model), (std::vector<Kind>{Kind::description, Kind::loading, Kind::totalAmount}));
    EXPECT_EQ(provider->requested, (std::set<std::string>{id(ProductIdentifier::smallTip), id(ProductIdentifier::mediumTip),
                                                          id(ProductIdentifier::largeTip)}));
    EXPECT_TRUE(model->isLoadingProducts());
    EXPECT_EQ(TipJarViewModel::rowHeight(Kind::loading), 64);
    EXPECT_EQ(TipJarViewModel::rowHeight(Kind::products), std::nullopt);
    EXPECT_EQ(model->title(), "Tip Jar");
    EXPECT_EQ(model->cancelButtonTitle(), "Cancel");

    // Out of order and with prices of different lengths.
    answer({product(ProductIdentifier::largeTip, 10.99, "Big"), product(ProductIdentifier::smallTip, 0.99, "Small"),
            product(ProductIdentifier::mediumTip, 2.99, "Medium")});
    EXPECT_EQ(kinds(*model), (std::vector<Kind>{Kind::description, Kind::products, Kind::totalAmount}));
    EXPECT_FALSE(model->isLoadingProducts());
    // The products have taken the place of the loading row at index 1. They are ordered by price,
    // 0.99, 2.99 and 10.99, and not as they came in the response.
    const auto& products = model->sections()[1].products;
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].title, localized(Localizable::tipJarSmallTipEmoji()) + " Small");
    EXPECT_EQ(products[1].title, localized(Localizable::tipJarMediumTipEmoji()) + " Medium");
    EXPECT_EQ(products[2].title, localized(Localizable::tipJarLargeTipEmoji()) + " Big");
    EXPECT_EQ(products[0].localizedPrice, "$0.99");
    EXPECT_EQ(products[0].description, "A description");
    // Every button is as wide as the longest price.
    for (const auto& p : products) EXPECT_EQ(p.sizingLocalizedPrice, "$10.99");
    EXPECT_GE(display.reloads, 1);
}

TEST_F(TipJarViewModelTest, TheResponseBecomesProductsOrTheFirstMappingError) {
    // The error and message columns count only in rows that expect an error. The others check that
    // the section has no rows.
    struct Case {
        const char* name;
        std::vector<StoreProduct> products;
        Kind kind;
        ErrorKind error;
        std::string message;
    } cases[] = {
        {"no products: an empty section, no error", {}, Kind::products, {}, ""},
        {"another identifier", {product(ProductIdentifier::smallTip, 1), {"other.tip", "T", "D", 2, "en_US@currency=USD"}},
         Kind::productLoadingError, ErrorKind::unsupportedProduct, "This tip is not supported."},
        {"a price that cannot be written", {product(ProductIdentifier::smallTip, NAN)}, Kind::productLoadingError,
         ErrorKind::localizedPriceUnavailable, "The price of the tip is not available."},
    };
    for (const auto& c : cases) {
        // The second part of the response lists identifiers the store didn't know. It is filled in
        // every case and must not change the result, not even when there are no products at all.
        auto section = TipJarViewModel::sectionForResponse({c.products, {"ignored.invalid"}});
        EXPECT_EQ(section.kind, c.kind) << c.name;
        if (c.kind == Kind::productLoadingError) {
            EXPECT_EQ(section.error.kind, c.error) << c.name;
            EXPECT_EQ(section.error.message(), c.message) << c.name;
        } else {
            EXPECT_EQ(section.rowCount(), 0u) << c.name;
        }
    }
    // Equal prices keep the response order; on equal lengths the later price sizes.
    auto section = TipJarViewModel::sectionForResponse(
        {{product(ProductIdentifier::mediumTip, 1, "first"), product(ProductIdentifier::smallTip, 1, "second"),
          product(ProductIdentifier::largeTip, 2, "third")},
         {}});
    // The prices are written "$1.00", "$1.00" and "$2.00", all five characters long. The last of
    // the longest sets the width, so "$2.00" is expected. The titles are compared by their ending
    // because an emoji stands in front.
    ASSERT_EQ(section.products.size(), 3u);
    EXPECT_TRUE(section.products[0].title.ends_with("first"));
    EXPECT_TRUE(section.products[1].title.ends_with("second"));
    EXPECT_EQ(section.products[0].sizingLocalizedPrice, "$2.00");
}

TEST(TipJarPrices, AreWrittenInTheCurrencyOfTheProductsLocale) {
    EXPECT_EQ(TipJarViewModel::formatPrice(0.99, "en_US@currency=USD"), "$0.99");
    // The locale sets the separators and the place of the symbol: 1234.5 becomes 1.234,50 with a
    // no-break space before the euro sign.
    EXPECT_EQ(TipJarViewModel::formatPrice(1234.5, "de_DE@currency=EUR"), "1.234,50\u00a0€");
    // A price that is not a finite number gives no text, and this is what turns a product into the
    // localizedPriceUnavailable error above.
    EXPECT_EQ(TipJarViewModel::formatPrice(NAN, "en_US@currency=USD"), std::nullopt);
    EXPECT_EQ(TipJarViewModel::formatPrice(INFINITY, "en_US@currency=USD"), std::nullopt);
}

TEST_F(TipJarViewModelTest, OnThisSystemTheRequestFailsAndTheErrorRowSaysSoWithoutTheStoresText) {
    // The system's own provider: there is no store to ask.
    platform::PaymentQueue::setProvider(nullptr);
    auto model = load();
    // Here the system's provider answers and not the test, so the main loop has to run until the
    // loading flag drops.
    ASSERT_TRUE(runMainLoopUntil([&] { return !model->isLoadingProducts(); }));
    ASSERT_EQ(kinds(*model), (std::vector<Kind>{Kind::description, Kind::productLoadingError, Kind::totalAmount}));
    EXPECT_EQ(model->sections()[1].error.kind, ErrorKind::productsRequestError);
    EXPECT_EQ(model->sections()[1].error.message(), "The tips could not be loaded.");
    EXPECT_EQ(model->totalAmountText(), "You have not given any tips yet.");
}

TEST_F(TipJarViewModelTest, WhereTheErrorRowLandsDependsOnWhetherTheConfettiRowExistsYet) {
    makeStore({{"A", TipType::small}});
    // Restricted: the error comes before the total, the confetti row after both.
    provider->paymentsAllowed = false;
    // With payments not allowed, the model makes no request and puts up the error while it loads.
    // That is why the rows can be checked without an answer or a drain.
    auto restricted = load();
    EXPECT_TRUE(provider->requested.empty());
    EXPECT_EQ(kinds(*restricted),
              (std::vector<Kind>{Kind::description, Kind::productLoadingError, Kind::totalAmount, Kind::confetti}));
    EXPECT_EQ(restricted->sections()[1].error.kind, ErrorKind::paymentsRestricted);

    // A failing request after the confetti row exists: between the total and confetti.
    provider->paymentsAllowed = true;
    // The store still holds tip A, so this model has its confetti row before the answer comes, and
    // the late error goes in directly above that row.
    auto failing = load();
    provider->answer(StoreError{StoreError::Code::unknown, "secret store text"});
    platform::MainQueue::drain();
    EXPECT_EQ(kinds(*failing),
              (std::vector<Kind>{Kind::description, Kind::totalAmount, Kind::productLoadingError, Kind::confetti}));
    // The store's own text must not show up in the message, whatever it says.
    EXPECT_EQ(failing->sections()[2].error.message().find("secret"), std::string::npos);
}

TEST_F(TipJarViewModelTest, APurchaseIsRecordedThankedFinishedAndCelebratedWhenTheAlertCloses) {
    auto model = load();
    answer({product(ProductIdentifier::smallTip, 0.99), product(ProductIdentifier::mediumTip, 2.99)});
    // Section 1 holds the products in order of price, so row 1 is the medium tip at 2.99.
    model->buyProduct(1, 1);
    EXPECT_EQ(provider->payments, std::vector<std::string>{id(ProductIdentifier::mediumTip)});
    // Set by the tap itself, before any transaction arrives. Until the payment ends, it selects
    // the product that shows the activity indicator and blocks further purchases.
    EXPECT_EQ(model->purchasingProductIdentifier(), id(ProductIdentifier::mediumTip));
    EXPECT_TRUE(model->showsActivityIndicator(model->sections()[1].products[1]));
    EXPECT_FALSE(model->showsActivityIndicator(model->sections()[1].products[0]));
    // Taps while a payment runs do nothing, on any row.
    model->buyProduct(1, 0);
    model->buyProduct(1, 1);
    EXPECT_EQ(provider->payments.size(), 1u);

    // A transaction in progress is neither reported nor finished. The same identifier, t1, comes
    // back below with its final state.
    deliver({{"t1", {id(ProductIdentifier::mediumTip)}, State::purchasing, {}}});
    EXPECT_TRUE(display.alerts.empty());
    EXPECT_TRUE(provider->finished.empty());
    deliver({{"t1", {id(ProductIdentifier::mediumTip)}, State::purchased, {}}});
    EXPECT_EQ(model->purchasingProductIdentifier(), std::nullopt);
    EXPECT_EQ(provider->finished, std::vector<std::string>{"t1"});
    // Finishing the transaction takes it off the queue, so it is not handled a second time.
    EXPECT_TRUE(queue.transactions().empty());
    ASSERT_EQ(display.alerts.size(), 1u);
    EXPECT_EQ(display.alerts[0].title, "Thank You!");
    EXPECT_EQ(display.alerts[0].message, "Thank you so much for your support.");
    EXPECT_EQ(display.alerts[0].closeButtonTitle, "You're Welcome");

    // The tip reaches the store; the store's report adds the confetti row at the end.
    ASSERT_TRUE(runMainLoopUntil([&] { return model->sections().back().kind == Kind::confetti; }));
    ASSERT_EQ(store->localStoredTips().size(), 1u);
    EXPECT_EQ(store->localStoredTips()[0].tipType, TipType::medium);
    EXPECT_EQ(model->totalAmountText(), "You have given one medium tip. " +
                                            localized(Localizable::tipJarTotalAmountThreePointsEmoji()));

    // The confetti hangs on the alert's closing callback. The test calls it by hand, as the
    // display would when the user closes the alert.
    ASSERT_TRUE(display.alerts[0].didClose);
    display.alerts[0].didClose();
    ASSERT_EQ(display.shots.size(), 1u);
    // The first emoji is a hot beverage, with the variation selector that asks for the colour
    // form. The second depends on the size of the tip.
    EXPECT_EQ(display.shots[0].first, "\u2615\uFE0F");
    EXPECT_EQ(display.shots[0].second, localized(Localizable::tipJarMediumTipEmoji()));
    EXPECT_EQ(display.impacts, 1);
}

TEST_F(TipJarViewModelTest, FailedCancelledRestoredAndUnknownTransactionsAreEachFinished) {
    auto model = load();
    answer({product(ProductIdentifier::smallTip, 0.99)});

    model->buyProduct(1, 0);
    deliver({{"failed", {id(ProductIdentifier::smallTip)}, State::failed, StoreError{StoreError::Code::unknown, "Card declined."}}});
    EXPECT_EQ(model->purchasingProductIdentifier(), std::nullopt);
    ASSERT_EQ(display.alerts.size(), 1u);
    EXPECT_EQ(display.alerts[0].title, "Tip Failed");
    // A purchase error does show the store's text, after a blank line. This differs from a failed
    // product request, where that text is held back.
    EXPECT_EQ(display.alerts[0].message, "The tip could not be completed.\n\nCard declined.");
    EXPECT_EQ(display.alerts[0].closeButtonTitle, "OK");
    // A failure has nothing to celebrate, so the alert carries no closing callback. A caller has
    // to check for one before calling it.
    EXPECT_FALSE(display.alerts[0].didClose);

    // The user closing the payment sheet is no failure to report.
    model->buyProduct(1, 0);
    deliver({{"cancelled", {id(ProductIdentifier::smallTip)}, State::failed,
              StoreError{StoreError::Code::paymentCancelled, "Cancelled."}}});
    // Still the one alert from the declined card. The cancelled payment is finished and frees the
    // buttons, but stays silent.
    EXPECT_EQ(display.alerts.size(), 1u);
    EXPECT_EQ(model->purchasingProductIdentifier(), std::nullopt);

    // A failure without an error, a restore, a deferred payment, one purchase of a
    // product we do not sell: all in one update, each handled in order.
    deliver({{"bare", {id(ProductIdentifier::smallTip)}, State::failed, {}},
             {"restored", {id(ProductIdentifier::largeTip)}, State::restored, {}},
             {"deferred", {id(ProductIdentifier::largeTip)}, State::deferred, {}},
             {"stranger", {"other.product"}, State::purchased, {}}});
    // The deferred transaction is missing on purpose: its outcome is still open, so it must stay
    // in the queue. The others appear in the order in which they were delivered.
    EXPECT_EQ(provider->finished, (std::vector<std::string>{"failed", "cancelled", "bare", "restored", "stranger"}));
    // One alert from the declined card and two from this update: the failure without an error,
    // whose message has no added text, and the thanks for the unknown product. The restored
    // transaction brings up none.
    ASSERT_EQ(display.alerts.size(), 3u);
    EXPECT_EQ(display.alerts[1].message, "The tip could not be completed.");
    EXPECT_EQ(display.alerts[2].title, "Thank You!");
    // A tip recorded by mistake would show up late, so the list counts as empty only once the
    // store is idle and its reports are delivered.
    store->waitUntilIdle();
    platform::MainQueue::drain();
    EXPECT_TRUE(store->localStoredTips().empty());
    display.alerts[2].didClose();
    ASSERT_EQ(display.shots.size(), 1u);
    // A product without a known size gets this smiling face as its second emoji. The purchase is
    // thanked and celebrated, but not added to the tips.
    EXPECT_EQ(display.shots[0].second, "\U0001F60A");
}

TEST_F(TipJarViewModelTest, ConfettiNeedsAWindowTipsAndHalfASecondBetweenShots) {
    auto model = load();
    // No tips: the confetti row is not there and a random tip gives nothing.
    model->shootConfettiForRandomStoredTip();
    EXPECT_EQ(display.impacts, 0);

    // The model was made with the old store, so it is let go before makeStore replaces that store.
    model.reset();
    makeStore({{"A", TipType::large}});
    model = load();
    ASSERT_EQ(kinds(*model).back(), Kind::confetti);
    auto confetti = model->sections().size() - 1;
    display.inWindow = false;
    // Outside a window the tap has no effect at all, not even the impact.
    model->didSelectRow(confetti, 0);
    EXPECT_EQ(display.impacts, 0);
    display.inWindow = true;

    model->didSelectRow(confetti, 0);
    // The first shot is at 100.0 s. The tap at 100.3 s gives an impact but no shot, as only 0.3 s
    // have passed. The tap at 100.6 s shoots again, 0.6 s after the last shot. It comes only 0.3 s
    // after the refused tap, so a refused tap must not start the pause anew.
    now += std::chrono::milliseconds(300);
    model->didSelectRow(confetti, 0);
    EXPECT_EQ(display.impacts, 2);
    ASSERT_EQ(display.shots.size(), 1u);
    EXPECT_EQ(display.shots[0].second, localized(Localizable::tipJarLargeTipEmoji()));
    now += std::chrono::milliseconds(300);
    model->didSelectRow(confetti, 0);
    EXPECT_EQ(display.shots.size(), 2u);
    // Other rows do nothing.
    model->didSelectRow(0, 0);
    // No section has index 99. The model has to check the index before it looks the section up.
    model->didSelectRow(99, 0);
    // One impact for each of the three taps made in the window, at 100.0, 100.3 and 100.6 s.
    EXPECT_EQ(display.impacts, 3);
}

TEST_F(TipJarViewModelTest, DisappearingWhileLoadingCancelsTheRequestAndTheLoadingRowStays) {
    auto model = load();
    model->viewDidDisappear();
    EXPECT_FALSE(model->isLoadingProducts());
    // The fake still holds the callback, so the answer does arrive after the cancellation. The
    // model must drop it, and the rows stay as they were.
    answer({product(ProductIdentifier::smallTip, 0.99)});
    EXPECT_EQ(kinds(*model), (std::vector<Kind>{Kind::description, Kind::loading, Kind::totalAmount}));
    // Buying outside a products section does nothing.
    model->buyProduct(1, 0);
    EXPECT_TRUE(provider->payments.empty());
}

TEST_F(TipJarViewModelTest, CancelDismissesAndAGoneScreenNoLongerObservesTheQueue) {
    auto model = load();
    model->cancel();
    EXPECT_EQ(display.dismissals, 1);
    // The product request is still open here. The weak pointer shows that neither the waiting
    // callback, the queue nor the store keeps the model alive.
    std::weak_ptr<TipJarViewModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    // A transaction after the screen went is left for the next observer.
    deliver({{"late", {id(ProductIdentifier::smallTip)}, State::purchased, {}}});
    EXPECT_TRUE(provider->finished.empty());
    // With no observer left, the purchase stays unfinished in the queue and is not lost.
    EXPECT_EQ(queue.transactions().size(), 1u);
}

TEST(TipJarTotalAmount, CountsPartsAndPointsIntoOneSentenceWithItsEmoji) {
    using Tip = TipJarStore::StoredTip;
    auto tips = [](int small, int medium, int large) {
        std::vector<Tip> result;
        // Runs on through all three loops, so each tip has its own identifier even across sizes.
        int n = 0;
        for (int i = 0; i < small; ++i) result.push_back({std::to_string(n++), TipType::small});
        for (int i = 0; i < medium; ++i) result.push_back({std::to_string(n++), TipType::medium});
        for (int i = 0; i < large; ++i) result.push_back({std::to_string(n++), TipType::large});
        return result;
    };
    auto emoji = [](const Localizable& member) { return " " + localized(member); };
    // All rows fit 1, 3 and 5 points for a small, medium and large tip, with the emoji of the
    // highest level reached. One small and two large make 11 and show the ten-point emoji; two
    // small make 2 and show the one-point emoji; four large make 20, beyond fifteen, and show the
    // maximum. A single tip is written as "one", larger counts as digits. With no tips there is no
    // emoji.
    struct Case {
        std::vector<Tip> tips;
        std::string expected;
    } cases[] = {
        {tips(0, 0, 0), "You have not given any tips yet."},
        {tips(0, 1, 0), "You have given one medium tip." + emoji(Localizable::tipJarTotalAmountThreePointsEmoji())},
        {tips(1, 0, 2), "You have given one small tip and 2 large tips." + emoji(Localizable::tipJarTotalAmountTenPointsEmoji())},
        {tips(0, 0, 3), "You have given 3 large tips." + emoji(Localizable::tipJarTotalAmountFifteenPointsEmoji())},
        {tips(2, 0, 0), "You have given 2 small tips." + emoji(Localizable::tipJarTotalAmountOnePointEmoji())},
        {tips(0, 0, 4), "You have given 4 large tips." + emoji(Localizable::tipJarTotalAmountMaxPointsEmoji())},
        {tips(2, 1, 1), "You have given 2 small tips, one medium tip and one large tip." +
                            emoji(Localizable::tipJarTotalAmountTenPointsEmoji())},
        {tips(0, 0, 1), "You have given one large tip." + emoji(Localizable::tipJarTotalAmountFivePointsEmoji())},
    };
    for (const auto& c : cases) EXPECT_EQ(TipJarViewModel::totalAmountText(c.tips), c.expected);
}
