// The DLLs the stand-in answers for in LoadLibraryA, and the functions GetProcAddress finds in
// each. Every DLL's source file defines its table; loader.cpp lists the tables.
#pragma once

#include <cstddef>

#include "win32_standin.h"

namespace standin {

struct Export {
  const char* name;  // as GetProcAddress is asked for it (case matters)
  FARPROC function;
};

struct ModuleExports {
  const char* baseName;  // lower case, without ".dll"
  const Export* exports;
  size_t count;
};

template <class F>
FARPROC ExportOf(F* function) {
  return reinterpret_cast<FARPROC>(function);
}

const ModuleExports& Kernel32Exports();
const ModuleExports& User32Exports();
const ModuleExports& Gdi32Exports();

}  // namespace standin
