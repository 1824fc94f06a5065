# Warnings for everything we compile; errors unless PLUGINS_WERROR is off.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wno-cast-function-type)
# g++ 12 reports false overlaps in std::string concatenation at -O3 (its bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-restrict)
endif()
if(PLUGINS_WERROR)
  add_compile_options(-Werror)
endif()

if(PLUGINS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # The plug-ins hide their classes' type information, so clang's check of dynamic types could
  # not tell a test's view of a plug-in object from a wrong one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fno-sanitize=vptr)
    add_link_options(-fno-sanitize=vptr)
  endif()
endif()

if(WIN32)
  # No mingw runtime DLL may be needed beside ours.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
