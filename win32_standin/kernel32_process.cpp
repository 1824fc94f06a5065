// KERNEL32: the identifier of the current process.
#include <unistd.h>

#include "win32_standin.h"

DWORD WINAPI GetCurrentProcessId(void) {
  return static_cast<DWORD>(getpid());
}
