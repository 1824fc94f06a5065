// A function of a Windows library, found by name.
#include "value_helpers.h"
#include "win32_api.h"

namespace hostbinding {

void* LoadLibraryFunction(const char* libraryName, const char* functionName) {
  // A null name would be taken for an ordinal by GetProcAddress.
  if (libraryName == nullptr || functionName == nullptr) return nullptr;
  HMODULE library = LoadLibraryA(libraryName);  // kept loaded for the life of the process
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(library, functionName));
}

}  // namespace hostbinding
