#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"

#include <glib.h>
#include <libspeechd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace velmora {

namespace {
std::mutex sharedMutex;
std::shared_ptr<SpeechSynthesizer>& sharedStorage() {
    static std::shared_ptr<SpeechSynthesizer> synthesizer;
    return synthesizer;
}
}  // namespace

std::shared_ptr<SpeechSynthesizer> SpeechSynthesizer::shared() {
    std::lock_guard lock(sharedMutex);
    auto& synthesizer = sharedStorage();
    if (!synthesizer) synthesizer = std::make_shared<SpeechDispatcherSynthesizer>();
    return synthesizer;
}

void SpeechSynthesizer::setShared(std::shared_ptr<SpeechSynthesizer> synthesizer) {
    std::lock_guard lock(sharedMutex);
    sharedStorage() = std::move(synthesizer);
}

// The connection and what became of the texts. The connection is used on the queue's
// thread only; the rest is shared with the caller under the lock.
struct SpeechDispatcherSynthesizer::Channel {
    SPDConnection* connection = nullptr;
    bool reported = false;

    mutable std::mutex mutex;
    mutable std::condition_variable settled;
    size_t pending = 0;
    std::optional<std::string> lastFailure;

    ~Channel() {
        if (connection) spd_close(connection);
    }

    std::optional<std::string> connect() {
        if (connection) return std::nullopt;
        char* error = nullptr;
        // No autospawn: a missing daemon means silence, not a process started behind the user's back.
        connection = spd_open2("velmora", "script", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
        if (connection) return std::nullopt;
        std::string failure = error ? std::string(error) : std::string("speech-dispatcher is not available");
        std::free(error);
        return failure;
    }

    // Why nothing was spoken, if it was not.
    std::optional<std::string> speak(const std::string& text) {
        if (auto failure = connect()) {
            if (!reported) g_message("Speech is unavailable: %s", failure->c_str());
            reported = true;
            return failure;
        }
        if (spd_say(connection, SPD_TEXT, text.c_str()) < 0) {
            // The connection may have died with the daemon; the next text reconnects.
            spd_close(connection);
            connection = nullptr;
            return std::string("speech-dispatcher refused the text");
        }
        return std::nullopt;
    }
};

SpeechDispatcherSynthesizer::SpeechDispatcherSynthesizer() : channel_(std::make_shared<Channel>()) {}

void SpeechDispatcherSynthesizer::speak(const std::string& text) {
    {
        std::lock_guard lock(channel_->mutex);
        ++channel_->pending;
    }
    // The work holds the channel: the last text still goes out after the synthesizer has gone.
    queue_.async([channel = channel_, text] {
        auto failure = channel->speak(text);
        std::lock_guard lock(channel->mutex);
        channel->lastFailure = std::move(failure);
        --channel->pending;
        channel->settled.notify_all();
    });
}

std::optional<std::string> SpeechDispatcherSynthesizer::lastFailure() const {
    std::unique_lock lock(channel_->mutex);
    channel_->settled.wait(lock, [&] { return channel_->pending == 0; });
    return channel_->lastFailure;
}

}  // namespace velmora
