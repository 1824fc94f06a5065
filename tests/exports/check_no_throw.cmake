# cmake -DLIBRARY=file -DTOOL=nm -P check_no_throw.cmake
#
# A native plug-in that must not throw imports nothing that raises a C++ exception: no throw or
# rethrow, no unwinder entry that starts one, none of the standard library's throwing helpers.
# Then none of its functions can send an exception into the host.
execute_process(COMMAND ${TOOL} -D --undefined-only "${LIBRARY}"
  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} -D --undefined-only ${LIBRARY} failed (${rc}): ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${text}")
set(throwing)
foreach(line IN LISTS lines)
  if(line MATCHES "(__cxa_throw|__cxa_rethrow|_Unwind_RaiseException|_ZSt[0-9]+__throw_[A-Za-z_]+)")
    list(APPEND throwing "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(throwing)
  get_filename_component(name "${LIBRARY}" NAME)
  message(FATAL_ERROR "${name} can throw into the host: it imports ${throwing}")
endif()
