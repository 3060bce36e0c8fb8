# The widget model decodes images, and the renderer draws with cairo and pango and
# formats dates with ICU; none of it needs GTK, so the widget extension runs headless.
pkg_check_modules(WIDGET_DRAWING REQUIRED IMPORTED_TARGET
  gdk-pixbuf-2.0 cairo pango pangocairo icu-i18n icu-uc)
target_link_libraries(${velmora_layer} PUBLIC PkgConfig::WIDGET_DRAWING)
