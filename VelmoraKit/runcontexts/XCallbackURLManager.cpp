/*
 * Sends x-callback-url calls one by one and routes each answer to the call in flight. A queued
 * call becomes the active one when the app is active and no other call waits. It leaves that state
 * through an answer given to handle, or through the app's next activation, which fails it. An
 * answer therefore has to reach handle before the activation is reported, or the call has already
 * been cancelled. Handling an answer does not open the next call; a later queue call or activation
 * does.
 */
#include "VelmoraKit/runcontexts/XCallbackURLManager.h"

#include "VelmoraKit/storage/LocalScriptListing.h"
#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

// Code and message are each optional, which gives four texts. Code 5 with message "No access"
// reads "Received error with code 5 from target app: No access."
std::string XCallbackURLManagerError::description() const {
    switch (kind_) {
    case Kind::errorFromCallback:
        if (code_ && message_) return "Received error with code " + *code_ + " from target app: " + *message_ + ".";
        if (code_) return "Received error with code " + *code_ + " from target app.";
        if (message_) return "Received error from target app: " + *message_ + ".";
        return "Received unknown error from target app.";
    case Kind::cancelledByTargetApp:
        return "The x-callback-url operation was cancelled in the target app.";
    case Kind::cancelledByReturningToApp:
        return "The x-callback-url operation was cancelled because you returned to Velmora.";
    }
    return {};
}

XCallbackURLManager::XCallbackURLManager(std::shared_ptr<URLOpener> urlOpener,
                                         std::function<ApplicationState()> applicationState)
    : urlOpener_(std::move(urlOpener)), applicationState_(std::move(applicationState)) {
    // The handler captures this object's address, so the manager must stay where it is, and
    // copying is disabled.
    activationObservation_ = platform::NotificationCenter::defaultCenter().observe(
        applicationDidBecomeActiveNotification, nullptr, [this](const platform::Notification&) { applicationDidBecomeActive(); });
}

void XCallbackURLManager::queue(const std::string& url, Success success, Failure error) {
    queued_.push_back(std::make_shared<Call>(Call{url, std::move(success), std::move(error), false}));
    openNextCallbackURL();
}

void XCallbackURLManager::openNextCallbackURL() {
    if (active_ || queued_.empty()) return;
    // Without an active app the call stays at the front of the queue, and the next activation
    // tries again. A missing state function counts as not active.
    if (!applicationState_ || applicationState_() != ApplicationState::active) return;
    active_ = queued_.front();
    queued_.pop_front();
    // Copied because an answer arriving during open may release the active call, while the text is
    // still needed for the scheme check below.
    std::string url = active_->url;
    if (urlOpener_) urlOpener_->open(url, nullptr);
    // A call into our own scheme gets no answer: forget it at once.
    if (active_ && g_str_has_prefix(url.c_str(), "velmora:")) active_.reset();
}

namespace {

// Text with an invalid escape is kept as it came: "a%20b" becomes "a b", but "a%2" stays "a%2".
std::string decode(const std::string& text) {
    GCharPtr decoded(g_uri_unescape_string(text.c_str(), nullptr));
    return decoded ? std::string(decoded.get()) : text;
}

}  // namespace

// An answer is consumed even when no call is waiting. A different host or path returns false and
// leaves the active call untouched.
bool XCallbackURLManager::handle(const std::string& url) {
    char* host = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    // The parts stay encoded here so that an escaped "&" or "=" inside a value is not taken for a
    // separator. Each name and value is decoded after the split.
    if (!g_uri_split(url.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &host, nullptr, &path, &query, nullptr, nullptr))
        return false;
    GCharPtr ownedHost(host), ownedPath(path), ownedQuery(query);
    if (!host || std::string(host) != "x-callback-url") return false;

    std::map<std::string, std::string> parameters;
    if (query) {
        GStrvPtr items(g_strsplit(query, "&", -1));
        for (char** item = items.get(); *item; ++item) {
            std::string text(*item);
            auto equals = text.find('=');
            // An item without "=" removes an earlier value of that name, so "a=1&a" yields no "a".
            // When a name is repeated with values, the last one wins.
            if (equals == std::string::npos) parameters.erase(decode(text));
            else parameters[decode(text.substr(0, equals))] = decode(text.substr(equals + 1));
        }
    }
    std::string decodedPath = decode(path ? path : "");
    auto optionalParameter = [&](const char* key) -> std::optional<std::string> {
        auto it = parameters.find(key);
        if (it == parameters.end()) return std::nullopt;
        return it->second;
    };

    if (decodedPath == "/success") {
        // The call is detached before its callback runs, so the callback can queue another call
        // and have it opened at once.
        if (auto call = takeActive(); call && !call->hasReturned) {
            call->hasReturned = true;
            if (call->success) call->success(parameters);
        }
        return true;
    }
    if (decodedPath == "/error") {
        auto code = optionalParameter("code");
        auto message = optionalParameter("errorMessage");
        if (auto call = takeActive(); call && !call->hasReturned) {
            call->hasReturned = true;
            if (call->error) call->error(XCallbackURLManagerError::errorFromCallback(code, message));
        }
        return true;
    }
    if (decodedPath == "/cancel") {
        if (auto call = takeActive(); call && !call->hasReturned) {
            call->hasReturned = true;
            if (call->error) call->error(XCallbackURLManagerError::cancelledByTargetApp());
        }
        return true;
    }
    return false;
}

void XCallbackURLManager::applicationDidBecomeActive() {
    if (auto call = takeActive(); call && !call->hasReturned) {
        call->hasReturned = true;
        if (call->error) call->error(XCallbackURLManagerError::cancelledByReturningToApp());
    }
    // If the failure callback queued a call, that may already have opened the next one, and this
    // does nothing.
    openNextCallbackURL();
}

}  // namespace velmora
