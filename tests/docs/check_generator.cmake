# cmake -DPLUGHOST=exe -DPLUGIN=library -DDESCRIPTIONS=file -DWORK=dir -P check_generator.cmake
#
# The generator refuses to write a page whose descriptions do not match what the plug-in
# registers. Each case edits a copy of DESCRIPTIONS and names what stderr must say.

cmake_minimum_required(VERSION 3.25)
file(READ "${DESCRIPTIONS}" original)
file(MAKE_DIRECTORY "${WORK}")
set(failures 0)

# check(NAME EXPECTED_STATUS NEEDLE): runs the generator on ${WORK}/NAME.descriptions, holding
# ${text}.
function(check name expected_status needle)
  set(file "${WORK}/${name}.descriptions")
  file(WRITE "${file}" "${text}")
  execute_process(COMMAND ${PLUGHOST} inspect ${PLUGIN} --markdown --descriptions ${file}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(FIND "${err}" "${needle}" at)
  if(NOT rc EQUAL expected_status OR at EQUAL -1 OR (NOT rc EQUAL 0 AND NOT out STREQUAL ""))
    message("FAILED: ${name}: status ${rc} (wanted ${expected_status}), stderr lacks '${needle}' "
            "or a page was written anyway\n${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

# A registered member without a description.
string(REGEX REPLACE "\nEncrypt [^\n]*" "" text "${original}")
check(missing 1 "no description for Encrypt")
# A description of something the plug-in does not register (a member renamed or removed).
set(text "${original}\nEncipher Shifts every byte.\n")
check(stale 1 "Encipher describes nothing the plug-in registers")
# The same member twice, and a key without text.
set(text "${original}\nDecrypt Again.\nEncrypt\n")
check(twice 1 "Decrypt is described twice")
check(twice 1 "Encrypt has no text")
# No file at all.
execute_process(COMMAND ${PLUGHOST} inspect ${PLUGIN} --markdown --descriptions
                        ${WORK}/no-such.descriptions
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "cannot read the descriptions")
  message("FAILED: no descriptions file: status ${rc}\n${err}")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} generator case(s) failed")
endif()
