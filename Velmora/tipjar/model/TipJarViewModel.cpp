/*
 * Turns events from three sources, the products request, the payment queue and the tip store, into
 * changes of one list of sections, then asks the display to draw it again. An object comes from
 * make, which registers it with the queue and the store; viewDidLoad then asks for the products or
 * shows why none can be bought. Answers of the products request hop to the main queue before they
 * touch the sections, while transactions are handled directly in the call that delivers them. The
 * identifier of the product being bought is the shared purchase state: buyProduct sets it, and a
 * purchased or failed transaction clears it. A finished purchase goes to the store, whose later
 * notification brings the new total and, with the first tip, the confetti row.
 */
#include "Velmora/tipjar/model/TipJarViewModel.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

#include <glib.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace velmora {

namespace {

using StoredTip = TipJarStore::StoredTip;
using TipType = TipJarStore::TipType;
using ProductIdentifier = TipJarStore::ProductIdentifier;

// Hot beverage with the emoji presentation selector: the first kind of every confetti.
const std::string primaryConfettiEmoji = "\u2615\uFE0F";
// Smiling face with smiling eyes: the confetti of a purchase of a product we do not know.
const std::string unknownProductEmoji = "\U0001F60A";

// Counts code points, not bytes, so a currency sign of several bytes does not make a price look
// longer: "€5" is 4 bytes but counts as 2.
std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

}  // namespace

std::string TipJarViewModel::ProductLoadingError::message() const {
    switch (kind) {
    case Kind::unsupportedProduct: return localized(Localizable::tipJarUnsupportedProductErrorMessage());
    case Kind::productsRequestError: return localized(Localizable::tipJarProductsRequestErrorMessage());
    case Kind::localizedPriceUnavailable: return localized(Localizable::tipJarLocalizedPriceUnavailableErrorMessage());
    case Kind::paymentsRestricted: return localized(Localizable::tipJarPaymentsRestrictedErrorMessage());
    case Kind::unknownError: return localized(Localizable::tipJarUnknownErrorMessage());
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so a
    // compiler that checks enum switches can report a kind added later.
    return localized(Localizable::tipJarUnknownErrorMessage());
}

std::shared_ptr<TipJarViewModel> TipJarViewModel::make(bool showsCancelButton, std::shared_ptr<TipJarStore> store,
                                                       platform::PaymentQueue& paymentQueue) {
    // The constructor is private, which rules out std::make_shared, and the registrations wait
    // until the shared_ptr exists because the store's delegate is taken from it as a weak pointer.
    std::shared_ptr<TipJarViewModel> model(new TipJarViewModel(showsCancelButton, std::move(store), paymentQueue));
    // The queue is given a plain pointer that keeps nothing alive; the destructor has to take it
    // back.
    model->paymentQueue_.addTransactionObserver(model.get());
    model->tipJarStore_->setDelegate(model);
    return model;
}

// The order of the sections is their order on the screen. The loading section stands directly
// before the total, which is where showProducts later puts the products.
TipJarViewModel::TipJarViewModel(bool showsCancelButton, std::shared_ptr<TipJarStore> store,
                                 platform::PaymentQueue& paymentQueue)
    : showsCancelButton_(showsCancelButton),
      sections_{{Section::Kind::description}, {Section::Kind::loading}, {Section::Kind::totalAmount}},
      tipJarStore_(std::move(store)),
      paymentQueue_(paymentQueue) {}

TipJarViewModel::~TipJarViewModel() {
    // Pairs with addTransactionObserver in make, so the queue does not keep a pointer to a
    // destroyed object. The store needs no such step, as it holds its delegate weakly.
    paymentQueue_.removeTransactionObserver(this);
    if (productsRequest_) productsRequest_->cancel();
}

std::string TipJarViewModel::title() const { return localized(Localizable::tipJarTitle()); }

std::string TipJarViewModel::cancelButtonTitle() const { return localized(Localizable::appCancelButtonTitle()); }

bool TipJarViewModel::showsActivityIndicator(const Product& product) const {
    // Compares identifiers rather than rows, so the indicator stays with its product even after
    // the sections have been rebuilt.
    return purchasingProductIdentifier_ && *purchasingProductIdentifier_ == product.storeProduct.productIdentifier;
}

std::optional<int> TipJarViewModel::rowHeight(Section::Kind kind) {
    if (kind == Section::Kind::loading) return 64;
    return std::nullopt;
}

std::string TipJarViewModel::emoji(ProductIdentifier identifier) {
    switch (identifier) {
    case ProductIdentifier::smallTip: return localized(Localizable::tipJarSmallTipEmoji());
    case ProductIdentifier::mediumTip: return localized(Localizable::tipJarMediumTipEmoji());
    case ProductIdentifier::largeTip: return localized(Localizable::tipJarLargeTipEmoji());
    }
    return unknownProductEmoji;
}

TipType TipJarViewModel::tipType(ProductIdentifier identifier) {
    switch (identifier) {
    case ProductIdentifier::smallTip: return TipType::small;
    case ProductIdentifier::mediumTip: return TipType::medium;
    case ProductIdentifier::largeTip: return TipType::large;
    }
    return TipType::small;
}

std::optional<std::string> TipJarViewModel::formatPrice(double price, const std::string& locale) {
    // Infinity and NaN would otherwise be formatted as symbols instead of being reported as no
    // price.
    if (!std::isfinite(price)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_CURRENCY, nullptr, 0, locale.c_str(), nullptr, &status);
    // U_FAILURE is true for errors only; ICU warnings, such as falling back to a default locale,
    // pass and the format is used.
    if (U_FAILURE(status) || !format) {
        if (format) unum_close(format);
        return std::nullopt;
    }
    UChar buffer[128];
    int32_t length = unum_formatDouble(format, price, buffer, 128, nullptr, &status);
    // Closed before the result is checked, so the early returns below cannot leak the format.
    unum_close(format);
    // A length of exactly 128 fills the buffer without a terminator, which ICU reports only as a
    // warning; the length test turns that case away too.
    if (U_FAILURE(status) || length <= 0 || length >= 128) return std::nullopt;
    char utf8[512];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, buffer, length, &status);
    if (U_FAILURE(status) || utf8Length <= 0 || utf8Length >= static_cast<int32_t>(sizeof utf8)) return std::nullopt;
    return std::string(utf8, static_cast<std::size_t>(utf8Length));
}

std::string TipJarViewModel::totalAmountText() const { return totalAmountText(tipJarStore_->localStoredTips()); }

// Weighs the tips for the emoji and lists their counts per type in the text. Two small, one medium
// and one large tip give 2 + 3 + 5 = 10 points, hence the ten-point emoji, and three parts, of
// which the first two are joined by a comma and the last is handed over separately.
std::string TipJarViewModel::totalAmountText(const std::vector<StoredTip>& tips) {
    std::int64_t small = 0, medium = 0, large = 0;
    for (const auto& tip : tips) {
        switch (tip.tipType) {
        case TipType::small: ++small; break;
        case TipType::medium: ++medium; break;
        case TipType::large: ++large; break;
        }
    }
    std::int64_t points = small + 3 * medium + 5 * large;
    std::string emoji;
    // The steps are tested from the top down. Exactly 15 has an emoji of its own, 16 and more take
    // the highest, 10 to 14 share one, and 1 and 2 fall through to the last branch.
    if (points > 15)
        emoji = localized(Localizable::tipJarTotalAmountMaxPointsEmoji());
    else if (points == 15)
        emoji = localized(Localizable::tipJarTotalAmountFifteenPointsEmoji());
    else if (points >= 10)
        emoji = localized(Localizable::tipJarTotalAmountTenPointsEmoji());
    else if (points >= 5)
        emoji = localized(Localizable::tipJarTotalAmountFivePointsEmoji());
    else if (points >= 3)
        emoji = localized(Localizable::tipJarTotalAmountThreePointsEmoji());
    else
        emoji = localized(Localizable::tipJarTotalAmountOnePointEmoji());

    std::vector<std::string> parts;
    // A count of zero adds no part, so types never given are left out of the text and an empty
    // list of parts means no tips at all.
    auto addPart = [&](std::int64_t count, const Localizable& singular, const Localizable& plural) {
        if (count == 1)
            parts.push_back(localized(singular));
        else if (count >= 2)
            parts.push_back(localizedFormat(plural, {std::to_string(count)}));
    };
    addPart(small, Localizable::tipJarTotalAmountSmallTipSingularisFormat(),
            Localizable::tipJarTotalAmountSmallTipPluralisFormat());
    addPart(medium, Localizable::tipJarTotalAmountMediumTipSingularisFormat(),
            Localizable::tipJarTotalAmountMediumTipPluralisFormat());
    addPart(large, Localizable::tipJarTotalAmountLargeTipSingularisFormat(),
            Localizable::tipJarTotalAmountLargeTipPluralisFormat());

    // Leaves before the emoji is used, so the one-point emoji picked above for zero points is not
    // shown.
    if (parts.empty()) return localized(Localizable::tipJarTotalAmountNoTips());
    std::string text;
    if (parts.size() == 1) {
        text = localizedFormat(Localizable::tipJarTotalAmountSingleFormat(), {parts.front()});
    } else {
        std::string leading;
        // Stops before the last part, which the format takes as its second argument so that a
        // translation can choose the word between them.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) leading += (i ? ", " : "") + parts[i];
        text = localizedFormat(Localizable::tipJarTotalAmountMultipleFormat(), {leading, parts.back()});
    }
    return text + " " + emoji;
}

void TipJarViewModel::viewDidLoad() {
    if (platform::PaymentQueue::canMakePayments())
        loadProducts();
    else
        showError({ProductLoadingError::Kind::paymentsRestricted});
    // Pushed at the end, so the confetti row comes below the total. Without stored tips it is left
    // out until tipJarStoreDidUpdateTips finds some.
    if (!tipJarStore_->localStoredTips().empty()) sections_.push_back({Section::Kind::confetti});
}

void TipJarViewModel::viewDidDisappear() {
    if (productsRequest_) productsRequest_->cancel();
    // Dropping the request also makes isLoadingProducts false.
    productsRequest_.reset();
}

void TipJarViewModel::cancel() {
    if (display_) display_->dismiss();
}

void TipJarViewModel::loadProducts() {
    std::set<std::string> identifiers;
    for (auto identifier : TipJarStore::allProductIdentifiers()) identifiers.insert(TipJarStore::rawValue(identifier));
    // At most one request is current; an earlier one is cancelled before its pointer is replaced.
    if (productsRequest_) productsRequest_->cancel();
    productsRequest_ = platform::ProductsRequest::make(std::move(identifiers));
    // The request gets a weak pointer to the model while the model owns the request, so the two do
    // not keep each other alive.
    productsRequest_->setDelegate(weak_from_this());
    productsRequest_->start();
}

// All or nothing: a single product without a formattable price or with an unknown identifier turns
// the whole answer into an error section. The price is checked first, so a product with both
// problems reports the price. An empty answer gives a products section with no rows.
TipJarViewModel::Section TipJarViewModel::sectionForResponse(const platform::ProductsResponse& response) {
    try {
        // Found in a pass of its own because every product carries the same longest price,
        // including those built first.
        std::optional<std::string> sizingPrice;
        for (const auto& product : response.products) {
            auto price = formatPrice(product.price, product.priceLocale);
            // The longest; on a tie the later one.
            if (price && (!sizingPrice || characterCount(*price) >= characterCount(*sizingPrice))) sizingPrice = price;
        }
        auto sorted = response.products;
        // Cheapest first; the stable sort keeps products of equal price in the order of the
        // answer.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const platform::StoreProduct& a, const platform::StoreProduct& b) { return a.price < b.price; });
        std::vector<Product> products;
        for (const auto& product : sorted) {
            auto price = formatPrice(product.price, product.priceLocale);
            if (!price) return {Section::Kind::productLoadingError, {}, {ProductLoadingError::Kind::localizedPriceUnavailable}};
            auto identifier = TipJarStore::productIdentifier(product.productIdentifier);
            if (!identifier) return {Section::Kind::productLoadingError, {}, {ProductLoadingError::Kind::unsupportedProduct}};
            products.push_back({emoji(*identifier) + " " + product.localizedTitle, product.localizedDescription, *price,
                                sizingPrice, product});
        }
        return {Section::Kind::products, std::move(products), {}};
    } catch (...) {
        return {Section::Kind::productLoadingError, {}, {ProductLoadingError::Kind::unknownError}};
    }
}

void TipJarViewModel::productsRequestDidReceiveResponse(platform::ProductsRequest&,
                                                        const platform::ProductsResponse& response) {
    std::weak_ptr<TipJarViewModel> weak = weak_from_this();
    // The response is copied into the step because the reference may not outlive this call. The
    // weak pointer lets the model go while the step waits, and the lock keeps it alive while the
    // step runs.
    platform::MainQueue::async([weak, response] {
        auto self = weak.lock();
        if (!self) return;
        auto section = sectionForResponse(response);
        if (section.kind == Section::Kind::products)
            self->showProducts(std::move(section.products));
        else
            self->showError(section.error);
    });
}

void TipJarViewModel::requestDidFailWithError(platform::ProductsRequest&, const platform::StoreError&) {
    // The store's own error text is not shown: the row has a message of its own.
    std::weak_ptr<TipJarViewModel> weak = weak_from_this();
    platform::MainQueue::async([weak] {
        if (auto self = weak.lock()) self->showError({ProductLoadingError::Kind::productsRequestError});
    });
}

// The index holds only until sections_ next changes; callers look it up again after an insert or
// erase.
std::optional<std::size_t> TipJarViewModel::firstSection(Section::Kind kind) const {
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].kind == kind) return i;
    return std::nullopt;
}

void TipJarViewModel::removePlaceholderSections() {
    // Looks up each kind afresh, since an erase shifts the sections behind it. Products and errors
    // are removed as well as the loading row, so a new result replaces an old one.
    for (auto kind : {Section::Kind::loading, Section::Kind::products, Section::Kind::productLoadingError})
        if (auto index = firstSection(kind)) sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(*index));
}

void TipJarViewModel::showProducts(std::vector<Product> products) {
    productsRequest_.reset();
    removePlaceholderSections();
    // The total is looked up after the removal, when its index is settled: description, loading,
    // total becomes description, products, total.
    if (auto total = firstSection(Section::Kind::totalAmount))
        sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(*total),
                         Section{Section::Kind::products, std::move(products), {}});
    reload();
}

void TipJarViewModel::showError(ProductLoadingError error) {
    productsRequest_.reset();
    removePlaceholderSections();
    // In front of the section that is last now.
    auto index = sections_.empty() ? 0 : sections_.size() - 1;
    sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(index),
                     Section{Section::Kind::productLoadingError, {}, error});
    reload();
}

void TipJarViewModel::reload() {
    if (display_) display_->reloadData();
}

void TipJarViewModel::didSelectRow(std::size_t section, std::size_t) {
    if (section < sections_.size() && sections_[section].kind == Section::Kind::confetti) shootConfettiForRandomStoredTip();
}

void TipJarViewModel::buyProduct(std::size_t section, std::size_t row) {
    // One purchase at a time: further taps do nothing until the running one is purchased or has
    // failed.
    if (purchasingProductIdentifier_) return;
    if (section >= sections_.size() || sections_[section].kind != Section::Kind::products) return;
    const auto& products = sections_[section].products;
    if (row >= products.size()) return;
    const auto& product = products[row];
    // Set before the payment is queued, so that a transaction reported at once finds the state to
    // clear. The product is a reference into sections_, which must not change before addPayment
    // has read it.
    purchasingProductIdentifier_ = product.storeProduct.productIdentifier;
    reload();
    paymentQueue_.addPayment({product.storeProduct.productIdentifier});
}

void TipJarViewModel::paymentQueueUpdatedTransactions(platform::PaymentQueue& queue,
                                                      const std::vector<platform::PaymentTransaction>& transactions) {
    using State = platform::PaymentTransaction::State;
    for (const auto& transaction : transactions) {
        switch (transaction.state) {
        case State::purchased: handlePurchased(transaction); break;
        case State::failed: handleFailed(transaction); break;
        // Finished without recording a tip, so a restored transaction does not raise the total.
        case State::restored: queue.finishTransaction(transaction); break;
        case State::purchasing:
        case State::deferred: break;
        }
    }
}

// An unknown product is still thanked and finished, with the fallback emoji, but no tip is
// recorded because its type cannot be told.
void TipJarViewModel::handlePurchased(const platform::PaymentTransaction& transaction) {
    purchasingProductIdentifier_.reset();
    auto identifier = TipJarStore::productIdentifier(transaction.payment.productIdentifier);
    auto confettiEmoji = identifier ? emoji(*identifier) : unknownProductEmoji;
    std::weak_ptr<TipJarViewModel> weak = weak_from_this();
    // The confetti waits for the alert to be closed. The closure holds the model weakly, so an
    // open alert does not keep it alive.
    TipJarAlert alert{localized(Localizable::tipJarPurchaseSuccessAlertTitle()),
                      localized(Localizable::tipJarPurchaseSuccessAlertMessage()),
                      localized(Localizable::tipJarPurchaseSuccessAlertCloseButtonTitle()), [weak, confettiEmoji] {
                          if (auto self = weak.lock()) self->shootConfetti(confettiEmoji);
                      }};
    // Handed to the store before the transaction is finished. The call only queues the work, so
    // the reload below may still draw the old total; the store's notification draws the new one.
    if (identifier) tipJarStore_->addTip(tipType(*identifier));
    purchasingProductIdentifier_.reset();
    if (display_) display_->presentAlert(std::move(alert));
    reload();
    paymentQueue_.finishTransaction(transaction);
}

void TipJarViewModel::handleFailed(const platform::PaymentTransaction& transaction) {
    // A transaction without an error does not count as cancelled, so it gets the alert with the
    // general message alone.
    bool cancelled = transaction.error && transaction.error->code == platform::StoreError::Code::paymentCancelled;
    purchasingProductIdentifier_.reset();
    reload();
    paymentQueue_.finishTransaction(transaction);
    // Returns only after the state is cleared and the transaction finished: a cancelled purchase
    // needs both, just without an alert.
    if (cancelled) return;
    auto message = localized(Localizable::tipJarPurchaseFailedAlertMessage());
    if (transaction.error) message += "\n\n" + transaction.error->localizedDescription;
    if (display_)
        display_->presentAlert({localized(Localizable::tipJarPurchaseFailedAlertTitle()), message,
                                localized(Localizable::tipJarPurchaseFailedAlertCloseButtonTitle()), {}});
}

void TipJarViewModel::shootConfettiForRandomStoredTip() {
    auto tips = tipJarStore_->localStoredTips();
    // Needed before the distribution, whose bounds are inclusive: size() - 1 would wrap around for
    // an empty list.
    if (tips.empty()) return;
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, tips.size() - 1);
    // Picks among tips, not types, so frequent types come up more often: with three small tips and
    // one large, small has a chance of 3 in 4.
    auto type = tips[pick(generator)].tipType;
    for (auto identifier : TipJarStore::allProductIdentifiers())
        if (tipType(identifier) == type) return shootConfetti(emoji(identifier));
}

void TipJarViewModel::shootConfetti(const std::string& emoji) {
    if (!display_ || !display_->isInWindow()) return;
    // Comes before the time check, so each tap is felt even when its confetti is held back.
    display_->impactOccurred();
    auto now = clock_();
    // A call held back does not move the date, so the wait is not prolonged: calls at 0, 300 and
    // 600 ms shoot at 0 and 600. A gap of exactly 500 ms is enough.
    if (lastConfettiDate_ && now - *lastConfettiDate_ < std::chrono::milliseconds(500)) return;
    display_->shootConfetti(primaryConfettiEmoji, emoji);
    lastConfettiDate_ = now;
}

void TipJarViewModel::tipJarStoreDidUpdateTips(TipJarStore& store) {
    if (!firstSection(Section::Kind::totalAmount)) return;
    // The store notifies after each step, changed or not, so the check for an existing row keeps
    // repeated calls from adding another.
    if (!store.localStoredTips().empty() && !firstSection(Section::Kind::confetti))
        sections_.push_back({Section::Kind::confetti});
    // Runs even when no row was added, because the total's text is computed from the store's tips.
    reload();
}

}  // namespace velmora
