/*
 * Shows a live transcript while a DictationManager listens, and hands the text or an error to
 * `completion`. The manager reports to the screen as its delegate: updates only change the label,
 * while a finish or a failure also answers. Closing the screen answers too, and `answer` lets just
 * the first of these through.
 */
#include "Velmora/apprun/DictationScreen.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

DictationScreen::DictationScreen(const std::string& locale)
    : Screen(localized(Localizable::dictationTitle())), manager_(std::make_shared<DictationManager>(locale)) {
    transcriptLabel_.set_wrap(true);
    // Breaks inside a word where needed, so a long run without spaces still fits the width.
    transcriptLabel_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    transcriptLabel_.set_xalign(0);
    transcriptLabel_.set_yalign(0);
    transcriptLabel_.set_margin(16);
    showTranscript(manager_->transcription());
    gtk_accessible_update_property(GTK_ACCESSIBLE(transcriptLabel_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, localized(Localizable::dictationTranscriptDescription()).c_str(), -1);
    scroller_.set_child(transcriptLabel_);
    scroller_.set_vexpand(true);
    scroller_.set_size_request(360, 200);
    spinner_.start();
    ui::setAccessibleLabel(spinner_, localized(Localizable::dictationListeningTitle()));
    addStartButton(spinner_);
    done_.set_label(localized(Localizable::appDoneButtonTitle()));
    done_.add_css_class("suggested-action");
    done_.signal_clicked().connect([this] { stop(); });
    addEndButton(done_);
}

void DictationScreen::start() {
    // Done here and not in the constructor, because `shared_from_this` needs a shared pointer that
    // already owns the screen.
    manager_->delegate = std::static_pointer_cast<DictationScreen>(shared_from_this());
    if (!manager_->isStarted()) manager_->start();
}

void DictationScreen::closedWithoutOutcome() {
    // Closing counts as success with the text heard so far, even when that is empty.
    manager_->stop();
    answer(Result<std::string>::success(manager_->transcription()));
}

void DictationScreen::showTranscript(const std::string& transcript) {
    transcriptLabel_.set_text(transcript);
    // A label is read out as its text: with none yet heard, it is read out as what it is.
    if (transcript.empty())
        ui::setAccessibleLabel(transcriptLabel_, localized(Localizable::dictationTranscriptDescription()));
    else
        gtk_accessible_reset_property(GTK_ACCESSIBLE(transcriptLabel_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
}

void DictationScreen::dictationManagerDidFinish(const std::string& transcript) {
    showTranscript(transcript);
    answer(Result<std::string>::success(transcript));
}

void DictationScreen::dictationManagerDidUpdate(const std::string& transcript) { showTranscript(transcript); }

void DictationScreen::dictationManagerDidFail(std::exception_ptr error) { answer(Result<std::string>::failure(error)); }

void DictationScreen::answer(Result<std::string> result) {
    if (answered_) return;
    // Set before the call, so an answer arriving from inside the completion is dropped. The
    // completion runs from a copy, which stays valid if the call replaces or clears the member.
    answered_ = true;
    if (auto call = completion) call(std::move(result));
}

}  // namespace velmora
