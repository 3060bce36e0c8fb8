/*
 * Wraps one child widget in a custom GTK widget that paints it fading to clear at its left and
 * right ends. FadingEdges holds a reference to that frame and keeps no copy of the lengths or the
 * child: both live in the frame's instance struct. Measuring and allocating pass straight through
 * to the child, so the fade never changes layout. setLengths stores new values and queues a
 * redraw, and the snapshot function turns them into gradient stops for the current width.
 */
#include "Velmora/ui/FadingEdges.h"

#include "Velmora/ui/model/FadingEdgeMask.h"

#include "platform/GRef.h"

#include <gtk/gtk.h>

namespace velmora::ui {

namespace {

// `parent` has to stay first: GObject treats a pointer to this struct as a GtkWidget, and frameOf
// casts back the same way.
struct VelmoraFadingEdges {
    GtkWidget parent;
    GtkWidget* child;
    double leading;
    double trailing;
};

struct VelmoraFadingEdgesClass {
    GtkWidgetClass parent;
};

GType velmora_fading_edges_get_type();
// The macro expects functions named velmora_fading_edges_init and velmora_fading_edges_class_init,
// and defines the parent_class pointer that dispose chains to.
G_DEFINE_TYPE(VelmoraFadingEdges, velmora_fading_edges, GTK_TYPE_WIDGET)

VelmoraFadingEdges* frameOf(GtkWidget* widget) { return reinterpret_cast<VelmoraFadingEdges*>(widget); }

void velmora_fading_edges_init(VelmoraFadingEdges* self) {
    self->child = nullptr;
    self->leading = self->trailing = 0;
}

// GObject may dispose an object more than once, so the child is cleared after unparenting and a
// second run skips it.
void fadingEdgesDispose(GObject* object) {
    auto* self = frameOf(GTK_WIDGET(object));
    if (self->child) gtk_widget_unparent(self->child);
    self->child = nullptr;
    G_OBJECT_CLASS(velmora_fading_edges_parent_class)->dispose(object);
}

void fadingEdgesMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                        int* minimumBaseline, int* naturalBaseline) {
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
    if (GtkWidget* child = frameOf(widget)->child)
        gtk_widget_measure(child, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void fadingEdgesAllocate(GtkWidget* widget, int width, int height, int baseline) {
    if (GtkWidget* child = frameOf(widget)->child) gtk_widget_allocate(child, width, height, baseline, nullptr);
}

// The child is drawn into a group and painted through a horizontal gradient mask: clear
// at both ends, opaque between. GTK 4.8 has no mask node, so the masking happens on cairo.
void fadingEdgesSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* self = frameOf(widget);
    if (!self->child) return;
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    const auto stops = fadingEdgeStops(width, self->leading, self->trailing);
    // With no stops there is nothing to mask, and the child is drawn directly, without the detour
    // through cairo.
    if (!stops) {
        gtk_widget_snapshot_child(widget, self->child, snapshot);
        return;
    }
    GtkSnapshot* childSnapshot = gtk_snapshot_new();
    gtk_widget_snapshot_child(widget, self->child, childSnapshot);
    // This consumes childSnapshot, and gives null when the child drew nothing.
    GskRenderNode* node = gtk_snapshot_free_to_node(childSnapshot);
    if (!node) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_push_group(cr);
    gsk_render_node_draw(node, cr);
    cairo_pop_group_to_source(cr);
    cairo_pattern_t* mask = cairo_pattern_create_linear(0, 0, width, 0);
    const double alphas[] = {0, 1, 1, 0};
    // Only alpha matters in a mask, so the colour stays black. Halfway between the first two stops
    // alpha is 0.5, and the child shows at half strength there.
    for (size_t i = 0; i < 4; ++i) cairo_pattern_add_color_stop_rgba(mask, (*stops)[i], 0, 0, 0, alphas[i]);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_destroy(cr);
    gsk_render_node_unref(node);
}

void velmora_fading_edges_class_init(VelmoraFadingEdgesClass* type) {
    G_OBJECT_CLASS(type)->dispose = fadingEdgesDispose;
    GTK_WIDGET_CLASS(type)->measure = fadingEdgesMeasure;
    GTK_WIDGET_CLASS(type)->size_allocate = fadingEdgesAllocate;
    GTK_WIDGET_CLASS(type)->snapshot = fadingEdgesSnapshot;
    // Only a frame: a screen reader reads what is inside, not a widget named after its type.
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(type), GTK_ACCESSIBLE_ROLE_GENERIC);
}

}  // namespace

// A new widget's reference is floating; sinking it makes it a full one, which adoptGRef takes over
// without adding another.
FadingEdges::FadingEdges(double leadingLength, double trailingLength)
    : frame_(adoptGRef(GTK_WIDGET(g_object_ref_sink(g_object_new(velmora_fading_edges_get_type(), nullptr))))),
      widget_(Glib::wrap(frame_.get())) {
    setLengths(leadingLength, trailingLength);
}

// The frame may outlive this (its parent holds it), the child may not outlive its owner:
// the child is let go now, so the frame never refers to a child that is gone.
FadingEdges::~FadingEdges() {
    auto* self = frameOf(frame_.get());
    if (self->child) gtk_widget_unparent(self->child);
    self->child = nullptr;
}

// GTK parents only a widget that has no parent, so the old child is released before the new one is
// attached.
void FadingEdges::setChild(Gtk::Widget& child) {
    auto* self = frameOf(frame_.get());
    if (self->child) gtk_widget_unparent(self->child);
    self->child = GTK_WIDGET(child.gobj());
    gtk_widget_set_parent(self->child, frame_.get());
}

double FadingEdges::leadingLength() const { return frameOf(frame_.get())->leading; }
double FadingEdges::trailingLength() const { return frameOf(frame_.get())->trailing; }

void FadingEdges::setLengths(double leadingLength, double trailingLength) {
    auto* self = frameOf(frame_.get());
    // Unchanged lengths cost no redraw.
    if (self->leading == leadingLength && self->trailing == trailingLength) return;
    self->leading = leadingLength;
    self->trailing = trailingLength;
    gtk_widget_queue_draw(frame_.get());
}

}  // namespace velmora::ui
