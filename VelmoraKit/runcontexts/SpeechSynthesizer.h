#pragma once
// Speaks text aloud for scripts run in the app. Speaking is best effort: with no speech
// service the text is dropped and the reason is printed once as a diagnostic.

#include "VelmoraKit/core/SerialWorkQueue.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class SpeechSynthesizer {
public:
    virtual ~SpeechSynthesizer() = default;
    virtual void speak(const std::string& text) = 0;

    // The process's synthesizer (speech-dispatcher unless replaced, as tests do).
    static std::shared_ptr<SpeechSynthesizer> shared();
    static void setShared(std::shared_ptr<SpeechSynthesizer> synthesizer);
};

class SpeechDispatcherSynthesizer : public SpeechSynthesizer {
public:
    SpeechDispatcherSynthesizer();
    // Returns at once: the text is handed to speech-dispatcher on a queue of its own, in
    // the order given. The daemon takes seconds over a long text, and one that stopped
    // answering would never let the caller (the app's main thread) go.
    void speak(const std::string& text) override;
    // Why the last attempt spoke nothing, if it did not; waits until every text given so
    // far has been handed over or refused.
    std::optional<std::string> lastFailure() const;

private:
    struct Channel;
    std::shared_ptr<Channel> channel_;
    SerialWorkQueue queue_;
};

}  // namespace velmora
