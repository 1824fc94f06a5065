// KERNEL32: the thread's last error, fixed global memory blocks and debug output.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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

// The live blocks and the sizes GlobalSize reports, in one open-addressed table: a program that
// allocates a block per record pays no allocation of its own for the bookkeeping.
class BlockTable {
 public:
  void Insert(void* block, SIZE_T size) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(block);
    while (slots_[i].block != nullptr && slots_[i].block != block) i = (i + 1) & mask_;
    if (slots_[i].block == nullptr) ++used_;
    slots_[i] = {block, size};
  }

  // The size of a live block, or false.
  bool Find(void* block, SIZE_T* size) const {
    const size_t i = Locate(block);
    if (i == kNone) return false;
    *size = slots_[i].size;
    return true;
  }

  bool Erase(void* block) {
    size_t i = Locate(block);
    if (i == kNone) return false;
    // Backward-shift deletion: pull later members of the run into the hole, so probes never
    // meet a gap inside a run.
    for (size_t j = (i + 1) & mask_; slots_[j].block != nullptr; j = (j + 1) & mask_) {
      const size_t home = Home(slots_[j].block);
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {};
    --used_;
    return true;
  }

 private:
  static constexpr size_t kNone = ~size_t{0};
  struct Slot {
    void* block = nullptr;
    SIZE_T size = 0;
  };

  size_t Home(const void* block) const {
    auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<size_t>(h) & mask_;
  }
  size_t Locate(const void* block) const {
    if (slots_.empty() || block == nullptr) return kNone;
    for (size_t i = Home(block);; i = (i + 1) & mask_) {
      if (slots_[i].block == block) return i;
      if (slots_[i].block == nullptr) return kNone;
    }
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const size_t capacity = old.empty() ? 256 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.block != nullptr) Insert(slot.block, slot.size);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

struct GlobalMemory {
  std::mutex lock;
  BlockTable blocks;  // live block -> size GlobalSize reports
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
  memory.blocks.Insert(block, size);
  return block;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
  if (handle == nullptr) return nullptr;
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  if (!memory.blocks.Erase(handle)) {  // not a block of ours: refused, as Win32 does
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  ++memory.frees;
  std::free(handle);
  return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL handle) {
  if (handle == nullptr) return 0;
  GlobalMemory& memory = Global();
  std::lock_guard<std::mutex> guard(memory.lock);
  SIZE_T size = 0;
  if (!memory.blocks.Find(handle, &size)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return size;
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
      {"GetTickCount", ExportOf(&GetTickCount)},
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
