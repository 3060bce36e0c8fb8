#pragma once
// Speaks text aloud for scripts run in the app. Speaking is best effort: with no speech
// service the text is dropped and the reason is printed once as a diagnostic.

#include <memory>
#include <mutex>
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
    ~SpeechDispatcherSynthesizer() override;
    void speak(const std::string& text) override;
    // Why the last attempt spoke nothing, if it did not.
    std::optional<std::string> lastFailure() const;

private:
    bool connect();
    mutable std::mutex mutex_;
    void* connection_ = nullptr;  // the speech-dispatcher connection
    std::optional<std::string> lastFailure_;
    bool reported_ = false;
};

}  // namespace velmora
