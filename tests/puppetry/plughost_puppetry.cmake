# plughost call with --screen and --show-input: the answer first, then one JSON object a line
# for every record SendInput received.
set(failures 0)

function(run_plughost expected_status expected_output)
  execute_process(COMMAND ${EMULATOR} ${PLUGHOST} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REPLACE "\r" "" out "${out}")
  string(STRIP "${out}" out)
  if(NOT status EQUAL expected_status OR NOT out STREQUAL expected_output)
    message("FAILED: plughost ${ARGN}\n  status ${status} (wanted ${expected_status})\n"
            "  output:\n${out}\n  wanted:\n${expected_output}\n  stderr: ${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

set(fields "\"mouseData\":0,\"time\":0,\"dwExtraInfo\":0}")
run_plughost(0 "true\n{\"type\":0,\"wVk\":0,\"wScan\":0,\"dwFlags\":32769,\"dx\":32769,\"dy\":32769,${fields}"
  call puppetry RemoteControlZVK.WinMoveMouse 960 540 --screen 1920x1080 --show-input)
# The options may stand anywhere after the plug-in.
run_plughost(0 "true\n{\"type\":0,\"wVk\":0,\"wScan\":0,\"dwFlags\":32769,\"dx\":65502,\"dy\":65476,${fields}"
  call puppetry --show-input RemoteControlZVK.MoveMouse --screen 1920x1080 1919 1079)
run_plughost(0 "true\n{\"type\":1,\"wVk\":0,\"wScan\":30,\"dwFlags\":8,\"dx\":0,\"dy\":0,${fields}\n{\"type\":1,\"wVk\":0,\"wScan\":30,\"dwFlags\":10,\"dx\":0,\"dy\":0,${fields}"
  call puppetry RemoteControlZVK.WinPressKey 0x1E --show-input)
run_plughost(0 "true\n{\"type\":0,\"wVk\":0,\"wScan\":0,\"dwFlags\":32850,\"dx\":0,\"dy\":0,${fields}"
  call puppetry RemoteControlZVK.WinMouseClick 0 0 true true false false --show-input)
# No pixels, no move.
run_plughost(0 "false" call puppetry RemoteControlZVK.WinMoveMouse 5 5 --screen 0x1080 --show-input)
# Without --show-input only the answer.
run_plughost(0 "true" call puppetry RemoteControlZVK.WinMoveMouse 5 5 --screen 1920x1080)
# Byref results follow the answer.
run_plughost(0 "true\nVirtualKeyCode=65\nShiftKey=true\nControlKey=false\nAltKey=false"
  call puppetry RemoteControlZVK.WinVirtualKeyForASCII 0x41 0 false false false)
# A screen size that does not parse is a mistake on the command line.
foreach(bad 1920 1920x1080x -5x10)
  run_plughost(2 "" call puppetry RemoteControlZVK.WinMoveMouse 1 1 --screen ${bad})
endforeach()
run_plughost(2 "" call puppetry RemoteControlZVK.WinMoveMouse 1 1 --screen)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} plughost case(s) failed")
endif()
