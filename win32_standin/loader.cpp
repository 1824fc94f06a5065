// LoadLibraryA, GetProcAddress and FreeLibrary over the stand-in's own DLLs. Each DLL is a
// pseudo-module: its handle is the address of its export table, and it is never unloaded.
#include <cctype>
#include <cstring>

#include "module_table.h"
#include "standin_find_control.h"

namespace standin {
namespace {

using ExportsOf = const ModuleExports& (*)();

// One line per DLL the stand-in implements.
const ExportsOf kModules[] = {
    &Kernel32Exports,
    &User32Exports,
    &Gdi32Exports,
};

bool SameTextIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// "kernel32" and "kernel32.dll" name the same DLL, in any case.
bool NamesModule(const char* fileName, const char* baseName) {
  const size_t nameLength = std::strlen(fileName);
  const size_t baseLength = std::strlen(baseName);
  if (nameLength == baseLength) return SameTextIgnoringCase(fileName, baseName, baseLength);
  if (nameLength == baseLength + 4) {
    return SameTextIgnoringCase(fileName, baseName, baseLength) &&
           SameTextIgnoringCase(fileName + baseLength, ".dll", 4);
  }
  return false;
}

HMODULE HandleOf(const ModuleExports& module) {
  return reinterpret_cast<HMODULE>(const_cast<ModuleExports*>(&module));
}

const ModuleExports* ModuleOf(HMODULE handle) {
  for (ExportsOf exportsOf : kModules) {
    if (HandleOf(exportsOf()) == handle) return &exportsOf();
  }
  return nullptr;
}

}  // namespace
}  // namespace standin

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (fileName != nullptr) {
    for (standin::ExportsOf exportsOf : standin::kModules) {
      const standin::ModuleExports& module = exportsOf();
      if (standin::NamesModule(fileName, module.baseName)) return standin::HandleOf(module);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName) {
  // Without a module Win32 searches the executable, which exports nothing here.
  const standin::ModuleExports* module = handle ? standin::ModuleOf(handle) : nullptr;
  if (handle != nullptr && module == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Values below 0x10000 are ordinals, which no stand-in DLL exports.
  if (module != nullptr && reinterpret_cast<uintptr_t>(procName) >= 0x10000 &&
      !standin::ExportWithheld(module->baseName, procName)) {
    for (size_t i = 0; i < module->count; ++i) {
      if (std::strcmp(module->exports[i].name, procName) == 0) return module->exports[i].function;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (standin::ModuleOf(handle) == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
