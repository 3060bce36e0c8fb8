#pragma once
// The gallery tab: the sections of the gallery index, each laid out by its kind
// (featured cards, script lists of one, two or three rows that scroll sideways a page at
// a time, a column of links; a list's groups are built only while on screen; sections
// a few pages ahead of the view are made in the background once the tab shows), a spinner while the first load runs, and an error view
// with Try Again when nothing could be shown. Reload (the bar's button or F5) loads again
// from the gallery host. A script opens its details on the tab's navigation stack; its
// download shows the export-file viewer, from which Import adds it to the user's scripts.

#include "Velmora/fileviewer/model/ImportScriptCoordinator.h"
#include "Velmora/gallery/GalleryCells.h"
#include "Velmora/gallery/model/GalleryLayout.h"
#include "Velmora/gallery/model/GalleryScreenModel.h"
#include "Velmora/gallery/model/GallerySectionBuilding.h"
#include "Velmora/ui/Screen.h"

#include <optional>

namespace velmora {

class GalleryScreen : public ui::Screen, public GalleryScreenModelDelegate {
public:
    struct Services {
        std::shared_ptr<ImportScriptCoordinator> importScriptCoordinator;
        // Opens a link: in the app (its own URL routing) or with the desktop's handler.
        std::function<void(const std::string& url, bool openInApp)> openURL;
        // Null for the configured gallery.
        std::shared_ptr<GalleryClient> client;
        // The first load waits for startLoading() as well as for the tab to show: the
        // app's window starts it once it has drawn its first frame, which a hidden tab
        // has no part in.
        bool waitsForStart = false;
    };
    explicit GalleryScreen(Services services);
    ~GalleryScreen() override;

    Gtk::Widget& view() override { return root_; }
    GalleryScreenModel& model() { return *model_; }
    void openGalleryScript(const std::string& shareURL) { model_->openGalleryScript(shareURL); }
    void reload() { model_->reload(); }
    // Starts the first load the first time the tab shows (once started, see Services).
    void viewDidAppear() override;
    // Lets the first load start, at once if the tab has shown.
    void startLoading();

    // GalleryScreenModelDelegate
    void galleryScreenModelDidChange() override;
    void galleryScreenModelOpenDetails(const GalleryScript& script) override;
    void galleryScreenModelOpenURL(const std::string& url, bool openInApp) override;
    void galleryScreenModelPresentFile(const VelmoraFile& file) override;

    // The sideways-scrolling sections as laid out for the tab's width (tests read them).
    struct SideSection {
        std::size_t section = 0;
        Gtk::ScrolledWindow* scroller = nullptr;
        GallerySectionLayout layout;
        double leadingInset = GallerySectionBuilding::leadingInset;
        // The group the row rests on, kept through a new width; while that width is laid
        // out the row's offset is not the user's.
        std::size_t shownGroup = 0;
        bool relayingOut = false;
        // The distance from one group's start to the next: a page turns by it.
        double stride() const { return layout.groupWidth + layout.interGroupSpacing; }
    };
    const std::vector<std::shared_ptr<SideSection>>& sideSections() const { return sideSections_; }

private:
    class SectionsBox;
    class GroupBox;
    class ListSection;
    // The pictures of the sections last built that have not yet settled.
    struct PendingPictures {
        std::size_t count = 0;
    };
    void rebuildSections();
    void buildSection(std::size_t section, Gtk::Box& slot);
    void appendLinks(std::size_t section, Gtk::Box& block);
    Gtk::Widget* makeFeaturedRow(std::size_t section);
    // A widget the screen keeps until its sections are made again.
    template <typename W>
    W* own(std::unique_ptr<W> widget) {
        auto* raw = widget.get();
        widgets_.push_back(std::move(widget));
        return raw;
    }
    void buildSectionsNearView();
    void buildAheadAfterTheNextFrame();
    void buildAheadOfTheScroll();
    void buildSlot(std::size_t section);
    std::vector<double> measuredHeights() const;
    GallerySectionBuilding::View shownPart() const;
    void applyLayout();
    void showSectionsWhenPicturesSettle();
    void showSections();
    void layOut(double width);

    Services services_;
    std::shared_ptr<GalleryScreenModel> model_;
    bool started_ = false;
    bool appeared_ = false;
    bool startAllowed_ = false;
    Gtk::Stack root_;
    Gtk::Spinner spinner_;
    Gtk::Box errorView_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Label errorTitle_, errorMessage_;
    Gtk::Button retry_;
    Gtk::ScrolledWindow scroller_;
    std::unique_ptr<SectionsBox> sections_;
    Gtk::Button reloadButton_;
    Glib::RefPtr<Gtk::ShortcutController> shortcuts_;
    // The groups of the featured sections (built whole: a few cards whose pictures the
    // tab waits for), resized when the width changes.
    struct Group {
        GroupBox* widget;
        std::size_t side;  // in sideSections_
        bool first, last;
    };
    std::vector<Group> groups_;
    std::vector<std::unique_ptr<Gtk::Widget>> widgets_;
    std::vector<std::shared_ptr<SideSection>> sideSections_;
    // The script lists, whose groups are built only while on screen.
    std::vector<std::unique_ptr<ListSection>> listSections_;
    // One per section, in order: made in the background ahead of the view, or when a jump
    // lands near it first (which, `building_` says).
    std::vector<Gtk::Box*> slots_;
    GallerySectionBuilding building_;
    sigc::connection nearViewIdle_;
    sigc::connection aheadIdle_;
    gint64 lastScroll_ = 0;  // monotonic µs
    double laidOutWidth_ = 0;
    std::shared_ptr<PendingPictures> pendingPictures_ = std::make_shared<PendingPictures>();
    sigc::connection pictureDeadline_;
};

}  // namespace velmora
