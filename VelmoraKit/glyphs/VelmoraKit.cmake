# The glyph catalog's tables are generated from the icon font's metadata at build
# time, so the catalog always matches the data it was made from.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(glyph_data_dir ${CMAKE_CURRENT_LIST_DIR}/data)
set(glyph_out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/glyphs)
file(MAKE_DIRECTORY ${glyph_out_dir})
add_custom_command(
  OUTPUT ${glyph_out_dir}/GlyphTables.h ${glyph_out_dir}/GlyphTables.cpp
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/generate_glyph_tables.py
          ${glyph_data_dir}/icons.json ${glyph_data_dir}/categories.yml
          ${glyph_out_dir}/GlyphTables.h ${glyph_out_dir}/GlyphTables.cpp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/generate_glyph_tables.py
          ${glyph_data_dir}/icons.json ${glyph_data_dir}/categories.yml
  COMMENT "Generating the glyph catalog tables"
  VERBATIM)
target_sources(${velmora_layer} PRIVATE ${glyph_out_dir}/GlyphTables.cpp ${glyph_out_dir}/GlyphTables.h)
target_include_directories(${velmora_layer} PRIVATE ${glyph_out_dir})
