/*
 * Takes a dictation from start to its outcome: the factory's recognizer reports through callbacks,
 * and their texts and errors are passed on to the delegate. isStarted_ gates the path, so a report
 * that arrives after the outcome is dropped. A failure goes through fail and a final text through
 * finish, and both end in close.
 */
#include "Velmora/apprun/model/DictationManager.h"

#include "Velmora/apprun/model/OfflineSpeechRecognizer.h"

namespace velmora {

namespace {
// A function-local static is built on first use, so a factory can be set even while other statics
// are still being initialized.
DictationManager::RecognizerFactory& factory() {
    static DictationManager::RecognizerFactory installed = makeOfflineSpeechRecognizer;
    return installed;
}
}  // namespace

void DictationManager::setRecognizerFactory(RecognizerFactory f) { factory() = std::move(f); }
bool DictationManager::hasRecognizerFactory() { return static_cast<bool>(factory()); }

DictationManagerError DictationManager::noRecognizer() {
    return DictationManagerError::speechRecognizerUnavailable("No speech recognizer is installed.");
}

void DictationManager::start() {
    if (isStarted_) return;
    isStarted_ = true;
    if (!factory()) return fail(std::make_exception_ptr(noRecognizer()));
    recognizer_ = factory()(locale_);
    if (!recognizer_) return fail(std::make_exception_ptr(DictationManagerError::localeNotSupported(locale_)));
    if (!recognizer_->isAvailable())
        return fail(std::make_exception_ptr(DictationManagerError::speechRecognizerUnavailable(recognizer_->unavailableReason())));
    // The manager owns the recognizer, which may keep these callbacks; a shared pointer in them
    // would form a cycle that frees neither.
    std::weak_ptr<DictationManager> weakSelf = weak_from_this();
    SpeechRecognizer::Callbacks callbacks{
        [weakSelf](const std::string& text) {
            auto self = weakSelf.lock();
            if (!self || !self->isStarted_) return;
            self->transcription_ = text;
            if (auto d = self->delegate.lock()) d->dictationManagerDidUpdate(text);
        },
        [weakSelf](const std::string& text) {
            auto self = weakSelf.lock();
            if (!self || !self->isStarted_) return;
            self->transcription_ = text;
            if (auto d = self->delegate.lock()) d->dictationManagerDidUpdate(text);
            self->finish(text);
        },
        [weakSelf](std::exception_ptr error) {
            if (auto self = weakSelf.lock(); self && self->isStarted_)
                self->fail(error ? error : std::make_exception_ptr(DictationManagerError::recognitionFailed()));
        },
    };
    recognizer_->start(std::move(callbacks));
}

void DictationManager::stop() {
    // isStarted_ stays true here, otherwise the callbacks would discard the last result that the
    // recognizer still has to report.
    if (isStarted_ && recognizer_) recognizer_->stop();
}

void DictationManager::fail(std::exception_ptr error) {
    // Needs a manager owned by a shared_ptr; shared_from_this throws otherwise.
    auto keep = shared_from_this();  // the delegate may drop the manager
    if (auto d = delegate.lock()) d->dictationManagerDidFail(error);
    close();
}

void DictationManager::finish(const std::string& transcript) {
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->dictationManagerDidFinish(transcript);
    close();
}

void DictationManager::close() {
    // The recognizer stays until the manager goes: it may be the caller of this step.
    isStarted_ = false;
}

}  // namespace velmora
