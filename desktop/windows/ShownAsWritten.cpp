/*
 * Each overload adds the as-written settings to what its object already has; the buffer one makes
 * a tag, sets it up through the tag overload and applies it to the whole text.
 */
#include "desktop/windows/ShownAsWritten.h"

#include "VelmoraKit/widgets/TextAsWritten.h"

namespace velmora::windows {

void showAsWritten(GtkLabel* label) {
    PangoAttrList* held = gtk_label_get_attributes(label);
    // Copied because the label owns the list it returns; a label with none starts from an empty
    // list.
    auto attributes = held ? adoptGRef(pango_attr_list_copy(held)) : adoptGRef(pango_attr_list_new());
    addAsWrittenAttributes(attributes.get());
    gtk_label_set_attributes(label, attributes.get());
}

void showAsWritten(GtkTextTag* tag) {
    g_object_set(tag, "insert-hyphens", FALSE, "font-features", asWrittenFontFeatures(false), nullptr);
}

void showAsWritten(GtkTextBuffer* buffer) {
    constexpr const char* kTagName = "velmora-as-written";
    // Tag names are unique within a table, so a repeated call reuses the tag.
    GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), kTagName);
    if (!tag) {
        tag = gtk_text_buffer_create_tag(buffer, kTagName, nullptr);
        showAsWritten(tag);
    }
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_apply_tag(buffer, tag, &start, &end);
}

}  // namespace velmora::windows
