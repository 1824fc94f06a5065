# add_plugin(NAME SOURCES...): a plug-in library that exports only REALPluginMain.
# win32: NAME.dll; native: libNAME.so linked against the Win32 stand-in.

# Natively a plug-in's own allocations and its calls of the failable Win32 functions pass through
# gates that tests can make fail (tests/support/failable_calls.h); the linker's --wrap sends them
# there. On Windows the test environment redirects the DLL's imports instead.
set(PLUGIN_GATED_CALLS malloc calloc realloc GetProcAddress)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(size_code m)
else()
  set(size_code j)
endif()
foreach(form "" "RKSt9nothrow_t" "St11align_val_t" "St11align_val_tRKSt9nothrow_t")
  list(APPEND PLUGIN_GATED_CALLS _Znw${size_code}${form} _Zna${size_code}${form})
endforeach()
file(READ ${CMAKE_CURRENT_LIST_DIR}/../tests/support/failable_calls.h failable_calls)
string(REGEX MATCHALL "X\\(\"[a-z0-9.]+\", *[A-Za-z_]+, *[A-Za-z_0-9]+" failable_lines
       "${failable_calls}")
foreach(line ${failable_lines})
  string(REGEX REPLACE ".*, *" "" function "${line}")
  list(APPEND PLUGIN_GATED_CALLS ${function})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/../tests/support/failable_calls.h)
list(TRANSFORM PLUGIN_GATED_CALLS PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE PLUGIN_GATE_OPTIONS)

# plugin_link_time(TARGET...): optimised as a whole at link time, where the build is (see
# PLUGINS_WHOLE_AT_LINK). A static library of a plug-in's keeps its machine code beside what the
# optimisation at link time reads, for the tests and tools that link it without that.
function(plugin_link_time)
  if(NOT PLUGINS_WHOLE_AT_LINK)
    return()
  endif()
  foreach(target ${ARGN})
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -ffat-lto-objects)
    endif()
  endforeach()
endfunction()

function(add_plugin name)
  add_library(${name} SHARED ${ARGN})
  plugin_link_time(${name})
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
    target_link_libraries(${name} PRIVATE plugin_failure_gates)
    target_link_options(${name} PRIVATE ${PLUGIN_GATE_OPTIONS})
    # clang leaves the sanitizer runtime to the executable, so a sanitized library has undefined
    # runtime symbols by design.
    if(NOT (PLUGINS_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY PLUGINS_ALL ${name})
endfunction()
