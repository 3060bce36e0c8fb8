# Images of input items and Siri previews are decoded and encoded with gdk-pixbuf.
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
target_link_libraries(${velmora_layer} PUBLIC PkgConfig::GDK_PIXBUF)
# Speech for scripts run in the app goes through speech-dispatcher.
pkg_check_modules(SPEECHD REQUIRED IMPORTED_TARGET speech-dispatcher)
target_link_libraries(${velmora_layer} PUBLIC PkgConfig::SPEECHD)
