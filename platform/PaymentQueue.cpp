/*
 * Routes purchases between a replaceable provider and the queue's observers. A payment goes to the
 * current provider, which reports back through `updateTransactions`; that records the transactions
 * under the queue's mutex and delivers them on the main thread, where they stay listed until
 * `finishTransaction`. Product requests take a separate path: the provider's answer goes straight
 * to a weakly held delegate, at most once. The provider has its own mutex, and provider, observer
 * and delegate calls are made with no lock held, so they may call back in.
 */
#include "platform/PaymentQueue.h"

#include "platform/MainQueue.h"

#include <algorithm>
#include <atomic>

namespace velmora::platform {

namespace {

std::mutex providerMutex;
std::shared_ptr<PaymentProvider>& currentProvider() {
    static std::shared_ptr<PaymentProvider> provider = std::make_shared<UnavailablePaymentProvider>();
    return provider;
}

}  // namespace

StoreError UnavailablePaymentProvider::error() {
    return {StoreError::Code::storeUnavailable, "There is no store on this system to make purchases through."};
}

void UnavailablePaymentProvider::requestProducts(const std::set<std::string>&, ProductsAnswer answer) {
    // Answered later, as a store's answer would be: the caller has finished starting.
    MainQueue::async([answer = std::move(answer)] { answer(error()); });
}

void UnavailablePaymentProvider::addPayment(PaymentQueue& queue, const Payment& payment) {
    static std::atomic<int> counter{0};
    // Each failure gets its own identifier ("unavailable-1", then "unavailable-2"), since
    // `updateTransactions` would merge two with the same one. The counter is atomic because
    // payments may be added from several threads.
    PaymentTransaction failed{"unavailable-" + std::to_string(++counter), payment, PaymentTransaction::State::failed,
                              error()};
    MainQueue::async([&queue, failed] { queue.updateTransactions({failed}); });
}

PaymentQueue& PaymentQueue::defaultQueue() {
    static PaymentQueue queue;
    return queue;
}

bool PaymentQueue::canMakePayments() { return provider()->canMakePayments(); }

void PaymentQueue::setProvider(std::shared_ptr<PaymentProvider> provider) {
    std::lock_guard lock(providerMutex);
    currentProvider() = provider ? std::move(provider) : std::make_shared<UnavailablePaymentProvider>();
}

std::shared_ptr<PaymentProvider> PaymentQueue::provider() {
    std::lock_guard lock(providerMutex);
    // Returns a copy of the pointer, so a provider in the middle of a call stays alive even if
    // `setProvider` replaces it meanwhile.
    return currentProvider();
}

void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer) {
    std::lock_guard lock(mutex_);
    // Null and repeated observers are ignored, so adding one twice still brings a single call per
    // update and needs a single removal.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer) {
    std::lock_guard lock(mutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void PaymentQueue::addPayment(const Payment& payment) { provider()->addPayment(*this, payment); }

void PaymentQueue::finishTransaction(const PaymentTransaction& transaction) {
    {
        std::lock_guard lock(mutex_);
        transactions_.erase(std::remove_if(transactions_.begin(), transactions_.end(),
                                           [&](const PaymentTransaction& t) {
                                               return t.transactionIdentifier == transaction.transactionIdentifier;
                                           }),
                            transactions_.end());
    }
    // Called after the lock is released, and also when no listed transaction matched the
    // identifier.
    provider()->finishTransaction(transaction);
}

void PaymentQueue::updateTransactions(std::vector<PaymentTransaction> transactions) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& transaction : transactions) {
            auto same = std::find_if(transactions_.begin(), transactions_.end(), [&](const PaymentTransaction& t) {
                return t.transactionIdentifier == transaction.transactionIdentifier;
            });
            // A known identifier is overwritten in place: purchasing followed by purchased for the
            // same transaction leaves one entry, with the later state.
            if (same != transactions_.end())
                *same = transaction;
            else
                transactions_.push_back(transaction);
        }
    }
    // The lock must be gone by here: on the main thread observers run inside this call, and
    // finishing a transaction from one locks `mutex_` again.
    if (MainQueue::isMainThread())
        deliver(transactions);
    else
        MainQueue::async([this, transactions = std::move(transactions)] { deliver(transactions); });
}

void PaymentQueue::deliver(const std::vector<PaymentTransaction>& transactions) {
    std::vector<PaymentTransactionObserver*> observers;
    {
        std::lock_guard lock(mutex_);
        // Iterates over a copy, because observers may add or remove observers while being called.
        // One added during delivery first hears the next update.
        observers = observers_;
    }
    for (auto* observer : observers) {
        // An observer removed by an earlier one's handling hears nothing more.
        {
            std::lock_guard lock(mutex_);
            if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) continue;
        }
        observer->paymentQueueUpdatedTransactions(*this, transactions);
    }
}

std::vector<PaymentTransaction> PaymentQueue::transactions() const {
    std::lock_guard lock(mutex_);
    return transactions_;
}

std::shared_ptr<ProductsRequest> ProductsRequest::make(std::set<std::string> productIdentifiers) {
    // `make_shared` cannot reach the private constructor. Requests must be owned by a shared
    // pointer, as `start` calls `shared_from_this`.
    return std::shared_ptr<ProductsRequest>(new ProductsRequest(std::move(productIdentifiers)));
}

void ProductsRequest::setDelegate(std::weak_ptr<ProductsRequestDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void ProductsRequest::start() {
    {
        std::lock_guard lock(mutex_);
        // A second start, or a start after `cancel`, does nothing, so a request cannot be reused.
        if (started_ || cancelled_) return;
        started_ = true;
    }
    // The answer keeps the request alive until it arrives.
    auto self = shared_from_this();
    PaymentQueue::provider()->requestProducts(productIdentifiers_, [self](std::variant<ProductsResponse, StoreError> answer) {
        std::shared_ptr<ProductsRequestDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            if (self->cancelled_) return;
            // The flag also marks the request as answered, so a second answer stops at the check
            // above.
            self->cancelled_ = true;  // one answer only
            delegate = self->delegate_.lock();
        }
        if (!delegate) return;
        if (auto* response = std::get_if<ProductsResponse>(&answer))
            delegate->productsRequestDidReceiveResponse(*self, *response);
        else
            delegate->requestDidFailWithError(*self, std::get<StoreError>(answer));
    });
}

void ProductsRequest::cancel() {
    std::lock_guard lock(mutex_);
    // The provider is not told; its answer is dropped when it arrives. A delegate call already
    // past the check still goes through.
    cancelled_ = true;
}

}  // namespace velmora::platform
