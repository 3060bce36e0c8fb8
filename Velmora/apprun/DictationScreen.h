#pragma once
// The dictation screen: the transcript as it grows beside a spinner, and Done, which
// ends the dictation; the manager then reports the final transcript or the error, and
// the screen hands it to `completion` once. The screen never dismisses itself: its
// presenter does, then answers the script.

#include "Velmora/apprun/model/DictationManager.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <functional>

namespace velmora {

class DictationScreen : public ui::Screen, public DictationManagerDelegate {
public:
    using Completion = std::function<void(Result<std::string>)>;
    explicit DictationScreen(const std::string& locale);

    Completion completion;
    Gtk::Widget& view() override { return scroller_; }
    // Starts the dictation (once the screen shows).
    void start();
    // Done: asks the dictation to end.
    void stop() { manager_->stop(); }
    // The window went without an outcome: the transcript so far answers.
    void closedWithoutOutcome();
    const std::string& transcript() const { return manager_->transcription(); }

    void dictationManagerDidFinish(const std::string& transcript) override;
    void dictationManagerDidUpdate(const std::string& transcript) override;
    void dictationManagerDidFail(std::exception_ptr error) override;

private:
    void answer(Result<std::string> result);
    void showTranscript(const std::string& transcript);

    std::shared_ptr<DictationManager> manager_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Label transcriptLabel_;
    Gtk::Spinner spinner_;
    Gtk::Button done_;
    bool answered_ = false;
};

}  // namespace velmora
