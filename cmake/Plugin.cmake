# add_plugin(NAME SOURCES...): a plug-in library that exports only REALPluginMain.
# win32: NAME.dll; native: libNAME.so linked against the Win32 stand-in.
function(add_plugin name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE host_binding)
  # Nothing in a plug-in calls its own entry point, so the linker must be told to take it from
  # the host_binding archive (32-bit Windows names C functions with a leading underscore).
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${name} PRIVATE LINKER:--undefined=_REALPluginMain)
  else()
    target_link_options(${name} PRIVATE LINKER:--undefined=REALPluginMain)
  endif()
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll")
  else()
    set(exports ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugin_exports.map)
    target_link_options(${name} PRIVATE -Wl,--version-script=${exports})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
    # clang leaves the sanitizer runtime to the executable, so a sanitized library has undefined
    # runtime symbols by design.
    if(NOT (PLUGINS_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY PLUGINS_ALL ${name})
endfunction()
