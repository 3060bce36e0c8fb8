#pragma once
// What the tip jar screen decides, without GTK: its sections (a description, the tips
// with their prices or the reason they could not be loaded, the sum of the tips given,
// a confetti row once there are tips), the products request and its answer, the buy
// action, the payment queue's transactions (each purchased, failed or restored one is
// finished; a purchase is recorded, thanked and celebrated), the total-amount text and
// when confetti may be shot. The screen implements `TipJarDisplay` and draws the
// sections again whenever `reloadData()` is called.

#include "Velmora/tipjar/model/TipJarStore.h"
#include "platform/PaymentQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

struct TipJarAlert {
    std::string title;
    std::string message;
    std::string closeButtonTitle;
    std::function<void()> didClose;  // may be empty
};

class TipJarDisplay {
public:
    virtual ~TipJarDisplay() = default;
    // The sections changed (or their rows' contents): draw them again.
    virtual void reloadData() = 0;
    virtual void presentAlert(TipJarAlert alert) = 0;
    // Whether the screen is shown in a window now (confetti needs one).
    virtual bool isInWindow() = 0;
    virtual void impactOccurred() = 0;
    virtual void shootConfetti(const std::string& primaryEmoji, const std::string& secondaryEmoji) = 0;
    virtual void dismiss() = 0;
};

class TipJarViewModel : public TipJarStoreDelegate,
                        public platform::ProductsRequestDelegate,
                        public platform::PaymentTransactionObserver,
                        public std::enable_shared_from_this<TipJarViewModel> {
public:
    struct Product {
        std::string title;
        std::string description;
        std::string localizedPrice;
        std::optional<std::string> sizingLocalizedPrice;
        platform::StoreProduct storeProduct;
    };

    struct ProductLoadingError {
        enum class Kind { unsupportedProduct, productsRequestError, localizedPriceUnavailable, paymentsRestricted,
                          unknownError };
        Kind kind = Kind::unknownError;
        std::string message() const;
    };

    struct Section {
        enum class Kind { products, productLoadingError, description, loading, totalAmount, confetti };
        Kind kind;
        std::vector<Product> products;      // products only
        ProductLoadingError error;          // productLoadingError only
        std::size_t rowCount() const { return kind == Kind::products ? products.size() : 1; }
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Registers with the payment queue and the store; `viewDidLoad` starts the rest.
    static std::shared_ptr<TipJarViewModel> make(bool showsCancelButton, std::shared_ptr<TipJarStore> store,
                                                 platform::PaymentQueue& paymentQueue = platform::PaymentQueue::defaultQueue());
    ~TipJarViewModel() override;

    // The display is not owned; the screen clears it before it goes.
    void setDisplay(TipJarDisplay* display) { display_ = display; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    bool showsCancelButton() const { return showsCancelButton_; }
    std::string title() const;
    std::string cancelButtonTitle() const;
    const std::vector<Section>& sections() const { return sections_; }
    const std::optional<std::string>& purchasingProductIdentifier() const { return purchasingProductIdentifier_; }
    bool isLoadingProducts() const { return productsRequest_ != nullptr; }
    // Whether the product row shows its activity indicator in place of its buy button.
    bool showsActivityIndicator(const Product& product) const;
    // Row heights: the loading row is 64 points; the others size to their content.
    static std::optional<int> rowHeight(Section::Kind kind);
    static constexpr int estimatedRowHeight = 64;

    // The sum of the tips given, with an emoji that grows with it.
    std::string totalAmountText() const;
    static std::string totalAmountText(const std::vector<TipJarStore::StoredTip>& tips);
    static std::string emoji(TipJarStore::ProductIdentifier identifier);
    static TipJarStore::TipType tipType(TipJarStore::ProductIdentifier identifier);
    // The price in the currency of the locale; none when it cannot be formatted.
    static std::optional<std::string> formatPrice(double price, const std::string& locale);

    // Life cycle and actions.
    void viewDidLoad();
    void viewDidDisappear();
    void cancel();
    void buyProduct(std::size_t section, std::size_t row);
    void didSelectRow(std::size_t section, std::size_t row);
    // Shoots confetti with the emoji of a random stored tip; nothing without tips.
    void shootConfettiForRandomStoredTip();
    void shootConfetti(const std::string& emoji);

    // Answers of the store, the products request and the payment queue.
    void tipJarStoreDidUpdateTips(TipJarStore& store) override;
    void productsRequestDidReceiveResponse(platform::ProductsRequest& request,
                                           const platform::ProductsResponse& response) override;
    void requestDidFailWithError(platform::ProductsRequest& request, const platform::StoreError& error) override;
    void paymentQueueUpdatedTransactions(platform::PaymentQueue& queue,
                                         const std::vector<platform::PaymentTransaction>& transactions) override;

    // The mapping of one response to the section that replaces the loading row.
    static Section sectionForResponse(const platform::ProductsResponse& response);

private:
    TipJarViewModel(bool showsCancelButton, std::shared_ptr<TipJarStore> store, platform::PaymentQueue& paymentQueue);
    void loadProducts();
    void removePlaceholderSections();
    void showProducts(std::vector<Product> products);
    void showError(ProductLoadingError error);
    void handlePurchased(const platform::PaymentTransaction& transaction);
    void handleFailed(const platform::PaymentTransaction& transaction);
    void reload();
    std::optional<std::size_t> firstSection(Section::Kind kind) const;

    bool showsCancelButton_;
    std::vector<Section> sections_;
    std::optional<std::string> purchasingProductIdentifier_;
    std::shared_ptr<platform::ProductsRequest> productsRequest_;
    std::optional<std::chrono::steady_clock::time_point> lastConfettiDate_;
    std::shared_ptr<TipJarStore> tipJarStore_;
    platform::PaymentQueue& paymentQueue_;
    TipJarDisplay* display_ = nullptr;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace velmora
