/*
 * Runs the update check as one chain: an activation passes the guards and starts a request, the
 * reply ends in handleResponse, and a newer build leads to an alert whose buttons arm a timer that
 * shows it again. state_ and checking_ gate the chain, so each path out of a request has to reach
 * handleResponse while the controller lives. Callbacks given to libsoup, the presenter and the
 * timer hold weak pointers, so none of them keeps the controller alive or touches it after its
 * end.
 */
#include "desktop/services/UpdateController.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/BundleInfo.h"
#include "platform/VerifiedHandshakes.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <iostream>

namespace velmora {

namespace {

// The whole text has to be the number: "412" gives 412, while "412b", "4.1", " 412" and a value
// beyond 64 bits give none. A leading "-" is accepted, a "+" is not.
std::optional<std::int64_t> decimal(const std::string& text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The feed: a JSON object whose "buildNumber" is a whole number; other keys ignored.
std::optional<std::int64_t> decodeFeed(const std::string& body, std::string& error) {
    // With exceptions turned off, malformed text comes back as a discarded value, so it ends in
    // the same error as valid JSON that is not an object.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = "the feed is not a JSON object";
        return std::nullopt;
    }
    auto it = json.find("buildNumber");
    if (it == json.end()) {
        error = "the feed has no \"buildNumber\"";
        return std::nullopt;
    }
    // Unsigned first: `is_number_integer()` holds for unsigned numbers too, and a number
    // above the signed range came back negative, which read as "no update".
    if (it->is_number_unsigned()) {
        // 9223372036854775807 still fits; one more falls through to the error at the end, as does
        // a fraction such as 412.5.
        if (it->get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) return it->get<std::int64_t>();
    } else if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    error = "\"buildNumber\" is not a whole number";
    return std::nullopt;
}

// The key under which the defaults remember that the user was told the feed cannot be reached.
const std::string unreachableNotedKey = "UpdateFeedUnreachableNoted";

}  // namespace

UpdateController::Configuration UpdateController::liveConfiguration() {
    Configuration configuration;
    // Tests and staging point the check elsewhere, as VELMORA_GALLERY_URL does the gallery.
    const char* configured = std::getenv("VELMORA_UPDATE_FEED_URL");
    configuration.feedURL = configured && *configured ? configured : defaultFeedURL;
    configuration.downloadWebsiteURL = "https://velmora.app/mac-beta/";
    configuration.buildNumber = [] { return std::optional<std::string>(platform::BundleInfo::build()); };
    configuration.defaults = platform::UserDefaults::standard();
    return configuration;
}

// The constructor is private so that a shared_ptr owns every controller; without one,
// weak_from_this() would be empty and the callbacks would do nothing.
std::shared_ptr<UpdateController> UpdateController::create(Configuration configuration) {
    return std::shared_ptr<UpdateController>(new UpdateController(std::move(configuration)));
}

UpdateController::UpdateController(Configuration configuration) : configuration_(std::move(configuration)) {}

UpdateController::~UpdateController() {
    // The timer and the request can outlast this object, so both are stopped here; a completion
    // that still arrives finds its weak pointer expired.
    if (reminder_) reminder_->invalidate();
    if (session_) soup_session_abort(session_.get());
}

void UpdateController::noteUnreachableFeed(const std::string& failure) {
    // Being offline is no fault of the app: one calm line, not one at every start.
    bool noted = configuration_.defaults ? configuration_.defaults->boolean(unreachableNotedKey) : unreachableNoted_;
    // With defaults present only the stored flag counts; unreachableNoted_ decides when there are
    // none.
    if (noted) return;
    note("velmora: updates cannot be checked while the update feed cannot be reached (" + failure +
         "); this is said once until a check succeeds");
    if (configuration_.defaults) configuration_.defaults->set(unreachableNotedKey, true);
    unreachableNoted_ = true;
}

void UpdateController::note(const std::string& line) const {
    if (configuration_.note) configuration_.note(line);
    else std::cerr << line << '\n';
}

double UpdateController::now() const {
    if (configuration_.now) return configuration_.now();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void UpdateController::applicationDidBecomeActive() {
    if (state_ == State::available) return;
    // The interval runs from the end of the last check, as handleResponse sets the date. With the
    // default of 10 seconds, a check finished at 100 blocks an activation at 109 but not one at
    // 110.
    if (lastCheckDate_ && now() - *lastCheckDate_ < configuration_.minimumCheckIntervalSeconds) return;
    if (checking_) return;
    check();
}

void UpdateController::check() {
    // Set before anything can fail, since handleResponse clears it, even when it is called
    // directly from below.
    checking_ = true;
    if (!session_) {
        session_ = adoptGRef(soup_session_new());
        // libsoup takes whole seconds, so a fraction is dropped: 2.5 becomes 2.
        soup_session_set_timeout(session_.get(), static_cast<guint>(configuration_.requestTimeoutSeconds));
        // Scripts in this process may have waved a server's certificate through.
        platform::refuseUnverifiedHandshakes(session_.get());
    }
    auto message = adoptGRef(soup_message_new("GET", configuration_.feedURL.c_str()));
    if (!message) {
        handleResponse("the feed URL is not valid", std::nullopt);
        return;
    }
    // Always ask the server: a cached answer would hide a new build.
    soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Cache-Control", "no-cache");
    // On the heap because the request outlives this call; the completion callback takes ownership
    // and frees it on every return.
    auto* weak = new std::weak_ptr<UpdateController>(weak_from_this());
    soup_session_send_and_read_async(
        session_.get(), message.get(), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<UpdateController>> weak(static_cast<std::weak_ptr<UpdateController>*>(data));
            GErrorHolder error;
            // Finished before the controller is looked up, so the result is collected even when
            // the controller is gone.
            auto bytes = adoptGRef(soup_session_send_and_read_finish(SOUP_SESSION(source), result, error.out()));
            auto self = weak->lock();
            if (!self) return;
            if (error) {
                self->handleResponse(std::string(error.message()), std::nullopt);
                return;
            }
            gsize size = 0;
            const char* data_ = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
            std::optional<std::string> body;
            // An empty reply is passed on as no body, which also avoids building a string from the
            // null pointer GLib may return for zero bytes.
            if (size > 0) body = std::string(data_, size);
            self->handleResponse(std::nullopt, body);
        },
        weak);
}

void UpdateController::handleResponse(const std::optional<std::string>& failure, const std::optional<std::string>& body) {
    lastCheckDate_ = now();
    if (failure) {
        state_ = State::unknown;
        noteUnreachableFeed(*failure);
        checking_ = false;
        return;
    }
    // The feed answered: a later failure is news again.
    unreachableNoted_ = false;
    // Looked up first, so the defaults are changed only when a failure had been noted.
    if (configuration_.defaults && configuration_.defaults->object(unreachableNotedKey))
        configuration_.defaults->remove(unreachableNotedKey);
    // Without a body state_ keeps its earlier value, though the reply still counts as a check for
    // the interval.
    if (body) {
        std::string decodeError;
        auto latest = decodeFeed(*body, decodeError);
        auto build = configuration_.buildNumber ? configuration_.buildNumber() : std::nullopt;
        auto current = build ? decimal(*build) : std::nullopt;
        if (!latest) {
            state_ = State::unknown;
            note("velmora: failed decoding the update feed: " + decodeError);
        } else if (!current) {
            state_ = State::unknown;
            // Strictly below: build 412 against a feed of 412 is up to date, against 413 an update
            // is available.
            note("velmora: failed reading the build number of the app");
        } else if (*current < *latest) {
            state_ = State::available;
            // showAlert reads info_ and returns without it, so it is filled in first.
            info_ = UpdateInfo{*current, *latest};
            showAlert();
        } else {
            state_ = State::unavailable;
        }
    }
    checking_ = false;
}

UpdateController::Alert UpdateController::makeAlert(const UpdateInfo& info) {
    // The format receives the latest build first and the running one second; translations have to
    // keep to that order.
    return Alert{localized(Localizable::macUpdateAvailableAlertTitle()),
                 localizedFormat(Localizable::macUpdateAvailableAlertMessageFormat(),
                                 {info.latestBuildNumber, info.currentBuildNumber}),
                 localized(Localizable::macUpdateAvailableAlertDownloadButtonTitle()),
                 localized(Localizable::macUpdateAvailableAlertRemindButtonTitle())};
}

void UpdateController::showAlert() {
    if (!info_ || !configuration_.presentAlert) return;
    std::weak_ptr<UpdateController> weak = weak_from_this();
    configuration_.presentAlert(
        makeAlert(*info_),
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (self->configuration_.urlOpener) self->configuration_.urlOpener->open(self->configuration_.downloadWebsiteURL, nullptr);
            // Opening the page does not settle the update, so this button arms the reminder just
            // as the other does.
            self->scheduleReminder();
        },
        [weak] {
            if (auto self = weak.lock()) self->scheduleReminder();
        });
}

void UpdateController::scheduleReminder() {
    // Dropping the earlier timer keeps at most one reminder pending, however often the buttons are
    // answered.
    if (reminder_) reminder_->invalidate();
    std::weak_ptr<UpdateController> weak = weak_from_this();
    // The delay is configured in seconds and passed on in milliseconds: 300 becomes 300000.
    reminder_ = platform::Timer::schedule(configuration_.reminderDelaySeconds * 1000, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->presentUpdateReminder();
    });
}

void UpdateController::presentUpdateReminder() {
    if (reminder_) reminder_->invalidate();
    reminder_.reset();
    // info_ outlives a later response that finds no update, so state_ decides here. The alert
    // repeats the stored build numbers without asking the feed again.
    if (state_ == State::available) showAlert();
}

}  // namespace velmora
