#pragma once
// The tip jar: a short description, the three tips with their prices and buy buttons
// (or why they could not be loaded), the sum of the tips given so far and, once there
// are tips, a row that shoots confetti. Pushed from the settings without a Cancel
// button; presented by the app's tip-jar link with one. What it shows and does is
// decided by TipJarViewModel; this class draws the model's sections and carries out
// its alerts and confetti.

#include "Velmora/tipjar/TipJarCells.h"
#include "Velmora/tipjar/model/TipJarViewModel.h"
#include "Velmora/ui/Screen.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class TipJarScreen : public ui::Screen, public TipJarDisplay {
public:
    // `dismiss` takes the presented screen away (its Cancel button); the screen uses the
    // app's tip store and the default payment queue unless given others.
    explicit TipJarScreen(bool showsCancelButton, std::function<void()> dismiss = {},
                                  std::shared_ptr<TipJarStore> store = nullptr,
                                  platform::PaymentQueue& paymentQueue = platform::PaymentQueue::defaultQueue());
    ~TipJarScreen() override;
    Gtk::Widget& view() override { return scroller_; }

    TipJarViewModel& model() { return *model_; }
    Gtk::Button* cancelButton() { return model_->showsCancelButton() ? &cancelButton_ : nullptr; }
    // The rows of the sections as drawn last, section by section.
    const std::vector<std::vector<Gtk::ListBoxRow*>>& rows() const { return rows_; }

    // TipJarDisplay
    void reloadData() override;
    void presentAlert(TipJarAlert alert) override;
    bool isInWindow() override;
    void impactOccurred() override {}
    void shootConfetti(const std::string& primaryEmoji, const std::string& secondaryEmoji) override;
    void dismiss() override;

    void viewDidDisappear() override;

private:
    Gtk::ListBoxRow* makeRow(std::size_t section, std::size_t row);
    // What decides the rows: the sections' kinds with their products and errors.
    std::vector<std::string> structure() const;

    std::shared_ptr<TipJarViewModel> model_;
    std::function<void()> dismiss_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box sections_{Gtk::Orientation::VERTICAL};
    Gtk::Button cancelButton_;
    std::vector<std::vector<Gtk::ListBoxRow*>> rows_;
    std::vector<std::string> structure_;
};

}  // namespace velmora
