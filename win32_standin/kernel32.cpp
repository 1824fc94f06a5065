// KERNEL32: the thread's last error, fixed global memory blocks and debug output.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>

#include "module_table.h"
#include "standin_control.h"

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

// A 32-bit process rarely finds more contiguous address space than this (Wine gives about
// 600 MiB), so larger blocks fail with ERROR_NOT_ENOUGH_MEMORY on both builds.
constexpr SIZE_T kLargestBlock = SIZE_T{512} << 20;

// Bytes of a block allocated without GMEM_ZEROINIT, so that code relying on zero-filled memory
// it did not ask for shows at once.
constexpr unsigned char kUninitialisedByte = 0xAB;

struct GlobalMemory {
  std::mutex lock;
  std::unordered_map<void*, SIZE_T> blocks;  // live block -> size GlobalSize reports
  int calls = 0;
  int frees = 0;  // successful GlobalFree calls
  int failFrom = 0;
  int failCount = 0;
  std::set<SIZE_T> failingSizes;
};

GlobalMemory& Global() {
  static GlobalMemory* memory = new GlobalMemory;  // outlives every static destructor
  return *memory;
}

struct DebugLog {
  std::mutex lock;
  std::deque<std::string> texts;
};

DebugLog& Debug() {
  static DebugLog* log = new DebugLog;
  return *log;
}

}  // namespace

DWORD WINAPI GetLastError(void) {
  return tLastError;
}

void WINAPI SetLastError(DWORD errorCode) {
  tLastError = errorCode;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  const int call = memory.calls++;
  if ((flags & 0x0002) != 0) {  // GMEM_MOVEABLE: not part of the subset
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool planned = (call >= memory.failFrom && call - memory.failFrom < memory.failCount) ||
                       memory.failingSizes.count(bytes) != 0;
  if (planned || bytes > kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const SIZE_T size = std::max<SIZE_T>(bytes, 1);  // a zero-byte block still has one byte
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(size, 1) : std::malloc(size);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) == 0) std::memset(block, kUninitialisedByte, size);
  memory.blocks.emplace(block, size);
  return block;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
  if (handle == nullptr) return nullptr;
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  auto found = memory.blocks.find(handle);
  if (found == memory.blocks.end()) {  // not a block of ours: refused, as Win32 does
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  memory.blocks.erase(found);
  ++memory.frees;
  std::free(handle);
  return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL handle) {
  if (handle == nullptr) return 0;
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  auto found = memory.blocks.find(handle);
  if (found == memory.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return found->second;
}

void WINAPI OutputDebugStringA(LPCSTR outputString) {
  DebugLog& log = Debug();
  {
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.texts.size() == standin::kDebugOutputKept) log.texts.pop_front();
    log.texts.emplace_back(outputString ? outputString : "");
  }
  // Measured on Win32: the call leaves ERROR_FILE_NOT_FOUND behind.
  SetLastError(ERROR_FILE_NOT_FOUND);
}

namespace standin {

const ModuleExports& Kernel32Exports() {
  static const Export exports[] = {
      {"FindClose", ExportOf(&FindClose)},
      {"FindFirstFileA", ExportOf(&FindFirstFileA)},
      {"FindFirstFileW", ExportOf(&FindFirstFileW)},
      {"FindNextFileA", ExportOf(&FindNextFileA)},
      {"FindNextFileW", ExportOf(&FindNextFileW)},
      {"FreeLibrary", ExportOf(&FreeLibrary)},
      {"GetCurrentProcessId", ExportOf(&GetCurrentProcessId)},
      {"GetFileAttributesW", ExportOf(&GetFileAttributesW)},
      {"GetLastError", ExportOf(&GetLastError)},
      {"GetProcAddress", ExportOf(&GetProcAddress)},
      {"GlobalAlloc", ExportOf(&GlobalAlloc)},
      {"GlobalFree", ExportOf(&GlobalFree)},
      {"GlobalSize", ExportOf(&GlobalSize)},
      {"LoadLibraryA", ExportOf(&LoadLibraryA)},
      {"OutputDebugStringA", ExportOf(&OutputDebugStringA)},
      {"SetFileAttributesW", ExportOf(&SetFileAttributesW)},
      {"SetLastError", ExportOf(&SetLastError)},
  };
  static const ModuleExports module = {"kernel32", exports, std::size(exports)};
  return module;
}

std::vector<std::string> DebugOutput() {
  DebugLog& log = Debug();
  std::lock_guard<std::mutex> guard(log.lock);
  return {log.texts.begin(), log.texts.end()};
}

void ClearDebugOutput() {
  DebugLog& log = Debug();
  std::lock_guard<std::mutex> guard(log.lock);
  log.texts.clear();
}

void FailGlobalAllocCalls(int skip, int count) {
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  memory.failFrom = memory.calls + std::max(skip, 0);
  memory.failCount = std::max(count, 0);
}

void FailGlobalAllocOfSize(size_t bytes) {
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  memory.failingSizes.insert(bytes);
}

int GlobalAllocCalls() {
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  return memory.calls;
}

int GlobalFreeCalls() {
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  return memory.frees;
}

void ResetGlobalAlloc() {
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  memory.calls = 0;
  memory.frees = 0;
  memory.failFrom = 0;
  memory.failCount = 0;
  memory.failingSizes.clear();
}

}  // namespace standin
