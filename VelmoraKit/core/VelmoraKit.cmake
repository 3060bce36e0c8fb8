# Text helpers count user-perceived characters and detect encodings with ICU.
pkg_check_modules(CORE_TEXT REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(${velmora_layer} PUBLIC PkgConfig::CORE_TEXT)
