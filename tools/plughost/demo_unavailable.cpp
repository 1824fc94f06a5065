// The demo where the build has no libpng to write its pictures with (the Windows build).
#include <cstdio>

#include "plughost.h"

namespace plughost {

int Demo(const std::vector<std::string>&) {
  std::fputs("plughost demo: this build has no libpng; run the native build's plughost\n", stderr);
  return 2;
}

}  // namespace plughost
