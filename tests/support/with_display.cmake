# Runs PROGRAM under EMULATOR (wine) on the X display given for the tests that need one.
#
# The other win32 tests run without a display, on what Wine measures headless (its screen size
# and keyboard tables differ under X11), and a Wine session keeps the display its first process
# had. So a test that needs a display gets one of its own: PLUGINS_TEST_DISPLAY, with the Wine
# prefix PLUGINS_TEST_WINEPREFIX, both set by ./run test. Without them the program runs as it
# is, and a test that finds no display skips.
if(DEFINED ENV{PLUGINS_TEST_DISPLAY} AND NOT "$ENV{PLUGINS_TEST_DISPLAY}" STREQUAL "")
  set(ENV{DISPLAY} "$ENV{PLUGINS_TEST_DISPLAY}")
  if(DEFINED ENV{PLUGINS_TEST_WINEPREFIX} AND NOT "$ENV{PLUGINS_TEST_WINEPREFIX}" STREQUAL "")
    set(ENV{WINEPREFIX} "$ENV{PLUGINS_TEST_WINEPREFIX}")
  endif()
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: status ${status}")
endif()
