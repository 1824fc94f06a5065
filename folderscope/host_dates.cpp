// File times on the host's date scale.
#include "file_list.h"

namespace folderscope {

double FileTimeToHostSeconds(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  const uint64_t seconds = ticks / 10000000u;  // whole seconds since 1601-01-01
  // Seconds from 1601-01-01 to 1904-01-01, taken modulo 2^64: earlier times wrap to near 2^64.
  const uint64_t since1904 = seconds - 9561628800u;
  return static_cast<double>(since1904);
}

}  // namespace folderscope
