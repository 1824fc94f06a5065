// The demo where the build has no libpng to write its pictures with (the Windows build); the
// real-window demo writes its own.
#include <cstdio>

#include "plughost.h"

namespace plughost {

int Demo(const std::vector<std::string>& args) {
  if (WantsWindow(args)) return DemoWindow(args);
  std::fputs(
      "plughost demo: this build has no libpng; run the native build's plughost, or this one with "
      "--window\n",
      stderr);
  return 2;
}

}  // namespace plughost
