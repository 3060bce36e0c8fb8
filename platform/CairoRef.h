#pragma once
// Owning holders for cairo and pango values, beside GRef.h's (kept apart so that code
// which draws nothing needs no drawing headers):
//   GRef<cairo_surface_t> surface(cairo_image_surface_create(...), adopt);
//   PangoFontDescriptionPtr font(pango_font_description_from_string("Sans 12"));
// PangoLayout and other pango objects are GObjects: plain GRef holds them.

#include "platform/GRef.h"

#include <cairo.h>
#include <pango/pango.h>

#include <memory>

namespace velmora {

template <>
struct GRefTraits<cairo_t> {
    static void ref(cairo_t* p) { cairo_reference(p); }
    static void unref(cairo_t* p) { cairo_destroy(p); }
};

template <>
struct GRefTraits<cairo_surface_t> {
    static void ref(cairo_surface_t* p) { cairo_surface_reference(p); }
    static void unref(cairo_surface_t* p) { cairo_surface_destroy(p); }
};

template <>
struct GRefTraits<cairo_pattern_t> {
    static void ref(cairo_pattern_t* p) { cairo_pattern_reference(p); }
    static void unref(cairo_pattern_t* p) { cairo_pattern_destroy(p); }
};

// Paths are copied (cairo_copy_path), never shared.
struct CairoPathDeleter {
    void operator()(cairo_path_t* p) const { cairo_path_destroy(p); }
};
using CairoPathPtr = std::unique_ptr<cairo_path_t, CairoPathDeleter>;

struct CairoFontOptionsDeleter {
    void operator()(cairo_font_options_t* p) const { cairo_font_options_destroy(p); }
};
using CairoFontOptionsPtr = std::unique_ptr<cairo_font_options_t, CairoFontOptionsDeleter>;

struct PangoFontDescriptionDeleter {
    void operator()(PangoFontDescription* p) const { pango_font_description_free(p); }
};
using PangoFontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;

}  // namespace velmora
