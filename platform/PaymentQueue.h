#pragma once
// In-app purchases: the products a store offers, the payment queue that takes payments
// and reports their transactions to its observers, and the request that asks the store
// for products. Where products and payments come from is a `PaymentProvider`; this
// system has none, so the default one answers every products request with
// `StoreError::Code::storeUnavailable` and fails every payment: nothing is ever sold.
// Tests set a provider of their own.
//
//   auto request = ProductsRequest::make({"id.smallTip", …});
//   request->setDelegate(weakDelegate);   // one answer: a response or an error
//   request->start();
//   PaymentQueue::defaultQueue().addTransactionObserver(this);
//   PaymentQueue::defaultQueue().addPayment({product.productIdentifier});
//   …observer gets purchased/failed/restored transactions, finishes each one.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace velmora::platform {

struct StoreError {
    // The numbers of the original store's error codes, where one exists.
    enum class Code { unknown = 0, clientInvalid = 1, paymentCancelled = 2, paymentInvalid = 3, paymentNotAllowed = 4,
                      productNotAvailable = 5, storeUnavailable = 100 };
    Code code = Code::unknown;
    std::string localizedDescription;
};

struct StoreProduct {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string localizedDescription;
    double price = 0;
    // The ICU locale whose currency formats the price, e.g. "en_US@currency=USD".
    std::string priceLocale;
};

struct ProductsResponse {
    std::vector<StoreProduct> products;
    std::vector<std::string> invalidProductIdentifiers;
};

struct Payment {
    std::string productIdentifier;
    int quantity = 1;
};

struct PaymentTransaction {
    enum class State { purchasing = 0, purchased = 1, failed = 2, restored = 3, deferred = 4 };
    std::string transactionIdentifier;
    Payment payment;
    State state = State::purchasing;
    std::optional<StoreError> error;  // set for failed transactions
};

class PaymentQueue;

// Where products and payments come from.
class PaymentProvider {
public:
    using ProductsAnswer = std::function<void(std::variant<ProductsResponse, StoreError>)>;
    virtual ~PaymentProvider() = default;
    virtual bool canMakePayments() = 0;
    // Answers once, from any thread, through `answer`.
    virtual void requestProducts(const std::set<std::string>& identifiers, ProductsAnswer answer) = 0;
    // Starts a payment; its transactions reach the queue through `updateTransactions`.
    virtual void addPayment(PaymentQueue& queue, const Payment& payment) = 0;
    virtual void finishTransaction(const PaymentTransaction& transaction) = 0;
};

// The provider of a system without a store: no products, no payments.
class UnavailablePaymentProvider : public PaymentProvider {
public:
    bool canMakePayments() override { return true; }
    void requestProducts(const std::set<std::string>& identifiers, ProductsAnswer answer) override;
    void addPayment(PaymentQueue& queue, const Payment& payment) override;
    void finishTransaction(const PaymentTransaction&) override {}
    static StoreError error();
};

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue& queue,
                                                 const std::vector<PaymentTransaction>& transactions) = 0;
};

class PaymentQueue {
public:
    static PaymentQueue& defaultQueue();
    // Whether the provider lets this user pay.
    static bool canMakePayments();
    // The provider every queue and request uses from now on; null restores the
    // system's (UnavailablePaymentProvider).
    static void setProvider(std::shared_ptr<PaymentProvider> provider);
    static std::shared_ptr<PaymentProvider> provider();

    // Observers are not owned; an observer removes itself before it goes.
    void addTransactionObserver(PaymentTransactionObserver* observer);
    void removeTransactionObserver(PaymentTransactionObserver* observer);
    void addPayment(const Payment& payment);
    // Ends a transaction: it leaves `transactions()` and the provider is told.
    void finishTransaction(const PaymentTransaction& transaction);

    // Called by the provider, from any thread: the transactions reach every observer
    // on the main thread (at once when called there), and stay in `transactions()`
    // until finished.
    void updateTransactions(std::vector<PaymentTransaction> transactions);
    std::vector<PaymentTransaction> transactions() const;

private:
    void deliver(const std::vector<PaymentTransaction>& transactions);

    mutable std::mutex mutex_;
    std::vector<PaymentTransactionObserver*> observers_;
    std::vector<PaymentTransaction> transactions_;
};

class ProductsRequest;

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequestDidReceiveResponse(ProductsRequest& request, const ProductsResponse& response) = 0;
    virtual void requestDidFailWithError(ProductsRequest& request, const StoreError& error) = 0;
};

// One question to the store about a set of products. The delegate (held weakly) gets
// one answer, on the thread the provider answers on, unless the request was cancelled.
class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
public:
    static std::shared_ptr<ProductsRequest> make(std::set<std::string> productIdentifiers);
    void setDelegate(std::weak_ptr<ProductsRequestDelegate> delegate);
    void start();
    void cancel();
    const std::set<std::string>& productIdentifiers() const { return productIdentifiers_; }

private:
    explicit ProductsRequest(std::set<std::string> identifiers) : productIdentifiers_(std::move(identifiers)) {}
    std::set<std::string> productIdentifiers_;
    std::mutex mutex_;
    std::weak_ptr<ProductsRequestDelegate> delegate_;
    bool started_ = false;
    bool cancelled_ = false;
};

}  // namespace velmora::platform
