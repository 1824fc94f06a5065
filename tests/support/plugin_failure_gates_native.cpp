// Linked into every native plug-in, which is linked with --wrap for each function below: the
// plug-in's own calls of these functions come here first, are counted, and fail when a test
// planned it (standin_failure_control.h). The stand-in's, the host's and the tests' own calls
// do not pass here. Hidden like the rest of a plug-in: only REALPluginMain is exported.
// operator new's gates are in plugin_failure_gates_new_native.cpp.
#include <cstddef>
#include <cstring>

#include "failable_calls.h"
#include "standin_failure_control.h"
#include "win32_standin.h"

namespace {

bool AllocationFails() {
  return standin::gFailurePlanned && standin::FailsNow(testenv::kAllocationPoint);
}

}  // namespace

extern "C" {

void* __real_malloc(size_t bytes);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t bytes);

void* __wrap_malloc(size_t bytes) {
  return AllocationFails() ? nullptr : __real_malloc(bytes);
}
void* __wrap_calloc(size_t count, size_t size) {
  return AllocationFails() ? nullptr : __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t bytes) {
  return AllocationFails() ? nullptr : __real_realloc(block, bytes);
}

// The Win32 functions of the list. GlobalAlloc is an allocation as well as a call of its own.
#define GATE_CALL(dll, result, name, params, args, failure, error)                       \
  result WINAPI __real_##name params;                                                    \
  result WINAPI __wrap_##name params {                                                   \
    if (!standin::gFailurePlanned) [[likely]]                                            \
      return __real_##name args;                                                         \
    const bool allocation = std::strcmp(#name, "GlobalAlloc") == 0 && AllocationFails(); \
    if (standin::FailsNow(testenv::kCallPoint_##name) || allocation) {                   \
      SetLastError(error);                                                               \
      return failure;                                                                    \
    }                                                                                    \
    return __real_##name args;                                                           \
  }
FAILABLE_CALLS(GATE_CALL)
#undef GATE_CALL

// A function of the list that a plug-in looks up by name gets its gate as well.
FARPROC WINAPI __real_GetProcAddress(HMODULE module, LPCSTR name);
FARPROC WINAPI __wrap_GetProcAddress(HMODULE module, LPCSTR name) {
  FARPROC found = __real_GetProcAddress(module, name);
  if (found == nullptr || name == nullptr) return found;
#define GATE_LOOKUP(dll, result, function, params, args, failure, error) \
  if (std::strcmp(name, #function) == 0) return reinterpret_cast<FARPROC>(&__wrap_##function);
  FAILABLE_CALLS(GATE_LOOKUP)
#undef GATE_LOOKUP
  return found;
}

}  // extern "C"
