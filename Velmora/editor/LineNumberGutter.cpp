/*
 * Draws line numbers through a GObject subclass of GtkSourceView's text renderer, which
 * LineNumberGutter inserts into the view's left gutter and steers. For a drawing, begin notes the
 * cursor's line, then queryData sets a line's text and snapshotLine paints the strip under it;
 * both ask marks, so bold and strip agree. The setters write straight into the renderer's struct
 * and then queue a redraw or a new measurement. The digit count stored by measure is what
 * textChanged compares against to decide whether the column must be measured again.
 */
#include "Velmora/editor/LineNumberGutter.h"

#include <algorithm>
#include <string>

namespace velmora {

namespace {

// Room between a number's right edge and the code.
constexpr int kNumberInset = 4;

// The parent struct must stay first: GObject treats a pointer to the instance as a pointer to its
// parent, and numbersOf casts on that basis.
struct VelmoraLineNumbers {
    GtkSourceGutterRendererText parent;
    gboolean editing;
    int width;       // the least width of the column
    int digits;      // of the last line's number, as last measured
    int cursorLine;  // of the drawing under way
    GdkRGBA mark;
};

struct VelmoraLineNumbersClass {
    GtkSourceGutterRendererTextClass parent;
};

GType velmora_line_numbers_get_type();
// The macro derives the names velmora_line_numbers_init, velmora_line_numbers_class_init and
// velmora_line_numbers_parent_class from its second argument, so the functions below must keep
// these names.
G_DEFINE_TYPE(VelmoraLineNumbers, velmora_line_numbers, GTK_SOURCE_TYPE_GUTTER_RENDERER_TEXT)

VelmoraLineNumbers* numbersOf(gpointer renderer) { return reinterpret_cast<VelmoraLineNumbers*>(renderer); }

GtkTextBuffer* bufferOf(GtkSourceGutterRenderer* renderer) {
    GtkSourceView* view = gtk_source_gutter_renderer_get_view(renderer);
    return view ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr;
}

// Counts decimal digits by the length of the printed number: 99 lines give 2, 100 give 3. A
// renderer without a view counts as one line, hence 1.
int digitsOfLastLine(GtkSourceGutterRenderer* renderer) {
    GtkTextBuffer* buffer = bufferOf(renderer);
    return int(std::to_string(buffer ? gtk_text_buffer_get_line_count(buffer) : 1).size());
}

// Lines count from 0 here, so a cursorLine of -1 matches none.
bool marks(VelmoraLineNumbers* self, guint line) { return self->editing && int(line) == self->cursorLine; }

void begin(GtkSourceGutterRenderer* renderer, GtkSourceGutterLines* lines) {
    auto* self = numbersOf(renderer);
    // Reset first, so that a drawing without a buffer marks nothing rather than the line left from
    // the previous drawing.
    self->cursorLine = -1;
    if (GtkTextBuffer* buffer = bufferOf(renderer)) {
        GtkTextIter cursor;
        gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
        self->cursorLine = gtk_text_iter_get_line(&cursor);
    }
    // This class replaces the parent's begin, so the parent's own preparation for drawing text
    // runs only if called from here.
    if (auto chained = GTK_SOURCE_GUTTER_RENDERER_CLASS(velmora_line_numbers_parent_class)->begin) chained(renderer, lines);
}

void queryData(GtkSourceGutterRenderer* renderer, GtkSourceGutterLines*, guint line) {
    auto* self = numbersOf(renderer);
    const std::string number = std::to_string(line + 1);
    if (marks(self, line))
        gtk_source_gutter_renderer_text_set_markup(GTK_SOURCE_GUTTER_RENDERER_TEXT(renderer), ("<b>" + number + "</b>").c_str(), -1);
    else
        gtk_source_gutter_renderer_text_set_text(GTK_SOURCE_GUTTER_RENDERER_TEXT(renderer), number.c_str(), -1);
}

void snapshotLine(GtkSourceGutterRenderer* renderer, GtkSnapshot* snapshot, GtkSourceGutterLines* lines, guint line) {
    auto* self = numbersOf(renderer);
    if (marks(self, line)) {
        // Every row of a wrapped line: the mark is as tall as the line.
        int y = 0, height = 0;
        gtk_source_gutter_lines_get_line_yrange(lines, line, GTK_SOURCE_GUTTER_RENDERER_ALIGNMENT_MODE_CELL, &y, &height);
        graphene_rect_t strip = GRAPHENE_RECT_INIT(0.f, float(y), float(gtk_widget_get_width(GTK_WIDGET(renderer))), float(height));
        gtk_snapshot_append_color(snapshot, &self->mark, &strip);
    }
    // The parent draws the number, and it comes last so that the number lies on top of the strip.
    GTK_SOURCE_GUTTER_RENDERER_CLASS(velmora_line_numbers_parent_class)->snapshot_line(renderer, snapshot, lines, line);
}

void measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minimumBaseline,
             int* naturalBaseline) {
    auto* self = numbersOf(widget);
    *minimumBaseline = *naturalBaseline = -1;
    // No height is asked for, so the column never makes the view taller.
    if (orientation == GTK_ORIENTATION_VERTICAL) {
        *minimum = *natural = 0;
        return;
    }
    // As wide as the look asks, and wider when the last line's number needs it (the
    // widest digit, bold, as the marked line is drawn).
    self->digits = digitsOfLastLine(GTK_SOURCE_GUTTER_RENDERER(widget));
    const std::string widest = "<b>" + std::string(size_t(self->digits), '8') + "</b>";
    int textWidth = 0;
    // The inset counts twice because xpad applies on both sides of the text. With a width of 40, a
    // number 28 wide needs 36 and the column stays at 40; one 36 wide needs 44 and gets it.
    gtk_source_gutter_renderer_text_measure_markup(GTK_SOURCE_GUTTER_RENDERER_TEXT(widget), widest.c_str(), &textWidth, nullptr);
    *minimum = *natural = std::max(self->width, textWidth + 2 * kNumberInset);
}

void velmora_line_numbers_class_init(VelmoraLineNumbersClass* klass) {
    auto* renderer = GTK_SOURCE_GUTTER_RENDERER_CLASS(klass);
    renderer->begin = begin;
    renderer->query_data = queryData;
    renderer->snapshot_line = snapshotLine;
    GTK_WIDGET_CLASS(klass)->measure = measure;
}

void velmora_line_numbers_init(VelmoraLineNumbers* self) {
    self->width = 0;
    self->digits = 1;
    self->cursorLine = -1;
    self->mark = GdkRGBA{0.9f, 0.9f, 0.9f, 1.f};
    auto* renderer = GTK_SOURCE_GUTTER_RENDERER(self);
    gtk_source_gutter_renderer_set_xalign(renderer, 1.0);
    gtk_source_gutter_renderer_set_xpad(renderer, kNumberInset);
    // The number beside the first row of a wrapped line.
    gtk_source_gutter_renderer_set_alignment_mode(renderer, GTK_SOURCE_GUTTER_RENDERER_ALIGNMENT_MODE_FIRST);
}

}  // namespace

// The gutter holds the renderer once it is inserted; renderer_ is a plain pointer that relies on
// the gutter keeping it.
LineNumberGutter::LineNumberGutter(GtkSourceView* view)
    : view_(view), renderer_(GTK_SOURCE_GUTTER_RENDERER(g_object_new(velmora_line_numbers_get_type(), nullptr))) {
    gtk_source_view_set_show_line_numbers(view_, FALSE);
    gtk_widget_set_visible(GTK_WIDGET(renderer_), FALSE);
    gtk_source_gutter_insert(gtk_source_view_get_gutter(view_, GTK_TEXT_WINDOW_LEFT), renderer_, 0);
}

void LineNumberGutter::setShown(bool shown) {
    gtk_widget_set_visible(GTK_WIDGET(renderer_), shown);
    // Without numbers there is no gutter: the code starts at the view's edge.
    gtk_widget_set_visible(GTK_WIDGET(gtk_source_view_get_gutter(view_, GTK_TEXT_WINDOW_LEFT)), shown);
}

// Reads the renderer's own visible flag, so it answers what setShown last asked for even while the
// view itself is not on screen.
bool LineNumberGutter::isShown() const { return gtk_widget_get_visible(GTK_WIDGET(renderer_)); }

void LineNumberGutter::setEditing(bool editing) {
    auto* self = numbersOf(renderer_);
    if (bool(self->editing) == editing) return;
    // A redraw is enough: measure always allows for bold digits, so turning the mark on or off
    // cannot change the width.
    self->editing = editing;
    gtk_widget_queue_draw(GTK_WIDGET(renderer_));
}

void LineNumberGutter::setLook(int width, std::string_view markColor) {
    auto* self = numbersOf(renderer_);
    self->width = std::max(width, 0);
    // The copy supplies the terminating zero that the C function needs and a string_view does not
    // promise.
    gdk_rgba_parse(&self->mark, std::string(markColor).c_str());
    gtk_widget_queue_resize(GTK_WIDGET(renderer_));
}

void LineNumberGutter::cursorMoved() {
    if (numbersOf(renderer_)->editing && isShown()) gtk_widget_queue_draw(GTK_WIDGET(renderer_));
}

void LineNumberGutter::textChanged() {
    // Typing within the same digit count causes no new layout. Going from 99 lines to 100, or
    // back, changes the count and queues one, in which measure stores the new value.
    if (numbersOf(renderer_)->digits != digitsOfLastLine(renderer_)) gtk_widget_queue_resize(GTK_WIDGET(renderer_));
}

}  // namespace velmora
