// operator new's gates for native plug-ins (see plugin_failure_gates_native.cpp), in a file of
// their own: only a plug-in that uses operator new links them, so one that never does links no
// code that throws.
#include <cstddef>
#include <new>

#include "failable_calls.h"
#include "standin_failure_control.h"

// operator new's mangled names, for this size_t.
#if __SIZEOF_SIZE_T__ == 8
#define GATE_NEW(rest) _Znwm##rest
#define GATE_NEW_ARRAY(rest) _Znam##rest
#else
#define GATE_NEW(rest) _Znwj##rest
#define GATE_NEW_ARRAY(rest) _Znaj##rest
#endif
#define GATE_CAT(a, b) a##b
#define GATE_REAL(name) GATE_CAT(__real_, name)
#define GATE_WRAP(name) GATE_CAT(__wrap_, name)

namespace {

bool AllocationFails() {
  return standin::gFailurePlanned && standin::FailsNow(testenv::kAllocationPoint);
}

}  // namespace

extern "C" {

// The throwing forms throw, the nothrow forms answer null, as the real ones do when memory runs
// out.
#define GATE_THROWING_NEW(name, params, args)      \
  void* GATE_REAL(name) params;                    \
  void* GATE_WRAP(name) params {                   \
    if (AllocationFails()) throw std::bad_alloc(); \
    return GATE_REAL(name) args;                   \
  }
#define GATE_NOTHROW_NEW(name, params, args) \
  void* GATE_REAL(name) params;              \
  void* GATE_WRAP(name) params {             \
    if (AllocationFails()) return nullptr;   \
    return GATE_REAL(name) args;             \
  }

GATE_THROWING_NEW(GATE_NEW(), (size_t n), (n))
GATE_THROWING_NEW(GATE_NEW_ARRAY(), (size_t n), (n))
GATE_THROWING_NEW(GATE_NEW(St11align_val_t), (size_t n, std::align_val_t a), (n, a))
GATE_THROWING_NEW(GATE_NEW_ARRAY(St11align_val_t), (size_t n, std::align_val_t a), (n, a))
GATE_NOTHROW_NEW(GATE_NEW(RKSt9nothrow_t), (size_t n, const std::nothrow_t& t), (n, t))
GATE_NOTHROW_NEW(GATE_NEW_ARRAY(RKSt9nothrow_t), (size_t n, const std::nothrow_t& t), (n, t))
GATE_NOTHROW_NEW(GATE_NEW(St11align_val_tRKSt9nothrow_t),
                 (size_t n, std::align_val_t a, const std::nothrow_t& t), (n, a, t))
GATE_NOTHROW_NEW(GATE_NEW_ARRAY(St11align_val_tRKSt9nothrow_t),
                 (size_t n, std::align_val_t a, const std::nothrow_t& t), (n, a, t))

}  // extern "C"
