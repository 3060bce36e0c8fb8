/*
 * Draws the view model's sections as list boxes in one scroller and hands clicks back to the model
 * by section and row index. Updates arrive through reloadData, which compares a text form of the
 * sections with the one drawn last: if equal, the rows are refreshed in place, otherwise a whole
 * new set is built. Alerts and confetti go to the window the screen is in and are dropped when
 * there is none. The model is given this screen as a plain pointer, set in the constructor and
 * cleared in the destructor.
 */
#include "Velmora/tipjar/TipJarScreen.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/tipjar/ConfettiOverlay.h"
#include "Velmora/ui/AlertWindow.h"

namespace velmora {

using Kind = TipJarViewModel::Section::Kind;

namespace {

// What a screen reader calls a section's list; unnamed, it would speak the list's type.
std::string sectionName(Kind kind) {
    switch (kind) {
    case Kind::description: return localized(Localizable::tipJarAboutSectionTitle());
    case Kind::loading:
    case Kind::products:
    case Kind::productLoadingError: return localized(Localizable::tipJarTipsSectionTitle());
    case Kind::totalAmount: return localized(Localizable::tipJarTotalSectionTitle());
    case Kind::confetti: return localized(Localizable::tipJarConfettiSectionTitle());
    }
    // Reached only by a value the switch does not list; it gives the function a result on that
    // path too.
    return localized(Localizable::tipJarTipsSectionTitle());
}

}  // namespace

// The shared store is asked for only when no store was passed in, so a caller with its own store
// does not cause the shared one to be made here.
TipJarScreen::TipJarScreen(bool showsCancelButton, std::function<void()> dismiss,
                                           std::shared_ptr<TipJarStore> store, platform::PaymentQueue& paymentQueue)
    : model_(TipJarViewModel::make(showsCancelButton, store ? std::move(store) : TipJarStore::shared(), paymentQueue)),
      dismiss_(std::move(dismiss)) {
    setTitle(model_->title());
    // Set before viewDidLoad, so that the model already has its display if it calls back from
    // there.
    model_->setDisplay(this);
    if (showsCancelButton) {
        cancelButton_.set_label(model_->cancelButtonTitle());
        cancelButton_.add_css_class("suggested-action");
        cancelButton_.signal_clicked().connect([this] { model_->cancel(); });
        addStartButton(cancelButton_);
    }
    scroller_.set_child(sections_);
    // Without horizontal scrolling the content has to fit the width, which is what makes the long
    // labels wrap; only the height scrolls.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_propagate_natural_height(true);
    // Leaving the window (closed, or covered by a pushed screen) ends the products request.
    scroller_.signal_unmap().connect([this] { model_->viewDidDisappear(); });
    model_->viewDidLoad();
    // Draws the first rows even if viewDidLoad asked for no drawing. If it did, the structure is
    // unchanged and this only refreshes them.
    reloadData();
}

// The model is shared and may outlive the screen, so it must let go of the pointer.
TipJarScreen::~TipJarScreen() { model_->setDisplay(nullptr); }

// Both indices must be in range for the model's current sections; rowIndex matters only for
// products. The row is managed, so the list box it is appended to owns it.
Gtk::ListBoxRow* TipJarScreen::makeRow(std::size_t sectionIndex, std::size_t rowIndex) {
    const auto& section = model_->sections()[sectionIndex];
    switch (section.kind) {
    case Kind::products: {
        const auto& product = section.products[rowIndex];
        auto* cell = Gtk::make_managed<TipJarProductCell>();
        cell->titleLabel.set_text(product.title);
        cell->subtitleLabel.set_text(product.description);
        cell->sizingBuyButton.set_label(product.sizingLocalizedPrice.value_or(""));
        cell->buyButton.set_label(product.localizedPrice);
        ui::setAccessibleLabel(cell->buyButton, product.localizedPrice);
        // The handler keeps the indices rather than a reference to the product, whose place in
        // memory may change. They stay right because a change of the products builds new rows and
        // hides this one.
        cell->buyButton.signal_clicked().connect(
            [this, sectionIndex, rowIndex] { model_->buyProduct(sectionIndex, rowIndex); });
        cell->setShowsActivityIndicator(model_->showsActivityIndicator(product));
        return cell;
    }
    case Kind::productLoadingError: {
        auto* cell = Gtk::make_managed<TipJarErrorCell>();
        cell->textLabel.set_text(section.error.message());
        return cell;
    }
    case Kind::description: return Gtk::make_managed<TipJarDescriptionCell>();
    case Kind::loading: return Gtk::make_managed<TipJarLoadingCell>();
    case Kind::totalAmount: {
        auto* cell = Gtk::make_managed<TipJarTotalAmountCell>();
        cell->textLabel.set_text(model_->totalAmountText());
        return cell;
    }
    case Kind::confetti: return Gtk::make_managed<TipJarConfettiCell>();
    }
    return Gtk::make_managed<Gtk::ListBoxRow>();
}

// Gives one string for each section, such as "n|title|description|price" for a section of kind
// number n with one product. The sum and the purchase state are left out on purpose: they change
// inside existing rows and must not cause a rebuild.
std::vector<std::string> TipJarScreen::structure() const {
    std::vector<std::string> parts;
    for (const auto& section : model_->sections()) {
        std::string part = std::to_string(static_cast<int>(section.kind));
        for (const auto& product : section.products)
            part += "|" + product.title + "|" + product.description + "|" + product.localizedPrice;
        if (section.kind == Kind::productLoadingError) part += "|" + section.error.message();
        parts.push_back(std::move(part));
    }
    return parts;
}

void TipJarScreen::reloadData() {
    auto now = structure();
    if (now == structure_) {
        // The same rows: refresh what changes in them (the sum, the purchase spinner).
        const auto& sections = model_->sections();
        // rows_ is indexed like the sections it was built from, and an equal structure lists the
        // same products, so products[r] belongs to the product row at r. The casts pick out the
        // two row types that change and give null for the others.
        for (std::size_t s = 0; s < sections.size() && s < rows_.size(); ++s) {
            for (std::size_t r = 0; r < rows_[s].size(); ++r) {
                if (auto* total = dynamic_cast<TipJarTotalAmountCell*>(rows_[s][r]))
                    total->textLabel.set_text(model_->totalAmountText());
                if (auto* product = dynamic_cast<TipJarProductCell*>(rows_[s][r]))
                    product->setShowsActivityIndicator(model_->showsActivityIndicator(sections[s].products[r]));
            }
        }
        return;
    }
    structure_ = std::move(now);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    content->set_margin(16);
    content->add_css_class("tip-jar");
    // These are plain pointers to widgets owned by their list boxes, so clearing them destroys
    // nothing.
    rows_.clear();
    const auto& sections = model_->sections();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        auto* list = Gtk::make_managed<Gtk::ListBox>();
        // Rows can still be activated in this mode; GTK just keeps none of them selected.
        list->set_selection_mode(Gtk::SelectionMode::NONE);
        list->add_css_class("tip-jar-section");
        list->add_css_class("frame");
        ui::setAccessibleLabel(*list, sectionName(sections[s].kind));
        std::vector<Gtk::ListBoxRow*> rows;
        for (std::size_t r = 0; r < sections[s].rowCount(); ++r) {
            auto* row = makeRow(s, r);
            list->append(*row);
            rows.push_back(row);
        }
        // Rows were appended in the model's order, so a row's index in its list is its row index
        // in the section: the second row reports 1.
        list->signal_row_activated().connect([this, s](Gtk::ListBoxRow* row) {
            if (row) model_->didSelectRow(s, static_cast<std::size_t>(row->get_index()));
        });
        // A products section with no products draws nothing, as an empty table section would.
        list->set_visible(sections[s].rowCount() > 0);
        content->append(*list);
        rows_.push_back(std::move(rows));
    }
    // GTK 4.8's accessibility tree keeps pointing at children removed from a shown
    // container, so a screen reader would lose the screen: the earlier rows are hidden
    // (which takes them out of the tree) and stay until the screen goes. The rows are
    // built again only when the sections change, which happens at most three times.
    for (auto* old = sections_.get_first_child(); old; old = old->get_next_sibling()) old->set_visible(false);
    // Appended after the loop, which would otherwise hide the new content as well.
    sections_.append(*content);
}

// Without a window no alert is shown, and didClose is not called either.
void TipJarScreen::presentAlert(TipJarAlert alert) {
    auto* window = this->window();
    if (!window) return;
    auto shown = ui::AlertWindow::create(alert.title, alert.message);
    // The action keeps its own copy of didClose, because `alert` ends with this call while the
    // alert window is still open.
    shown->addAction(alert.closeButtonTitle, ui::AlertWindow::Style::cancel, [didClose = alert.didClose] {
        if (didClose) didClose();
    });
    shown->present(*window);
}

bool TipJarScreen::isInWindow() {
    auto* window = this->window();
    // A window that is open is not enough: the scroller is unmapped while another screen covers
    // this one.
    return window && window->get_visible() && scroller_.get_mapped();
}

void TipJarScreen::shootConfetti(const std::string& primaryEmoji, const std::string& secondaryEmoji) {
    // A controller shoots only once, so each shot gets a new one.
    if (auto* window = this->window()) ConfettiOverlay::create()->shoot(primaryEmoji, secondaryEmoji, *window);
}

void TipJarScreen::dismiss() {
    if (dismiss_) dismiss_();
}

// The unmap handler calls the same model method, so the model can hear of one disappearance twice.
void TipJarScreen::viewDidDisappear() { model_->viewDidDisappear(); }

}  // namespace velmora
