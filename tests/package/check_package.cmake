# cmake -DZIP=file -DTOP=folder -DOUT=dir -DPLUGHOST=plughost.exe -DEMULATOR=wine -DOBJDUMP=tool
#       -DEXPORTS=check_exports.cmake -P check_package.cmake
#
# Unpacks ZIP into OUT and checks it as a user would receive it: every file in its place under
# TOP, nothing else, and each DLL loading in the simulated host with what it should register,
# exporting only REALPluginMain.

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "${ZIP} does not exist; ./run package writes it")
endif()
file(REMOVE_RECURSE "${OUT}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${OUT}")

# DLL, then a line its inspection must show.
set(plugins
  flipbook "control SpriteSurface  "
  folderscope "class FileListZVK  "
  puppetry "module RemoteControlZVK"
  veilbox "    Encrypt(Data as String,Password as String,Offset as Integer) as String [flags 4]")
set(expected README.md LICENSE docs/guide.md docs/design.md)
set(names)
list(LENGTH plugins n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  list(GET plugins ${i} name)
  list(APPEND names ${name})
  list(APPEND expected ${name}.dll docs/reference/${name}.md)
endforeach()

set(failures)
foreach(file IN LISTS expected)
  if(NOT EXISTS "${OUT}/${TOP}/${file}")
    list(APPEND failures "${file} is missing")
  else()
    file(SIZE "${OUT}/${TOP}/${file}" size)
    if(size EQUAL 0)
      list(APPEND failures "${file} is empty")
    endif()
  endif()
endforeach()
file(GLOB_RECURSE present RELATIVE "${OUT}" "${OUT}/*")
foreach(file IN LISTS present)
  string(REGEX REPLACE "^${TOP}/" "" inside "${file}")
  if(NOT inside IN_LIST expected AND NOT inside MATCHES "^docs/images/[^/]+\\.png$")
    list(APPEND failures "${file} does not belong in the package")
  endif()
endforeach()

foreach(i RANGE 0 ${last} 2)
  list(GET plugins ${i} name)
  math(EXPR j "${i} + 1")
  list(GET plugins ${j} wanted)
  set(dll "${OUT}/${TOP}/${name}.dll")
  if(NOT EXISTS "${dll}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${dll} -DFORMAT=pe -DTOOL=${OBJDUMP}
                          -P ${EXPORTS}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failures "${name}.dll: ${err}")
  endif()
  execute_process(COMMAND ${EMULATOR} ${PLUGHOST} inspect ${dll}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REPLACE "\r" "" out "${out}")
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line "problems: none" "ledger at unload: balanced")
    if(NOT line IN_LIST lines)
      list(APPEND failures "${name}.dll in the simulated host: no '${line}' (status ${rc})\n${out}${err}")
    endif()
  endforeach()
  set(found FALSE)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${wanted}" at)
    if(at EQUAL 0)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT rc EQUAL 0 OR NOT found)
    list(APPEND failures "${name}.dll in the simulated host: status ${rc}, no line starting '${wanted}'\n${out}${err}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "${ZIP}:\n  ${shown}")
endif()
list(JOIN names ", " shown)
message(STATUS "${ZIP}: ${shown} load in the simulated host and export only REALPluginMain")
