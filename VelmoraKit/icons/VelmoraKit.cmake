# The icon renderer draws with cairo and pango in the icon font, headless. The font
# files come from the npm package that scripts/install-deps installs; they are copied
# next to the resources (share/fonts) and registered with fontconfig at run time.
pkg_check_modules(VIEWS_DRAWING REQUIRED IMPORTED_TARGET
  cairo pango pangocairo pangoft2 fontconfig gdk-pixbuf-2.0 icu-uc)
velmora_link_lazily(${velmora_layer} PkgConfig::VIEWS_DRAWING)

set(velmora_icon_font_dir ${CMAKE_SOURCE_DIR}/node_modules/@fortawesome/fontawesome-free/webfonts)
set(velmora_icon_fonts fa-solid-900.ttf fa-brands-400.ttf)
set(VELMORA_GLYPH_SUPPLEMENT_FILE velmora-icon-supplement-900.otf)
set(velmora_font_outputs)
foreach(font ${velmora_icon_fonts})
  if(NOT EXISTS ${velmora_icon_font_dir}/${font})
    message(FATAL_ERROR "Missing ${velmora_icon_font_dir}/${font}: run scripts/install-deps")
  endif()
  add_custom_command(
    OUTPUT ${VELMORA_SHARE_DIR}/fonts/${font}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_SHARE_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${velmora_icon_font_dir}/${font} ${VELMORA_SHARE_DIR}/fonts/${font}
    DEPENDS ${velmora_icon_font_dir}/${font}
    VERBATIM)
  list(APPEND velmora_font_outputs ${VELMORA_SHARE_DIR}/fonts/${font})
endforeach()
# The glyphs the icon font's files lack, drawn from the package's own drawings into a
# small face of the same family (build_glyph_supplement.py). fontTools is Debian's, so
# Debian's interpreter runs it whatever python comes first on the PATH.
find_program(VELMORA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(velmora_icon_svgs ${CMAKE_SOURCE_DIR}/node_modules/@fortawesome/fontawesome-free/svgs/solid)
set(velmora_glyph_supplement ${VELMORA_SHARE_DIR}/fonts/${VELMORA_GLYPH_SUPPLEMENT_FILE})
add_custom_command(
  OUTPUT ${velmora_glyph_supplement}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_SHARE_DIR}/fonts
  COMMAND ${VELMORA_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/icons/build_glyph_supplement.py ${velmora_icon_svgs}
          ${velmora_glyph_supplement}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/build_glyph_supplement.py ${velmora_icon_svgs}/font-awesome-logo-full.svg
  COMMENT "Building the icon font's supplement"
  VERBATIM)
list(APPEND velmora_font_outputs ${velmora_glyph_supplement})
add_custom_target(velmora_icon_fonts ALL DEPENDS ${velmora_font_outputs})
add_dependencies(${velmora_layer} velmora_icon_fonts)
target_compile_definitions(${velmora_layer} PRIVATE VELMORA_BUILD_FONTS_DIR="${VELMORA_SHARE_DIR}/fonts"
  VELMORA_GLYPH_SUPPLEMENT_FILE="${VELMORA_GLYPH_SUPPLEMENT_FILE}")
# Installed beside the resources as well, where the programs look first: the thumbnailer,
# run by a file manager, has nothing else to draw glyphs with.
install(FILES ${velmora_font_outputs} DESTINATION share/fonts)
