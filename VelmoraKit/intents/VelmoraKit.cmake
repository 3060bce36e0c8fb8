# The Siri interface sizes texts the way they will be drawn, with Pango.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
velmora_link_lazily(${velmora_layer} PkgConfig::PANGOCAIRO)
