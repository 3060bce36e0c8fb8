# Desktop entries (launcher, share target, D-Bus service, autostart, thumbnailer) name
# the installed programs by their full path. The prefix is only known for certain when
# installing (`cmake --install build --prefix P`), so each entry is written then, from
# the prefix actually installed to. A copy written at configure time stays in the build
# tree for the checks that validate the entries.
#
# velmora_install_entry(TEMPLATE DESTINATION): TEMPLATE is a file with @VELMORA_BINDIR@,
# DESTINATION a folder relative to the install prefix.
function(velmora_install_entry template destination)
  get_filename_component(name ${template} NAME_WLE)
  set(VELMORA_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
  configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/data/${name} @ONLY)
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/install-entries/${name})
  if(NOT IS_ABSOLUTE "${destination}")
    set(destination "\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  set(bindir "${CMAKE_INSTALL_BINDIR}")
  if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "\${CMAKE_INSTALL_PREFIX}/${bindir}")
  endif()
  install(CODE "
    set(VELMORA_BINDIR \"${bindir}\")
    configure_file(\"${template}\" \"${staged}\" @ONLY)
    file(INSTALL DESTINATION \"${destination}\" TYPE FILE FILES \"${staged}\")
  ")
endfunction()
