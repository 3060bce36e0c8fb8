# Lazy linking of the drawing, text and speech libraries.
#
# Every headless run loads the kit (VelmoraKit, all layers in one library), but only runs that draw, lay out
# text, decode images or speak call cairo, pango, fontconfig, gdk-pixbuf or
# speech-dispatcher, which with their own dependencies are some thirty libraries: most of
# a short run's start-up. So the layers link stubs of those libraries instead
# (cmake/lazy_library.py): each library is loaded the first time one of its functions is
# called, and from then on calls jump straight to it. Everything above the layers (the
# extensions, the tests) links the real libraries as usual, except the app: it links
# WebKit and GtkSourceView through stubs too (with the other libraries above, which
# GTK loads at its start anyway), so its first window does not wait for the web
# engine and the code editor, and GStreamer (dictation) and GSound (the sound picker)
# the same way, which with their own dependencies are a dozen libraries the app would
# otherwise load at each start. libsoup (some dozen libraries with Kerberos, libpsl,
# nghttp2 and SQLite) is linked through stubs by the HTTP bridge library, the desktop's
# services and windows and the app's gallery: no start makes a request before the first
# frame. librsvg, which the drawing bridge library calls only to
# draw symbols, is linked through stubs by that library and the app, so the app does
# not carry it while it idles. geocode-glib (with libsoup) is linked through stubs by the
# location bridge library: only a reverse geocoding loads it.
#
#   velmora_link_lazily(TARGET PKG_TARGET)
#
# gives TARGET PKG_TARGET's headers and libraries, linking the libraries named in
# VELMORA_LAZY_LIBRARIES through stubs for targets with the property
# VELMORA_LAZY_LINKING (the kit and the layers' check libraries; set by
# velmora_link_lazily itself too) and as they are for every other target that links TARGET. Stubs exist for functions only:
# a layer that reads one of those libraries' variables fails to link (use the
# library's accessor function instead).

set(VELMORA_LAZY_LIBRARIES cairo pango-1.0 pangocairo-1.0 pangoft2-1.0 fontconfig freetype harfbuzz
    gdk_pixbuf-2.0 speechd webkitgtk-6.0 gtksourceview-5 rsvg-2 gstreamer-1.0 gsound soup-3.0 geocode-glib-2)

# The stubs are x86-64 code; elsewhere the layers link the libraries directly.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT VELMORA_FUZZ)
  set(VELMORA_LAZY_LINKING_SUPPORTED ON)
else()
  set(VELMORA_LAZY_LINKING_SUPPORTED OFF)
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELMORA_LAZY_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/lazy_library.py)

add_library(velmora_lazy_binding STATIC ${CMAKE_CURRENT_LIST_DIR}/LazyBinding.c)
set_target_properties(velmora_lazy_binding PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(velmora_lazy_binding PUBLIC ${CMAKE_DL_LIBS})

# The static library of stubs for the shared library LIBRARY (a path) named NAME.
function(velmora_lazy_stubs library name out_target)
  string(MAKE_C_IDENTIFIER "${name}" identifier)
  set(target velmora_lazy_${identifier})
  if(NOT TARGET ${target})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/generated/lazy/${identifier}.c)
    add_custom_command(
      OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/lazy
      COMMAND Python3::Interpreter ${VELMORA_LAZY_GENERATOR} ${library} ${source}
      DEPENDS ${VELMORA_LAZY_GENERATOR} ${library}
      COMMENT "Generating the lazy-binding stubs of ${name}"
      VERBATIM)
    add_library(${target} STATIC ${source})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${target} PUBLIC velmora_lazy_binding)
  endif()
  set(${out_target} ${target} PARENT_SCOPE)
endfunction()

function(velmora_link_lazily target package)
  set_property(TARGET ${target} PROPERTY VELMORA_LAZY_LINKING ON)
  get_target_property(includes ${package} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    target_include_directories(${target} PUBLIC ${includes})
  endif()
  get_target_property(options ${package} INTERFACE_COMPILE_OPTIONS)
  if(options)
    target_compile_options(${target} PUBLIC ${options})
  endif()
  get_target_property(link_options ${package} INTERFACE_LINK_OPTIONS)
  if(link_options)
    target_link_options(${target} PUBLIC ${link_options})
  endif()
  get_target_property(libraries ${package} INTERFACE_LINK_LIBRARIES)
  foreach(library ${libraries})
    get_filename_component(file "${library}" NAME)
    string(REGEX REPLACE "^lib(.*)\\.so$" "\\1" name "${file}")
    if(VELMORA_LAZY_LINKING_SUPPORTED AND IS_ABSOLUTE "${library}" AND name IN_LIST VELMORA_LAZY_LIBRARIES)
      velmora_lazy_stubs(${library} ${name} stubs)
      target_link_libraries(${target} PUBLIC
        "$<IF:$<BOOL:$<TARGET_PROPERTY:VELMORA_LAZY_LINKING>>,${stubs},${library}>")
    else()
      target_link_libraries(${target} PUBLIC ${library})
    endif()
  endforeach()
endfunction()

# A link group that keeps every library in it recorded in the program, used or not,
# and leaves --as-needed in force for everything else on the link line.
set(CMAKE_LINK_GROUP_USING_velmora_always_loaded "LINKER:--push-state,--no-as-needed" "LINKER:--pop-state")
set(CMAKE_LINK_GROUP_USING_velmora_always_loaded_SUPPORTED TRUE)
