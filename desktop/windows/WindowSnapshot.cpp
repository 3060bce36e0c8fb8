/*
 * Records the widget's current drawing as a render node, has the surface's own renderer turn it
 * into a texture, and writes that as a PNG.
 */
#include "desktop/windows/WindowSnapshot.h"

#include "platform/GRef.h"

namespace velmora::windows {

bool saveWindowSnapshot(GtkWindow* window, const std::string& pngPath) { return saveNativeSnapshot(GTK_NATIVE(window), pngPath); }

bool saveNativeSnapshot(GtkNative* native, const std::string& pngPath) {
    GtkWidget* widget = GTK_WIDGET(native);
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0) return false;
    GRef<GdkPaintable> paintable(gtk_widget_paintable_new(widget), adopt);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    // Consumes the snapshot, so it needs no unref; the node is null when nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return false;
    // Without a viewport the texture would take the node's bounds, which can differ from the
    // widget's size.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GRef<GdkTexture> texture(gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(widget)), node, &viewport), adopt);
    gsk_render_node_unref(node);
    return texture && gdk_texture_save_to_png(texture.get(), pngPath.c_str());
}

}  // namespace velmora::windows
