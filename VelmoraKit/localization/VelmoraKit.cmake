# Compiles each language's catalog to build/share/locale/<lang>/LC_MESSAGES/velmora.mo,
# where executables in build/bin find it as ../share/locale, as after installation.
find_program(VELMORA_MSGFMT msgfmt REQUIRED)
file(GLOB velmora_po_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/po/*.po)
set(velmora_mo_files)
foreach(po ${velmora_po_files})
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${VELMORA_SHARE_DIR}/locale/${lang}/LC_MESSAGES/velmora.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_SHARE_DIR}/locale/${lang}/LC_MESSAGES
    COMMAND ${VELMORA_MSGFMT} --check-format -o ${mo} ${po}
    DEPENDS ${po}
    COMMENT "Compiling the ${lang} interface texts"
    VERBATIM)
  list(APPEND velmora_mo_files ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_DATADIR}/locale/${lang}/LC_MESSAGES)
endforeach()
add_custom_target(velmora_locale ALL DEPENDS ${velmora_mo_files})
add_dependencies(${velmora_layer} velmora_locale)
target_compile_definitions(${velmora_layer} PRIVATE VELMORA_BUILD_LOCALE_DIR="${VELMORA_SHARE_DIR}/locale")
