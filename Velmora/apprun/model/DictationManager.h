#pragma once
// One dictation: turns what the user says into text through a speech recognizer and
// reports partial and final transcripts to its delegate. The recognizer is an
// interface; by default dictation uses the one that recognizes on this computer
// (OfflineSpeechRecognizer.h).

#include "VelmoraKit/runtime/LocalizedError.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

class DictationManagerError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static DictationManagerError localeNotSupported(const std::string& locale) {
        return DictationManagerError("Dictation is not supported for the locale " + locale);
    }
    static DictationManagerError recordingAudioFailed() { return DictationManagerError("Recording audio failed. Please try again."); }
    static DictationManagerError recognitionFailed() {
        return DictationManagerError("Recognizing the audio failed. Please try again.");
    }
    // `reason` says what is missing and what the user can do about it.
    static DictationManagerError speechRecognizerUnavailable(const std::string& reason) {
        return DictationManagerError("Dictation is currently unavailable. " + reason);
    }
    static DictationManagerError authorizationDenied() {
        return DictationManagerError(
            "The app does not have access to dictation. Grant the app access from the system settings.");
    }
};

// A speech recognizer for one locale. `start` records and recognizes, reporting
// through the callbacks on the main thread; `stop` ends the audio, after which the
// recognizer reports its last result or error. A recognizer reports at most one final
// result or error per start.
class SpeechRecognizer {
public:
    struct Callbacks {
        std::function<void(const std::string&)> partial;
        std::function<void(const std::string&)> final;
        std::function<void(std::exception_ptr)> failed;
    };
    virtual ~SpeechRecognizer() = default;
    virtual bool isAvailable() const = 0;
    // Why the recognizer is not available, for the user.
    virtual std::string unavailableReason() const { return "The speech recognizer cannot be reached."; }
    virtual void start(Callbacks callbacks) = 0;
    virtual void stop() = 0;
};

class DictationManagerDelegate {
public:
    virtual ~DictationManagerDelegate() = default;
    virtual void dictationManagerDidFinish(const std::string& transcript) = 0;
    virtual void dictationManagerDidUpdate(const std::string& transcript) = 0;
    virtual void dictationManagerDidFail(std::exception_ptr error) = 0;
};

class DictationManager : public std::enable_shared_from_this<DictationManager> {
public:
    // Makes the recognizer of a locale: null when the desktop cannot recognize it
    // (the locale is then not supported).
    using RecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>(const std::string& locale)>;
    // The recognizers this process uses, the offline recognizer until another is set;
    // none means dictation is unavailable.
    static void setRecognizerFactory(RecognizerFactory factory);
    static bool hasRecognizerFactory();
    // The error of a dictation while no recognizer is set.
    static DictationManagerError noRecognizer();

    explicit DictationManager(std::string locale) : locale_(std::move(locale)) {}

    std::weak_ptr<DictationManagerDelegate> delegate;
    const std::string& transcription() const { return transcription_; }
    bool isStarted() const { return isStarted_; }

    // Begins a dictation; does nothing while one runs.
    void start();
    // Asks the running dictation to end; the outcome arrives through the delegate.
    void stop();

private:
    void fail(std::exception_ptr error);
    void finish(const std::string& transcript);
    void close();

    std::string locale_;
    std::string transcription_;
    std::unique_ptr<SpeechRecognizer> recognizer_;
    bool isStarted_ = false;
};

}  // namespace velmora
