# Images of input items and Siri previews are decoded and encoded with gdk-pixbuf.
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
target_link_libraries(VelmoraKit PUBLIC PkgConfig::GDK_PIXBUF)
