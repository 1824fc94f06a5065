// The find-file side of the test environment on Windows: replacements for the find functions
// that count searches and, on request, fail the wide ones or pad the names they deliver.
#include <cstring>
#include <mutex>

#include "find_redirects_win32.h"
#include "test_environment.h"

namespace testenv::find {

// Counts searches and frees by standing in front of the system's functions, which are reached
// through these pointers; a pointer must be filled before its replacement runs, as it is called
// unchecked. FindFirstFileW has no pointer here: its replacement is handed out by
// StandInGetProcAddress when the name is looked up. Counts and switches share one State, whose
// lock is released while a find, close or free call is in the system. Environment's methods at the
// end set the switches and read the counts under the same lock.
FARPROC(WINAPI* gGetProcAddress)(HMODULE, LPCSTR);
BOOL(WINAPI* gFindNextFileW)(HANDLE, LPWIN32_FIND_DATAW);
HANDLE(WINAPI* gFindFirstFileA)(LPCSTR, LPWIN32_FIND_DATAA);
BOOL(WINAPI* gFindNextFileA)(HANDLE, LPWIN32_FIND_DATAA);
BOOL(WINAPI* gFindClose)(HANDLE);
HGLOBAL(WINAPI* gGlobalFree)(HGLOBAL);

namespace {

struct State {
  std::mutex lock;
  int wideAllowed = -1;  // further FindFirstFileW calls that may succeed; -1: all
  bool exportWithheld = false;
  bool overfill = false;
  int wideCalls = 0;
  int narrowCalls = 0;
  int openSearches = 0;
  int frees = 0;
};

// Allocated once and never deleted, so a replacement called during static destruction still finds
// a usable lock.
State& TheState() {
  static State* state = new State;
  return *state;
}

// Filled by the first successful lookup in StandInGetProcAddress, before the address of
// StandInFindFirstFileW is given out.
HANDLE(WINAPI* gFindFirstFileW)(LPCWSTR, LPWIN32_FIND_DATAW);

template <class Unit>
bool IsDotName(const Unit* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The name followed by 'x' up to the end of cFileName, with no terminator.
template <class Record>
void Overfill(Record* record) {
  // Dot entries stay as they are, so a caller that skips "." and ".." still recognises them. The
  // caller holds the lock.
  if (!TheState().overfill || IsDotName(record->cFileName)) return;
  size_t n = 0;
  while (n < MAX_PATH && record->cFileName[n] != 0) ++n;
  // MAX_PATH is 260, so a five-letter name gets 'x' at indexes 5 to 259, the terminator's place
  // included.
  for (; n < MAX_PATH; ++n) record->cFileName[n] = 'x';
}

// The caller already holds the lock, which is not recursive, so it must not be taken here.
void Opened(HANDLE search) {
  if (search != nullptr && search != INVALID_HANDLE_VALUE) ++TheState().openSearches;
}

HANDLE WINAPI StandInFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW record) {
  State& state = TheState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.wideCalls;
    // After failWideFind(2) the count goes 2, 1, 0: two calls reach the system, and the third and
    // later ones fail here. At -1 neither test applies. Refused calls have already been counted in
    // wideCalls.
    if (state.wideAllowed == 0) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return INVALID_HANDLE_VALUE;
    }
    if (state.wideAllowed > 0) --state.wideAllowed;
  }
  HANDLE search = gFindFirstFileW(pattern, record);
  // Saved at once and put back before returning, because the locking and bookkeeping in between
  // could change the last error the caller reads.
  const DWORD error = GetLastError();
  if (search != INVALID_HANDLE_VALUE) {
    std::lock_guard<std::mutex> guard(state.lock);
    Opened(search);
    Overfill(record);
  }
  SetLastError(error);
  return search;
}

}  // namespace

FARPROC WINAPI StandInGetProcAddress(HMODULE module, LPCSTR name) {
  // An ordinal is a small number in place of the pointer, so it must be ruled out before strcmp
  // reads through it.
  const bool byName = reinterpret_cast<ULONG_PTR>(name) >= 0x10000;
  if (!byName || std::strcmp(name, "FindFirstFileW") != 0 ||
      module != GetModuleHandleA("kernel32.dll"))
    return gGetProcAddress(module, name);
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.exportWithheld) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (gFindFirstFileW == nullptr) {
    gFindFirstFileW = reinterpret_cast<HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW)>(
        gGetProcAddress(module, name));
    if (gFindFirstFileW == nullptr) return nullptr;
  }
  return reinterpret_cast<FARPROC>(&StandInFindFirstFileW);
}

BOOL WINAPI StandInFindNextFileW(HANDLE search, LPWIN32_FIND_DATAW record) {
  const BOOL found = gFindNextFileW(search, record);
  // A failed call delivers no name, so the record is padded only on success.
  if (found) {
    std::lock_guard<std::mutex> guard(TheState().lock);
    Overfill(record);
  }
  return found;
}

HANDLE WINAPI StandInFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA record) {
  State& state = TheState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.narrowCalls;
  }
  HANDLE search = gFindFirstFileA(pattern, record);
  const DWORD error = GetLastError();
  if (search != INVALID_HANDLE_VALUE) {
    std::lock_guard<std::mutex> guard(state.lock);
    Opened(search);
    Overfill(record);
  }
  SetLastError(error);
  return search;
}

BOOL WINAPI StandInFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA record) {
  const BOOL found = gFindNextFileA(search, record);
  if (found) {
    std::lock_guard<std::mutex> guard(TheState().lock);
    Overfill(record);
  }
  return found;
}

BOOL WINAPI StandInFindClose(HANDLE search) {
  const BOOL closed = gFindClose(search);
  // Only a close that the system confirms lowers the count, so a failed close leaves the search
  // counted as open.
  if (closed) {
    std::lock_guard<std::mutex> guard(TheState().lock);
    --TheState().openSearches;
  }
  return closed;
}

HGLOBAL WINAPI StandInGlobalFree(HGLOBAL block) {
  HGLOBAL result = gGlobalFree(block);
  // GlobalFree returns null on success, and also when given null, so the block is checked too:
  // only a real block that was freed counts.
  if (block != nullptr && result == nullptr) {
    const DWORD error = GetLastError();
    std::lock_guard<std::mutex> guard(TheState().lock);
    ++TheState().frees;
    SetLastError(error);
  }
  return result;
}

// Leaves the function pointers alone, gFindFirstFileW included, since replacements already handed
// out still call through them.
void Reset() {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.wideAllowed = -1;
  state.exportWithheld = false;
  state.overfill = false;
  state.wideCalls = 0;
  state.narrowCalls = 0;
  state.openSearches = 0;
  state.frees = 0;
}

}  // namespace testenv::find

namespace testenv {

void Environment::failWideFind(int skip) {
  find::State& state = find::TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Counts from now on: 0 fails the very next wide search, and a negative value lets all of them
  // through again.
  state.wideAllowed = skip < 0 ? -1 : skip;
}

void Environment::withholdWideFindExport() {
  find::State& state = find::TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.exportWithheld = true;
}

void Environment::overfillFoundNames() {
  find::State& state = find::TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.overfill = true;
}

int Environment::wideFindFirstCalls() const {
  find::State& state = find::TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.wideCalls;
}

int Environment::narrowFindFirstCalls() const {
  find::State& state = find::TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.narrowCalls;
}

int Environment::openSearches() const {
  find::State& state = find::TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.openSearches;
}

int Environment::globalFreeCalls() const {
  find::State& state = find::TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.frees;
}

}  // namespace testenv
