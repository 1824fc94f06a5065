# Runs plughost over a table of commands and checks the first line of output and the status.
set(failures 0)

function(run_plughost expected_status expected_first_line)
  execute_process(COMMAND ${EMULATOR} ${PLUGHOST} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REPLACE "\r" "" out "${out}")
  string(REGEX REPLACE "\n.*" "" first "${out}")
  if(NOT status EQUAL expected_status OR (NOT expected_first_line STREQUAL "*" AND NOT first STREQUAL expected_first_line))
    message("FAILED: plughost ${ARGN}\n  status ${status} (wanted ${expected_status})\n  first line '${first}' (wanted '${expected_first_line}')\n  stderr: ${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# A round trip through Encrypt and Decrypt: the text comes back.
run_plughost(0 "*" call veilbox Encrypt "Hello, world" secret 7)
string(REGEX REPLACE "\n.*" "" encrypted "${last_output}")
run_plughost(0 "x:48656C6C6F2C20776F726C64" call veilbox Decrypt ${encrypted} secret 7)
run_plughost(0 "x:48656C6C6F2C20776F726C64" call veilbox Decrypt ${encrypted} x:736563726574 0x107)

# The escape coding's worked example, both ways.
run_plughost(0 "x:2020203F2040417E7F2077" call veilbox eCryptEncode x:001F20417E7FFF 32 200)
run_plughost(0 "x:001F20417E7FFF" call veilbox ecryptdecode x:2020203F2040417E7F2077 32 0xC8)

# Nil and empty strings, and the answer for a range that is too small.
run_plughost(0 "nil" call veilbox Encrypt nil secret 1)
run_plughost(0 "x:" call veilbox Encrypt x: secret -1)
run_plughost(0 "nil" call veilbox eCryptEncode abc 0 129)

# Mistakes on the command line: one line on stderr and status 2.
run_plughost(2 "" call veilbox NoSuchMethod 1)
run_plughost(2 "" call veilbox Encrypt a b)
run_plughost(2 "" call veilbox Encrypt a b seven)
run_plughost(2 "" call veilbox Encrypt a b 0x100000000)
run_plughost(2 "" call nosuchplugin Encrypt a b 1)

# What the plug-in registers, as one JSON object.
run_plughost(0 "{" inspect veilbox --json)
foreach(needle
    "\"globalMethods\":[{\"declaration\":\"Decrypt(Data as String,Password as String,Offset as Integer) as String\",\"flags\":4,\"setter\":false}"
    "\"problems\":[]" "\"ledger\":[]")
  string(FIND "${last_output}" "${needle}" at)
  if(at EQUAL -1)
    message("FAILED: inspect --json lacks ${needle}\n${last_output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
run_plughost(0 "veilbox: interface version 9, host 2006.00, IDE" inspect veilbox --host-version 2006 --ide)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} plughost case(s) failed")
endif()
