# cmake -DPLUGHOST=exe -DPLUGIN=library -DDESCRIPTIONS=file -DPAGE=file -DOUT=file -P check_page.cmake
#
# Makes the reference page of PLUGIN into OUT and fails, showing the difference, when it is not
# PAGE byte for byte.

execute_process(COMMAND ${PLUGHOST} inspect ${PLUGIN} --markdown --descriptions ${DESCRIPTIONS}
  OUTPUT_FILE ${OUT} ERROR_VARIABLE err RESULT_VARIABLE rc)
get_filename_component(page_name "${PAGE}" NAME)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page ${page_name} cannot be made (plughost status ${rc}):\n${err}")
endif()
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "${PAGE} does not exist; run ./run docs to write it")
endif()

file(READ "${PAGE}" committed)
file(READ "${OUT}" made)
if(NOT committed STREQUAL made)
  find_program(DIFF diff)
  set(shown "")
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${PAGE} ${OUT} OUTPUT_VARIABLE shown)
  endif()
  # Shown as it is: an error message would rewrap the lines of the difference.
  message("${shown}")
  message(FATAL_ERROR
    "docs/reference/${page_name} differs from what the plug-in registers now "
    "(made: ${OUT}); run ./run docs and check the result")
endif()
message(STATUS "${page_name} is up to date")
