#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"

#include <glib.h>
#include <libspeechd.h>

#include <cstdlib>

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

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer() {
    if (connection_) spd_close(static_cast<SPDConnection*>(connection_));
}

bool SpeechDispatcherSynthesizer::connect() {
    if (connection_) return true;
    char* error = nullptr;
    // No autospawn: a missing daemon means silence, not a process started behind the user's back.
    connection_ = spd_open2("velmora", "script", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
    if (!connection_) {
        lastFailure_ = error ? std::string(error) : std::string("speech-dispatcher is not available");
        std::free(error);
        return false;
    }
    return true;
}

void SpeechDispatcherSynthesizer::speak(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!connect()) {
        if (!reported_) g_message("Speech is unavailable: %s", lastFailure_->c_str());
        reported_ = true;
        return;
    }
    if (spd_say(static_cast<SPDConnection*>(connection_), SPD_TEXT, text.c_str()) < 0) {
        lastFailure_ = "speech-dispatcher refused the text";
        // The connection may have died with the daemon; the next call reconnects.
        spd_close(static_cast<SPDConnection*>(connection_));
        connection_ = nullptr;
        return;
    }
    lastFailure_.reset();
}

std::optional<std::string> SpeechDispatcherSynthesizer::lastFailure() const {
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

}  // namespace velmora
