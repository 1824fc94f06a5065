// Failure injection on Windows. A plug-in DLL carries its own static C++ runtime, whose
// operator new calls the C runtime's malloc through the DLL's import table; so redirecting
// malloc, calloc, realloc and _strdup there covers every allocation the plug-in makes, and
// the functions of failable_calls.h are redirected the same way.
#include <cstring>

#include "failable_calls.h"
#include "failure_redirects_win32.h"
#include "import_table.h"
#include "test_environment.h"

namespace testenv::failures {
namespace {

// One point's count and plan, as the native build's stand-in keeps them.
struct Point {
  int calls = 0;
  int first = 0;  // 0: no plan
  int count = 0;  // negative: every call from `first` on
};

Point gPoints[kFailurePointCount];
int gFailuresGiven = 0;
bool gFailurePlanned = false;  // calls are counted only while some point has a plan

bool FailsNow(int point) {
  if (!gFailurePlanned) return false;
  Point& p = gPoints[point];
  ++p.calls;
  if (p.first == 0 || p.calls < p.first) return false;
  if (p.count >= 0 && p.calls >= p.first + p.count) return false;
  ++gFailuresGiven;
  return true;
}

// The C runtime's allocation functions.
void*(__cdecl* gMalloc)(size_t);
void*(__cdecl* gCalloc)(size_t, size_t);
void*(__cdecl* gRealloc)(void*, size_t);
char*(__cdecl* gStrdup)(const char*);

void* __cdecl GateMalloc(size_t bytes) {
  return FailsNow(kAllocationPoint) ? nullptr : gMalloc(bytes);
}
void* __cdecl GateCalloc(size_t count, size_t size) {
  return FailsNow(kAllocationPoint) ? nullptr : gCalloc(count, size);
}
void* __cdecl GateRealloc(void* block, size_t bytes) {
  return FailsNow(kAllocationPoint) ? nullptr : gRealloc(block, bytes);
}
char* __cdecl GateStrdup(const char* text) {
  return FailsNow(kAllocationPoint) ? nullptr : gStrdup(text);
}

// The listed functions. GlobalAlloc is an allocation as well as a call of its own.
#define GATE_CALL(dll, result, name, params, args, failure, error)                                \
  result(WINAPI* gNext_##name) params = nullptr;                                                  \
  result WINAPI Gate_##name params {                                                              \
    const bool allocation = std::strcmp(#name, "GlobalAlloc") == 0 && FailsNow(kAllocationPoint); \
    if (FailsNow(kCallPoint_##name) || allocation) {                                              \
      SetLastError(error);                                                                        \
      return failure;                                                                             \
    }                                                                                             \
    return gNext_##name args;                                                                     \
  }
FAILABLE_CALLS(GATE_CALL)
#undef GATE_CALL

// A listed function that a plug-in looks up by name is answered with its gate, in front of what
// the lookup found.
FARPROC(WINAPI* gNextGetProcAddress)(HMODULE, LPCSTR);
FARPROC WINAPI GateGetProcAddress(HMODULE module, LPCSTR name) {
  FARPROC found = gNextGetProcAddress(module, name);
  // Names only: an ordinal is a small number in place of the pointer.
  if (found == nullptr || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF) return found;
#define GATE_LOOKUP(dll, result, function, params, args, failure, error)      \
  if (std::strcmp(name, #function) == 0) {                                    \
    if (found != reinterpret_cast<FARPROC>(&Gate_##function))                 \
      gNext_##function = reinterpret_cast<decltype(gNext_##function)>(found); \
    return reinterpret_cast<FARPROC>(&Gate_##function);                       \
  }
  FAILABLE_CALLS(GATE_LOOKUP)
#undef GATE_LOOKUP
  return found;
}

struct Gate {
  const char* dll;
  const char* function;
  void* gate;
  void** next;
};

const Gate kGates[] = {
    {"msvcrt.dll", "malloc", reinterpret_cast<void*>(&GateMalloc),
     reinterpret_cast<void**>(&gMalloc)},
    {"msvcrt.dll", "calloc", reinterpret_cast<void*>(&GateCalloc),
     reinterpret_cast<void**>(&gCalloc)},
    {"msvcrt.dll", "realloc", reinterpret_cast<void*>(&GateRealloc),
     reinterpret_cast<void**>(&gRealloc)},
    {"msvcrt.dll", "_strdup", reinterpret_cast<void*>(&GateStrdup),
     reinterpret_cast<void**>(&gStrdup)},
    {"kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&GateGetProcAddress),
     reinterpret_cast<void**>(&gNextGetProcAddress)},
#define GATE_ENTRY(dll, result, name, params, args, failure, error) \
  {dll, #name, reinterpret_cast<void*>(&Gate_##name), reinterpret_cast<void**>(&gNext_##name)},
    FAILABLE_CALLS(GATE_ENTRY)
#undef GATE_ENTRY
};

}  // namespace

void Install(void* (*existing)(const char* function)) {
  for (const Gate& g : kGates) {
    void* next = existing(g.function);
    if (next == nullptr) {
      HMODULE dll = GetModuleHandleA(g.dll);
      if (dll == nullptr) dll = LoadLibraryA(g.dll);
      next = reinterpret_cast<void*>(GetProcAddress(dll, g.function));
    }
    *g.next = next;
  }
}

void Cover(HMODULE module) {
  for (const Gate& g : kGates) RedirectImport(module, g.dll, g.function, g.gate);
}

void Plan(int point, int first, int count) {
  if (point < 0 || point >= kFailurePointCount) return;
  gPoints[point] = {0, first > 0 ? first : 0, count};
  gFailurePlanned = false;
  for (const Point& p : gPoints) gFailurePlanned = gFailurePlanned || p.first != 0;
}

int Calls(int point) {
  return point >= 0 && point < kFailurePointCount ? gPoints[point].calls : 0;
}

int Given() {
  return gFailuresGiven;
}

void Reset() {
  for (Point& p : gPoints) p = {};
  gFailuresGiven = 0;
  gFailurePlanned = false;
}

}  // namespace testenv::failures

namespace testenv {

void Environment::failAllocations(int first, int count) {
  failures::Plan(kAllocationPoint, first, count);
}

void Environment::failCalls(std::string_view function, int first, int count) {
  failures::Plan(FailurePointOf(function), first, count);
}

int Environment::allocations() const {
  return failures::Calls(kAllocationPoint);
}

int Environment::calls(std::string_view function) const {
  return failures::Calls(FailurePointOf(function));
}

int Environment::failuresGiven() const {
  return failures::Given();
}

}  // namespace testenv
