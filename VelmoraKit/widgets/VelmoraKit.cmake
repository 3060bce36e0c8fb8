# The widget model decodes images, and the renderer draws with cairo and pango and
# formats dates with ICU; none of it needs GTK, so the widget extension runs headless.
pkg_check_modules(WIDGET_DRAWING REQUIRED IMPORTED_TARGET
  gdk-pixbuf-2.0 cairo pango pangocairo fontconfig icu-i18n icu-uc)
velmora_link_lazily(${velmora_layer} PkgConfig::WIDGET_DRAWING)
