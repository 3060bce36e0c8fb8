# The Siri interface sizes texts the way they will be drawn, with Pango.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
target_link_libraries(${velmora_layer} PUBLIC PkgConfig::PANGOCAIRO)
