# Images of input items and Siri previews are decoded and encoded with gdk-pixbuf.
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
velmora_link_lazily(${velmora_layer} PkgConfig::GDK_PIXBUF)
# Speech for scripts run in the app goes through speech-dispatcher.
pkg_check_modules(SPEECHD REQUIRED IMPORTED_TARGET speech-dispatcher)
velmora_link_lazily(${velmora_layer} PkgConfig::SPEECHD)
