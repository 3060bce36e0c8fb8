#include "Velmora/apprun/PreviewScreens.h"

#include "Velmora/apprun/model/ImagePreviewZoom.h"
#include "Velmora/apprun/model/JSONPreviewModel.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/CloseButton.h"
#include "Velmora/ui/LazyList.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/web/WebPresentations.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/RedrawnPaintable.h"
#include "desktop/windows/ShownAsWritten.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Share of a text: the share sheet (Copy, Save As…, Open With…) with the text, when
// there is one to share.
void setUpTextShareButton(ui::Screen& screen, Gtk::Button& button, std::function<std::optional<std::string>()> text) {
    button.set_icon_name("send-to-symbolic");
    ui::labelIconButton(button, localized(Localizable::scriptPreviewActionShareTitle()));
    button.signal_clicked().connect([&button, text] {
        auto* window = dynamic_cast<Gtk::Window*>(button.get_root());
        auto shared = text();
        if (!window || !shared) return;
        web::presentShareSheet(*window, NativeArray{NativeValue(*shared)}, {});
    });
    screen.addEndButton(button);
}

// Share of an image: a menu at the button whose item copies it to the clipboard.
void setUpShareButton(ui::Screen& screen, Gtk::Button& button, std::function<void(Gdk::Clipboard&)> copy) {
    button.set_icon_name("send-to-symbolic");
    ui::labelIconButton(button, localized(Localizable::scriptPreviewActionShareTitle()));
    button.signal_clicked().connect([&button, copy] {
        ui::presentActionSheet(button, {{localized(Localizable::staticMenuCopyTitle()), ui::AlertWindow::Style::defaultAction, [&button, copy] {
                                             copy(*button.get_clipboard());
                                         }}});
    });
    screen.addEndButton(button);
}

void styleReadOnlyText(Gtk::TextView& view, const std::string& text, const Glib::ustring& name) {
    view.set_editable(false);
    view.set_cursor_visible(false);
    view.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    view.set_left_margin(12);
    view.set_right_margin(12);
    view.set_top_margin(12);
    view.set_bottom_margin(12);
    view.get_buffer()->set_text(text);
    windows::showAsWritten(view.get_buffer()->gobj());
    ui::setAccessibleLabel(view, name);
}

// A row of the JSON previewer: a flat button, so pointer, keyboard and screen reader
// users open the child the same way. Made once per row widget and filled with whichever
// row it shows at the moment.
class JSONRowButton : public Gtk::Button {
public:
    JSONRowButton() : box_(Gtk::Orientation::HORIZONTAL, 10), texts_(Gtk::Orientation::VERTICAL, 1) {
        add_css_class("flat");
        box_.set_margin_start(6);
        box_.set_margin_top(2);
        box_.set_margin_bottom(2);
        title_.set_xalign(0);
        title_.set_ellipsize(Pango::EllipsizeMode::END);
        subtitle_.set_xalign(0);
        subtitle_.add_css_class("caption");
        texts_.append(title_);
        texts_.append(subtitle_);
        // The detail gives way first when the row is narrow.
        detail_.set_xalign(1);
        detail_.set_hexpand(true);
        detail_.set_single_line_mode(true);
        detail_.set_ellipsize(Pango::EllipsizeMode::END);
        detail_.add_css_class("dim-label");
        disclosure_.set_from_icon_name("go-next-symbolic");
        ui::hideFromScreenReaders(disclosure_);  // the row's name already says what it opens
        box_.append(texts_);
        box_.append(detail_);
        box_.append(disclosure_);
        set_child(box_);
    }

    void show(size_t index, const JSONPreviewEntityDisplayRowItem& item) {
        index_ = index;
        title_.set_text(item.title);
        subtitle_.set_text(item.subtitle);
        detail_.set_text(item.detail.value_or(""));
        ui::setAccessibleLabel(*this, item.title);
    }
    size_t index() const { return index_; }

private:
    size_t index_ = 0;
    Gtk::Box box_, texts_;
    Gtk::Label title_, subtitle_, detail_;
    Gtk::Image disclosure_;
};

}  // namespace

// The text and image previews show no title: the bar holds only Close and Share. Their
// windows are still named for screen readers where they are presented.
TextPreviewScreen::TextPreviewScreen(const std::string& text, DismissPreview dismiss)
    : text_(text), dismiss_(std::move(dismiss)) {
    // Shows the start of a long text; Share still hands on all of it.
    const auto preview = QuickLook::previewOfText(text_);
    if (preview.isCut()) {
        notice_.set_text(preview.cutNotice());
        notice_.set_xalign(0);
        notice_.set_margin(12);
        box_.append(notice_);
    }
    styleReadOnlyText(textView_, shownText(preview.text), localized(Localizable::previewTextTitle()));
    scroller_.set_child(textView_);
    scroller_.set_vexpand(true);
    box_.append(scroller_);
    ui::addCloseButton(*this, close_, dismiss_);
    setUpTextShareButton(*this, share_, [text = text_]() -> std::optional<std::string> { return text; });
}

ImagePreviewScreen::ImagePreviewScreen(const PlatformImage& image, DismissPreview dismiss)
    : dismiss_(std::move(dismiss)) {
    if (GdkPixbuf* pixbuf = image.pixbuf()) texture_ = Glib::wrap(gdk_texture_new_for_pixbuf(pixbuf));
    // A symbol is drawn anew at each zoom; the texture, of the same size, still gives the
    // zoom its lengths and is what is shared.
    if (auto redrawn = windows::redrawnPaintable(image)) {
        gtk_picture_set_paintable(picture_.gobj(), redrawn.get());
        windows::followScreenScale(redrawn.get(), GTK_WIDGET(picture_.gobj()));
    } else {
        picture_.set_paintable(texture_);
    }
    // At the minimum scale the picture takes its own size, shrunk to fit, and centred.
    // Zoomed, the size it asks for is the size it shows: a picture that could not shrink
    // would ask for its own size, and one larger than the window would leap from fit
    // straight to actual size.
    picture_.set_can_shrink(true);
    picture_.set_keep_aspect_ratio(true);
    picture_.set_halign(Gtk::Align::CENTER);
    picture_.set_valign(Gtk::Align::CENTER);
    ui::setAccessibleLabel(picture_, localized(Localizable::previewImageTitle()));
    scroller_.set_child(picture_);
    scroller_.set_vexpand(true);
    scroller_.set_hexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
    ui::addCloseButton(*this, close_, dismiss_);
    setUpShareButton(*this, share_, [texture = texture_](Gdk::Clipboard& clipboard) {
        if (texture) clipboard.set_texture(texture);
    });
    auto clicks = Gtk::GestureClick::create();
    clicks->signal_pressed().connect([this](int count, double x, double y) {
        if (count != 2) return;
        // From the picture's coordinates to the view's.
        double viewX = x, viewY = y;
        picture_.translate_coordinates(scroller_, x, y, viewX, viewY);
        doubleTap(viewX, viewY);
    });
    picture_.add_controller(clicks);

    // A pinch on a touchpad or a touch screen zooms around its middle.
    auto pinch = Gtk::GestureZoom::create();
    pinch->signal_begin().connect([this](Gdk::EventSequence*) { pinchStartScale_ = shownScale(); });
    pinch->signal_scale_changed().connect([this, pinch = pinch.get()](double factor) {
        double x = scroller_.get_width() / 2.0, y = scroller_.get_height() / 2.0;
        pinch->get_bounding_box_center(x, y);
        zoom(pinchStartScale_ * factor, x, y);
    });
    scroller_.add_controller(pinch);
    // Ctrl+scroll zooms around the pointer, a step per notch; plain scrolling scrolls.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_motion().connect([this](double x, double y) {
        pointerX_ = x;
        pointerY_ = y;
    });
    scroller_.add_controller(motion);
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll->signal_scroll().connect(
        [this, scroll = scroll.get()](double, double dy) {
            if ((scroll->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK)
                return false;
            zoom(steppedZoomScale(shownScale(), currentRange(), -dy), pointerX_, pointerY_);
            return true;
        },
        false);
    scroller_.add_controller(scroll);
    // The keys zoom too, so zooming needs neither a pointer nor a touchpad.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("zoom-in", [this] { zoomBySteps(1); });
    actions->add_action("zoom-out", [this] { zoomBySteps(-1); });
    actions->add_action("zoom-reset", [this] { zoom(0, 0, 0); });
    scroller_.insert_action_group("image", actions);
    // The preview's window holds nothing else that takes these keys: they work wherever
    // its focus is (the picture itself takes none).
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::GLOBAL);
    const std::pair<const char*, const char*> shortcuts[] = {{"<Control>plus|<Control>equal|<Control>KP_Add", "image.zoom-in"},
                                                             {"<Control>minus|<Control>KP_Subtract", "image.zoom-out"},
                                                             {"<Control>0|<Control>KP_0", "image.zoom-reset"}};
    for (const auto& [trigger, action] : shortcuts)
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger), Gtk::NamedAction::create(action)));
    scroller_.add_controller(keys);
}

ZoomRange ImagePreviewScreen::currentRange() const {
    if (!texture_) return {};
    return imageZoomRange(texture_->get_width(), texture_->get_height(), scroller_.get_width(), scroller_.get_height());
}

double ImagePreviewScreen::shownScale() const {
    return scale_ > 0 ? scale_ : currentRange().minimum;
}

void ImagePreviewScreen::doubleTap(double x, double y) {
    if (!texture_) return;
    const double imageWidth = texture_->get_width(), imageHeight = texture_->get_height();
    const double viewWidth = scroller_.get_width(), viewHeight = scroller_.get_height();
    const auto range = currentRange();
    const double current = shownScale();
    const double target = doubleTapScale(current, range);
    if (target <= range.minimum) return showScale(range.minimum, 0, 0);
    // Where the point lies in the content now: at the minimum the picture is centred.
    const auto inset = centringInset(viewWidth, viewHeight, imageWidth * current, imageHeight * current);
    const double offsetX = scale_ > 0 ? scroller_.get_hadjustment()->get_value() : -inset.left;
    const double offsetY = scale_ > 0 ? scroller_.get_vadjustment()->get_value() : -inset.top;
    const auto rect = zoomRectAround(x, y, target, range, offsetX, offsetY, current, viewWidth, viewHeight);
    showScale(target, rect.x * target, rect.y * target);
}

void ImagePreviewScreen::zoom(double scale, double x, double y) {
    if (!texture_) return;
    const auto range = currentRange();
    const double current = shownScale(), target = clampedZoomScale(scale, range);
    const auto inset = centringInset(scroller_.get_width(), scroller_.get_height(), texture_->get_width() * current,
                                     texture_->get_height() * current);
    const double offsetX = scale_ > 0 ? scroller_.get_hadjustment()->get_value() : -inset.left;
    const double offsetY = scale_ > 0 ? scroller_.get_vadjustment()->get_value() : -inset.top;
    showScale(target, offsetKeepingPoint(x, offsetX, current, target), offsetKeepingPoint(y, offsetY, current, target));
}

void ImagePreviewScreen::zoomBySteps(double steps) {
    zoom(steppedZoomScale(shownScale(), currentRange(), steps), scroller_.get_width() / 2.0, scroller_.get_height() / 2.0);
}

void ImagePreviewScreen::showScale(double target, double ox, double oy) {
    if (!texture_) return;
    if (target <= currentRange().minimum) {
        scale_ = 0;
        picture_.set_size_request(-1, -1);
        scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
        return;
    }
    scale_ = target;
    picture_.set_size_request(std::max(1, int(std::lround(texture_->get_width() * target))),
                              std::max(1, int(std::lround(texture_->get_height() * target))));
    scroller_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    // Scrolled once the larger picture has been laid out.
    std::weak_ptr<Screen> weak = weak_from_this();
    Glib::signal_idle().connect_once([weak, ox, oy] {
        auto self = std::static_pointer_cast<ImagePreviewScreen>(weak.lock());
        if (!self) return;
        self->scroller_.get_hadjustment()->set_value(ox);
        self->scroller_.get_vadjustment()->set_value(oy);
    });
}

JSONPreviewScreen::JSONPreviewScreen(std::shared_ptr<const JSONPreviewEntity> root, const JSONPreviewEntity& node,
                                     DismissPreview dismiss, Glib::ustring title)
    : Screen(std::move(title)), root_(std::move(root)), node_(node), dismiss_(std::move(dismiss)) {
    if (isJSONList(node_)) {
        rows_ = std::make_unique<JSONPreviewRows>(node_);
        positions_ = std::make_unique<windows::PositionList>(rows_->size());
        ui::LazyListRows rows;
        rows.setup = [this](Gtk::ListItem& item) {
            auto* button = Gtk::make_managed<JSONRowButton>();
            button->signal_clicked().connect([this, button] { selectRow(button->index()); });
            item.set_child(*button);
            // The button inside is what activates; the row itself is not a target.
            item.set_activatable(false);
        };
        rows.bind = [this](Gtk::ListItem& item, size_t index) {
            if (auto* button = dynamic_cast<JSONRowButton*>(item.get_child()); button && index < rows_->size())
                button->show(index, rows_->item(index));
        };
        list_ = ui::makeLazyList(*positions_, std::move(rows));
        list_->add_css_class("rich-list");
        ui::setAccessibleLabel(*list_, localized(Localizable::previewValuesTitle()));
        auto scroller = std::make_unique<Gtk::ScrolledWindow>();
        scroller->set_child(*list_);
        scroller->set_vexpand(true);
        content_ = std::move(scroller);
    } else {
        textView_ = std::make_unique<Gtk::TextView>();
        styleReadOnlyText(*textView_, displayText(node_).value_or(""), localized(Localizable::previewValueTitle()));
        auto scroller = std::make_unique<Gtk::ScrolledWindow>();
        scroller->set_child(*textView_);
        scroller->set_vexpand(true);
        content_ = std::move(scroller);
    }
    if (dismiss_) ui::addCloseButton(*this, close_, dismiss_);
    // A tree that cannot be written as JSON shares nothing.
    setUpTextShareButton(*this, share_, [this] { return jsonShareText(node_); });
}

JSONPreviewScreen::~JSONPreviewScreen() = default;

void JSONPreviewScreen::selectRow(size_t index) {
    const JSONPreviewEntity* child = rows_ ? rows_->child(index) : nullptr;
    if (!child || !navigationStack()) return;
    navigationStack()->push(std::make_shared<JSONPreviewScreen>(root_, *child, nullptr, rows_->item(index).title));
}

}  // namespace velmora
