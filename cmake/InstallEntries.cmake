# Desktop entries (launcher, share target, D-Bus service, autostart, thumbnailer) name
# the installed programs by their full path. The prefix is only known for certain when
# installing (`cmake --install build --prefix P`), so each entry is written then, from
# the prefix actually installed to. A copy written at configure time stays in the build
# tree for the checks that validate the entries.
#
# velmora_install_entry(TEMPLATE DESTINATION [SETUP]): TEMPLATE is a file with @VELMORA_BINDIR@,
# DESTINATION a folder relative to the install prefix, or an expression of the install script
# that SETUP (install-time CMake code, run first) computes.
function(velmora_install_entry template destination)
  get_filename_component(name ${template} NAME_WLE)
  set(VELMORA_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
  configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/data/${name} @ONLY)
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/install-entries/${name})
  if(NOT IS_ABSOLUTE "${destination}" AND NOT destination MATCHES "^\\$")
    set(destination "\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  set(bindir "${CMAKE_INSTALL_BINDIR}")
  if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "\${CMAKE_INSTALL_PREFIX}/${bindir}")
  endif()
  install(CODE "
    ${ARGN}
    set(VELMORA_BINDIR \"${bindir}\")
    configure_file(\"${template}\" \"${staged}\" @ONLY)
    file(INSTALL DESTINATION \"${destination}\" TYPE FILE FILES \"${staged}\")
  ")
endfunction()

# Desktops read autostart entries from /etc/xdg/autostart and ~/.config/autostart only, not
# from PREFIX/etc/xdg/autostart. Installed into /usr, the entry goes to /etc (as the
# system's configuration folder is there); installed into a prefix in the user's home (the
# README's ~/.local), to that user's ~/.config/autostart, where her login reads it. Any other
# prefix keeps it in PREFIX/etc/xdg/autostart, for whoever installs there to link it.
set(VELMORA_AUTOSTART_FOLDER [[
  set(velmora_autostart "${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(velmora_autostart "/etc/xdg/autostart")
  elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "/")
    file(REAL_PATH "$ENV{HOME}" velmora_home)
    file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" velmora_prefix)
    string(FIND "${velmora_prefix}/" "${velmora_home}/" velmora_at)
    if(velmora_at EQUAL 0)
      set(velmora_config "$ENV{XDG_CONFIG_HOME}")
      if(NOT IS_ABSOLUTE "${velmora_config}")
        set(velmora_config "$ENV{HOME}/.config")
      endif()
      set(velmora_autostart "${velmora_config}/autostart")
    endif()
  endif()
]])

# `install_manifest.txt` in the build folder names only the latest install made from that
# folder: the installation keeps its own list, so that it can be removed whatever was
# installed from the build folder since. Called last, once every other install rule ran.
function(velmora_install_file_list)
  install(CODE [[
    set(velmora_list "${CMAKE_INSTALL_PREFIX}/share/app.velmora.Velmora/installed-files.txt")
    set(velmora_files ${CMAKE_INSTALL_MANIFEST_FILES})
    list(APPEND velmora_files "$ENV{DESTDIR}${velmora_list}")
    set(velmora_text "")
    foreach(velmora_file IN LISTS velmora_files)
      if(NOT "$ENV{DESTDIR}" STREQUAL "")
        string(FIND "${velmora_file}" "$ENV{DESTDIR}" velmora_at)
        if(velmora_at EQUAL 0)
          string(LENGTH "$ENV{DESTDIR}" velmora_length)
          string(SUBSTRING "${velmora_file}" ${velmora_length} -1 velmora_file)
        endif()
      endif()
      string(APPEND velmora_text "${velmora_file}\n")
    endforeach()
    message(STATUS "Installing: $ENV{DESTDIR}${velmora_list}")
    file(WRITE "$ENV{DESTDIR}${velmora_list}" "${velmora_text}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${velmora_list}")
  ]])
endfunction()
