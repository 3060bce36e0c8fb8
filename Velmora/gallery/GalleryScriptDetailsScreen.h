#pragma once
// The details page of one gallery script, pushed on the gallery tab's stack: its 90-pixel
// icon, title and subtitle with the download and share buttons below them, the screenshot strip (as high
// as its tallest declared picture at 280 wide, each picture at its own ratio), the
// description (selectable, its web addresses links) and the links. The bar carries a
// second download button that follows the same download.

#include "Velmora/fileviewer/model/ImportScriptCoordinator.h"
#include "Velmora/gallery/GalleryCells.h"
#include "Velmora/gallery/model/GalleryScriptDetailsViewModel.h"
#include "Velmora/ui/Screen.h"

namespace velmora {

class GalleryScriptDetailsScreen : public ui::Screen, public GalleryScriptDetailsViewModelDelegate {
public:
    struct Services {
        std::shared_ptr<ImportScriptCoordinator> importScriptCoordinator;
        std::function<void(const std::string& url, bool openInApp)> openURL;
        std::shared_ptr<GalleryClient> client;
    };
    GalleryScriptDetailsScreen(const GalleryScript& script, Services services);
    ~GalleryScriptDetailsScreen() override;

    Gtk::Widget& view() override { return scroller_; }
    GalleryScriptDetailsViewModel& viewModel() { return *viewModel_; }
    void viewDidAppear() override;

    // GalleryScriptDetailsViewModelDelegate
    void startScriptDownload() override;
    void presentShareSheet(const std::vector<std::string>& items, GalleryShareAnchor anchor) override;

    // For tests: the header's parts and the description.
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& subtitleLabel() { return subtitle_; }
    Gtk::Label& descriptionLabel() { return description_; }
    Gtk::Button& shareButton() { return share_; }
    GalleryDownloadButton& headerDownloadButton() { return headerDownload_; }
    GalleryIconView& headerIcon() { return icon_; }
    GalleryAnimatingTitleView& barTitle() { return barTitle_; }
    GalleryAnimatingTitleView& barDownloadWrapper() { return barDownloadWrapper_; }

private:
    void buildHeader();
    // The bar's title view and download button.
    void buildBar();
    // Adds a picture to the screenshot strip, made with the first one.
    void appendScreenshot(const GalleryImage& image);
    void buildDescription();
    Gtk::Widget* makeLinkCell(const GalleryLink& link);

    Services services_;
    std::shared_ptr<GalleryScriptDetailsViewModel> viewModel_;
    std::shared_ptr<GalleryTask> download_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box page_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    GalleryIconView icon_;
    Gtk::Box beside_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box titles_{Gtk::Orientation::VERTICAL, 3};
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Label title_, subtitle_, description_;
    GalleryDownloadButton headerDownload_, barDownload_;
    Gtk::Button share_;
    GalleryLinkIconView shareIcon_;
    // The bar's icon and download button, shown once the header's button has scrolled away.
    GalleryIconTitleView iconTitle_;
    GalleryAnimatingTitleView barTitle_{iconTitle_};
    GalleryAnimatingTitleView barDownloadWrapper_{barDownload_};
    Gtk::ScrolledWindow strip_;
    Gtk::Box pictures_{Gtk::Orientation::HORIZONTAL, 12};
    std::vector<std::unique_ptr<Gtk::Widget>> widgets_;
};

}  // namespace velmora
