/*
 * Implements a GdkPaintable that has an image redraw itself at the pixel size its place covers,
 * and keeps the result as a texture. `redrawnPaintable` fills the state from an image, and
 * `followScreenScale` keeps its scale equal to a widget's. A snapshot works out the pixel size
 * from points and scale, and draws again only when there is no texture or when that size or the
 * dark appearance differs from the kept one's.
 */
#include "desktop/windows/RedrawnPaintable.h"

#include "VelmoraKit/widgets/PixbufSurface.h"
#include "desktop/windows/WindowAppearance.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::windows {
namespace {

struct RedrawnPaintableState {
    std::shared_ptr<const platform::ImageRedraw> redraw;
    double width = 0, height = 0;  // points
    int scale = 1;                 // device pixels per point
    // The last drawing, kept while the picture's place keeps its size and the windows
    // their appearance.
    GRef<GdkTexture> texture;
    int textureWidth = 0, textureHeight = 0;
    bool textureDark = false;
};

}  // namespace
}  // namespace velmora::windows

G_BEGIN_DECLS
#define VELMORA_TYPE_REDRAWN_PAINTABLE (velmora_redrawn_paintable_get_type())
G_DECLARE_FINAL_TYPE(VelmoraRedrawnPaintable, velmora_redrawn_paintable, VELMORA, REDRAWN_PAINTABLE, GObject)
G_END_DECLS

struct _VelmoraRedrawnPaintable {
    GObject parent;
    // Held by pointer because GObject allocates the instance as plain memory and runs no C++
    // constructors or destructors: init creates the state and finalize deletes it.
    velmora::windows::RedrawnPaintableState* state;
};

static void velmora_redrawn_paintable_init_interface(GdkPaintableInterface* iface);

G_DEFINE_TYPE_WITH_CODE(VelmoraRedrawnPaintable, velmora_redrawn_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, velmora_redrawn_paintable_init_interface))

static void velmora_redrawn_paintable_init(VelmoraRedrawnPaintable* self) { self->state = new velmora::windows::RedrawnPaintableState; }

static void velmora_redrawn_paintable_finalize(GObject* object) {
    delete VELMORA_REDRAWN_PAINTABLE(object)->state;
    G_OBJECT_CLASS(velmora_redrawn_paintable_parent_class)->finalize(object);
}

static void velmora_redrawn_paintable_class_init(VelmoraRedrawnPaintableClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = velmora_redrawn_paintable_finalize;
}

// A symbol is a black template: shown, it takes the label colour of the appearance, as
// text does, so it reads on a dark window as it does on a light one. The same shape in
// white, in a copy (the drawing may be kept by its image).
static velmora::GRef<GdkPixbuf> inLabelColorOfDark(GdkPixbuf* pixels) {
    velmora::GRef<GdkPixbuf> white = velmora::adoptGRef(gdk_pixbuf_copy(pixels));
    // Only pixels of four channels are recoloured; others come back as an unchanged copy, and a
    // failed copy as null.
    if (!white || gdk_pixbuf_get_n_channels(white.get()) != 4) return white;
    const int width = gdk_pixbuf_get_width(white.get()), height = gdk_pixbuf_get_height(white.get());
    const int stride = gdk_pixbuf_get_rowstride(white.get());
    guchar* data = gdk_pixbuf_get_pixels(white.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are `stride` bytes apart, which can be more than 4 * width because of padding.
            // With a stride of 64, the pixel at x 2, y 3 starts at byte 3 * 64 + 4 * 2 = 200.
            guchar* p = data + std::ptrdiff_t(y) * stride + 4 * x;
            // The fourth byte, alpha, is left alone because it carries the shape: a half-clear
            // black edge of 0, 0, 0, 128 becomes 255, 255, 255, 128.
            p[0] = p[1] = p[2] = 255;
        }
    return white;
}

static void redrawnSnapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    auto& state = *VELMORA_REDRAWN_PAINTABLE(paintable)->state;
    // Past the largest drawing, the drawing is enlarged to its place.
    const double fit = std::min(1.0, velmora::kLargestRedrawDimension / std::max(width * state.scale, height * state.scale));
    // One factor shrinks both sides, so the proportions hold. A place of 20 by 10 points at scale
    // 2 gives 40 by 20 pixels while `fit` is 1; a longer side twice the largest dimension makes
    // `fit` 0.5 and halves both.
    const int pixelWidth = int(std::lround(width * state.scale * fit)), pixelHeight = int(std::lround(height * state.scale * fit));
    // A place of no size ends here: the division above gives infinity, `fit` becomes 1 and both
    // sides round to 0.
    if (!(pixelWidth >= 1 && pixelHeight >= 1)) return;
    const bool dark = velmora::windows::drawsDark();
    if (!state.texture || state.textureWidth != pixelWidth || state.textureHeight != pixelHeight || state.textureDark != dark) {
        // Dropped before drawing, so a failed redraw shows nothing instead of a picture of the old
        // size or colour. With the texture still null, the next snapshot tries again.
        state.texture = nullptr;
        if (velmora::GRef<GdkPixbuf> pixels = (*state.redraw)(pixelWidth, pixelHeight)) {
            if (dark) pixels = inLabelColorOfDark(pixels.get());
            if (pixels) state.texture = velmora::adoptGRef(gdk_texture_new_for_pixbuf(pixels.get()));
        }
        state.textureWidth = pixelWidth, state.textureHeight = pixelHeight, state.textureDark = dark;
    }
    if (!state.texture) return;
    // The bounds are in points, not pixels, so the texture fills the whole place even when `fit`
    // made it smaller.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gtk_snapshot_append_texture(GTK_SNAPSHOT(snapshot), state.texture.get(), &bounds);
}

static int redrawnIntrinsicWidth(GdkPaintable* paintable) {
    return int(std::lround(VELMORA_REDRAWN_PAINTABLE(paintable)->state->width));
}
static int redrawnIntrinsicHeight(GdkPaintable* paintable) {
    return int(std::lround(VELMORA_REDRAWN_PAINTABLE(paintable)->state->height));
}
static double redrawnIntrinsicAspectRatio(GdkPaintable* paintable) {
    const auto& state = *VELMORA_REDRAWN_PAINTABLE(paintable)->state;
    // GDK reads an aspect ratio of 0 as no preference, which also avoids dividing by zero.
    return state.height > 0 ? state.width / state.height : 0;
}

static void velmora_redrawn_paintable_init_interface(GdkPaintableInterface* iface) {
    iface->snapshot = redrawnSnapshot;
    iface->get_intrinsic_width = redrawnIntrinsicWidth;
    iface->get_intrinsic_height = redrawnIntrinsicHeight;
    iface->get_intrinsic_aspect_ratio = redrawnIntrinsicAspectRatio;
}

namespace velmora::windows {

GRef<GdkPaintable> redrawnPaintable(const platform::PlatformImage& image) {
    // Past this check the redraw pointer is set, and `redrawnSnapshot` relies on that when it
    // calls through it.
    if (!image.redraw() || image.width() <= 0 || image.height() <= 0) return nullptr;
    auto* paintable = VELMORA_REDRAWN_PAINTABLE(g_object_new(VELMORA_TYPE_REDRAWN_PAINTABLE, nullptr));
    paintable->state->redraw = image.redraw();
    paintable->state->width = image.width();
    paintable->state->height = image.height();
    return adoptGRef(GDK_PAINTABLE(paintable));
}

namespace {

// The paintable must be a redrawn one, which `followScreenScale` checks first. The texture is not
// dropped here: invalidating the contents asks for a new snapshot, which compares pixel sizes
// itself. The intrinsic size is in points and does not change with the scale.
void takeScale(GdkPaintable* paintable, GtkWidget* widget) {
    auto& state = *VELMORA_REDRAWN_PAINTABLE(paintable)->state;
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    if (scale == state.scale) return;
    state.scale = scale;
    gdk_paintable_invalidate_contents(paintable);
}

}  // namespace

void followScreenScale(GdkPaintable* paintable, GtkWidget* widget) {
    if (!paintable || !VELMORA_IS_REDRAWN_PAINTABLE(paintable)) return;
    // Taken once now, because the signal below reports only later changes.
    takeScale(paintable, widget);
    // The widget holds the paintable, so the handler never outlives it.
    g_signal_connect_object(widget, "notify::scale-factor", G_CALLBACK(+[](GtkWidget* moved, GParamSpec*, gpointer data) {
                                takeScale(GDK_PAINTABLE(data), moved);
                            }),
                            paintable, GConnectFlags(0));
}

}  // namespace velmora::windows
