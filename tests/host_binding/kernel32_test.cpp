// The KERNEL32 functions the plug-ins use, as Win32 does them: natively this checks the stand-in,
// under Wine the real thing, so the two are held to the same results.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "test_environment.h"
#include "win32_api.h"

namespace {

// True for a length of zero, where no byte is looked at.
bool AllZero(const void* block, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Four blocks of the same size are filled with 0xAB and freed first, so that the allocator is
// likely to hand out used memory again. On fresh pages, which are often zero anyway, a missing
// zero fill could go unnoticed.
TEST(GlobalAlloc, ZeroInitBlocksAreZeroFilledEvenOnADirtyHeap) {
  for (SIZE_T bytes :
       {SIZE_T{0}, SIZE_T{1}, SIZE_T{16}, SIZE_T{4096}, SIZE_T{100000}, SIZE_T{10000000}}) {
    SCOPED_TRACE(bytes);
    std::vector<HGLOBAL> dirty;
    for (int i = 0; i < 4; ++i) {
      // A fixed block's handle is its address, which is what lets memset write through it. Size 0
      // is raised to 1 so that there is a byte to dirty.
      HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes ? bytes : 1);
      ASSERT_NE(block, nullptr);
      std::memset(block, 0xAB, bytes ? bytes : 1);
      dirty.push_back(block);
    }
    for (HGLOBAL block : dirty) EXPECT_EQ(GlobalFree(block), nullptr);

    // GMEM_FIXED is zero, so GMEM_ZEROINIT alone also asks for a fixed block and the handle can be
    // read as a pointer below.
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), bytes ? bytes : 1);  // a zero-byte block has one byte
    EXPECT_TRUE(AllZero(block, bytes));
    EXPECT_EQ(GlobalFree(block), nullptr);
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalAlloc, HugeSizesFailWithNotEnoughMemory) {
  for (SIZE_T bytes : {SIZE_T{0xF0000000u}, SIZE_T{0xFFFFFFFFu}}) {
    SCOPED_TRACE(bytes);
    // A marker value, so that the error read afterwards must have been set by the failing call and
    // not left from before.
    SetLastError(0xDEAD);
    EXPECT_EQ(GlobalAlloc(GMEM_ZEROINIT, bytes), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
  }
}

TEST(OutputDebugStringA, AcceptsAnyTextAndLeavesError2) {
  testenv::Environment environment;
  // The cast is needed because the elements of the list must agree on one type, and a bare nullptr
  // has its own.
  for (const char* text : {"drawing device: no DC", "", static_cast<const char*>(nullptr)}) {
    SetLastError(0);
    OutputDebugStringA(text);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  }
  // The null text is recorded as an empty string, not skipped, so three calls give three entries.
  EXPECT_EQ(environment.debugOutput(), (std::vector<std::string>{"drawing device: no DC", "", ""}));
}

TEST(LoadLibraryA, Kernel32ByEitherNameInAnyCase) {
  HMODULE kernel32 = LoadLibraryA("KERNEL32");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(LoadLibraryA("kernel32.dll"), kernel32);
  EXPECT_EQ(LoadLibraryA("Kernel32.DLL"), kernel32);

  using GlobalAllocFunction = HGLOBAL(WINAPI*)(UINT, SIZE_T);
  // The type must repeat GlobalAlloc's signature with WINAPI, since a wrong calling convention
  // would upset the stack on 32-bit Windows.
  auto allocate = reinterpret_cast<GlobalAllocFunction>(GetProcAddress(kernel32, "GlobalAlloc"));
  ASSERT_NE(allocate, nullptr);
  HGLOBAL block = allocate(GMEM_ZEROINIT, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), SIZE_T{32});
  EXPECT_EQ(GlobalFree(block), nullptr);

  // Each successful LoadLibraryA adds a reference, so the three loads above are paired with three
  // releases.
  EXPECT_TRUE(FreeLibrary(kernel32));
  EXPECT_TRUE(FreeLibrary(kernel32));
  EXPECT_TRUE(FreeLibrary(kernel32));
}

TEST(LoadLibraryA, MissingLibrariesAndFunctionsGiveTheirErrors) {
  struct Case {
    const char* library;
    const char* function;  // null: only the library is looked for
    DWORD error;
  };
  // A name without an extension gets .dll appended, which is how "KERNEL32" is found. A trailing
  // dot prevents that, so "kernel32." fails. Library names ignore case, function names do not.
  const Case cases[] = {
      {"no_such_library_xyz.dll", nullptr, ERROR_MOD_NOT_FOUND},
      {"no_such_library_xyz", nullptr, ERROR_MOD_NOT_FOUND},
      {"", nullptr, ERROR_MOD_NOT_FOUND},
      {"kernel32.exe", nullptr, ERROR_MOD_NOT_FOUND},
      {"kernel32.", nullptr, ERROR_MOD_NOT_FOUND},
      {"KERNEL32", "NoSuchFunction", ERROR_PROC_NOT_FOUND},
      {"KERNEL32", "globalalloc", ERROR_PROC_NOT_FOUND},
      {"KERNEL32", "", ERROR_PROC_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + (c.function ? c.function : "-"));
    SetLastError(0xDEAD);
    HMODULE module = LoadLibraryA(c.library);
    if (c.function == nullptr) {
      EXPECT_EQ(module, nullptr);
    } else {
      ASSERT_NE(module, nullptr);
      // Set again because the successful load may have changed the last error; what is read below
      // then comes from GetProcAddress.
      SetLastError(0xDEAD);
      EXPECT_EQ(GetProcAddress(module, c.function), nullptr);
    }
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(LastError, BelongsToItsThread) {
  // Both threads set and read their value while the other holds its own; spinning on atomics
  // keeps any system call (which may set the last error) out of the window.
  std::atomic<int> step{0};
  DWORD seenByOther = 0;
  // step orders the two threads: the other sets 111 (1), this one sets 222 (2), the other reads
  // (3), then this one reads. With one value shared by both threads, the other would read 222.
  std::thread other([&] {
    SetLastError(111);
    step = 1;
    while (step != 2) {
    }
    seenByOther = GetLastError();
    step = 3;
  });
  while (step != 1) {
  }
  SetLastError(222);
  step = 2;
  while (step != 3) {
  }
  // Read before join, which may make system calls that change this thread's last error.
  const DWORD seenHere = GetLastError();
  other.join();
  EXPECT_EQ(seenByOther, DWORD{111});
  EXPECT_EQ(seenHere, DWORD{222});
}

}  // namespace
