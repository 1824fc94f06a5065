// A plug-in that puts the host-binding helpers within a test's reach: it registers a class with
// class methods through RegisterClassCompat and a global method for each helper. Every host
// loads a private copy, so each test meets the helpers' caches fresh.
#include <cstring>
#include <memory>
#include <vector>

#include "host_services.h"
#include "registration.h"
#include "value_helpers.h"
#include "win32_api.h"

namespace {

using namespace hostbinding;

const unsigned char* BytesOf(REALstring s) {
  return reinterpret_cast<const unsigned char*>(s->buffer) + 1;
}

// A host string's text as a zero-terminated C text, or null for nil.
const char* TextOf(REALstring s) {
  return s ? reinterpret_cast<const char*>(BytesOf(s)) : nullptr;
}

// --- ProbeThing: a class with two methods and two class methods --------------------------------

int32_t ThingAnswer(REALobject) {
  return 42;
}
int32_t ThingSum(REALobject, int32_t a, int32_t b) {
  return a + b;
}
int32_t ThingTwice(int32_t value) {
  return 2 * value;
}
int32_t ThingNegate(int32_t value) {
  return -value;
}
void ThingSetter() {}

MethodRecord gThingMethods[] = {
    {Fn(&ThingAnswer), 0, Text("Answer() as Integer"), 0},
    {Fn(&ThingSum), 0, Text("Sum(a as Integer, b as Integer) as Integer"), 0},
};

MethodRecord gThingClassMethods[] = {
    {Fn(&ThingTwice), Fn(&ThingSetter), Text("Twice(value as Integer) as Integer"), 0},
    {Fn(&ThingNegate), 0, Text("Negate(value as Integer) as Integer"), 0},
};

// Words: version, name, superclass, instance size and offset, constructor, destructor,
// properties and count, methods and count, 11-19, flags, 21-22, class methods and count.
// clang-format off
ClassRecord gThing = {hostabi::kRecordVersion, Text("ProbeThing"), 0, 0, 0, 0, 0, 0, 0,
                      reinterpret_cast<Word>(gThingMethods), 2, {}, 0, {},
                      reinterpret_cast<Word>(gThingClassMethods), 2};
// clang-format on

// ProbePlain: a class without class methods, which every host takes as it is.
int32_t PlainAnswer(REALobject) {
  return 7;
}

MethodRecord gPlainMethods[] = {
    {Fn(&PlainAnswer), 0, Text("Answer() as Integer"), 0},
};

// clang-format off
ClassRecord gPlain = {hostabi::kRecordVersion, Text("ProbePlain"), 0, 0, 0, 0, 0, 0, 0,
                      reinterpret_cast<Word>(gPlainMethods), 1, {}, 0, {}, 0, 0};
// clang-format on

// --- Helpers exposed as global methods -------------------------------------------------------

// The helper is handed a block of exactly `count` bytes, so that reading past them shows under
// the sanitizers; counts outside the string go through as they are.
REALstring ProbeStringFromBytes(REALstring data, int32_t count, int32_t encoding) {
  if (data == nullptr) return StringFromBytes(nullptr, count, static_cast<uint32_t>(encoding));
  if (count < 0 || static_cast<Word>(count) > data->byteCount)
    return StringFromBytes(BytesOf(data), count, static_cast<uint32_t>(encoding));
  std::unique_ptr<unsigned char[]> exact(new unsigned char[count > 0 ? count : 1]);
  std::memcpy(exact.get(), BytesOf(data), count);
  return StringFromBytes(exact.get(), count, static_cast<uint32_t>(encoding));
}

// `data` holds UTF-16LE units; they reach the helper aligned and zero-terminated.
REALstring ProbeStringFromUTF16(REALstring data) {
  if (data == nullptr) return StringFromUTF16(nullptr);
  std::vector<uint16_t> text(data->byteCount / 2 + 1, 0);
  std::memcpy(text.data(), BytesOf(data), data->byteCount / 2 * 2);
  return StringFromUTF16(text.data());
}

double ProbeHostVersion() {
  return CachedHostVersion();
}
int32_t ProbeInRuntime() {
  return host::REALinRuntime() ? 1 : 0;
}
int32_t ProbeFontEncoding() {
  return static_cast<int32_t>(host::REALGetFontEncoding("System"));
}

REALobject ProbeGetFolderItem(REALstring path) {
  return CallGetFolderItem(path);
}
REALobject ProbeGetTrueFolderItem(REALstring path) {
  return CallGetTrueFolderItem(path);
}
REALstring ProbePathInSystemEncoding(REALobject item) {
  return PathInSystemEncoding(item);
}
REALstring ProbePathInUTF16(REALobject item) {
  return PathInUTF16(item);
}

int32_t ProbeFindFunction(REALstring library, REALstring function) {
  return LoadLibraryFunction(TextOf(library), TextOf(function)) != nullptr ? 1 : 0;
}

// Calls what LoadLibraryFunction found as GlobalAlloc. The block's GlobalSize, -1 when nothing
// was found, -2 when the block was not zero-filled.
int32_t ProbeAllocateThrough(REALstring library, REALstring function, int32_t size) {
  using GlobalAllocFunction = HGLOBAL(WINAPI*)(UINT, SIZE_T);
  void* found = LoadLibraryFunction(TextOf(library), TextOf(function));
  if (found == nullptr) return -1;
  auto allocate = reinterpret_cast<GlobalAllocFunction>(found);
  auto* block = static_cast<unsigned char*>(allocate(GMEM_ZEROINIT, static_cast<SIZE_T>(size)));
  if (block == nullptr) return 0;
  int32_t result = static_cast<int32_t>(GlobalSize(block));
  for (int32_t i = 0; i < size; ++i) {
    if (block[i] != 0) result = -2;
  }
  GlobalFree(block);
  return result;
}

// The plug-in's own imports, for the test environment: GlobalSize of a new block, or minus the
// last error when GlobalAlloc gave none.
int32_t ProbeGlobalAlloc(int32_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(size));
  if (block == nullptr) return -static_cast<int32_t>(GetLastError());
  const auto result = static_cast<int32_t>(GlobalSize(block));
  GlobalFree(block);
  return result;
}

// Writes `text` (nil: a null text) and yields the last error the call left.
int32_t ProbeOutputDebugString(REALstring text) {
  SetLastError(0);
  OutputDebugStringA(TextOf(text));
  return static_cast<int32_t>(GetLastError());
}

MethodRecord gProbeMethods[] = {
    {Fn(&ProbeStringFromBytes), 0,
     Text("ProbeStringFromBytes(data as String, count as Integer, encoding as Integer) as String"),
     0},
    {Fn(&ProbeStringFromUTF16), 0, Text("ProbeStringFromUTF16(data as String) as String"), 0},
    {Fn(&ProbeHostVersion), 0, Text("ProbeHostVersion() as Double"), 0},
    {Fn(&ProbeInRuntime), 0, Text("ProbeInRuntime() as Boolean"), 0},
    {Fn(&ProbeFontEncoding), 0, Text("ProbeFontEncoding() as Integer"), 0},
    {Fn(&ProbeGetFolderItem), 0, Text("ProbeGetFolderItem(path as String) as FolderItem"), 0},
    {Fn(&ProbeGetTrueFolderItem), 0, Text("ProbeGetTrueFolderItem(path as String) as FolderItem"),
     0},
    {Fn(&ProbePathInSystemEncoding), 0,
     Text("ProbePathInSystemEncoding(item as FolderItem) as String"), 0},
    {Fn(&ProbePathInUTF16), 0, Text("ProbePathInUTF16(item as FolderItem) as String"), 0},
    {Fn(&ProbeFindFunction), 0,
     Text("ProbeFindFunction(library as String, functionName as String) as Boolean"), 0},
    {Fn(&ProbeAllocateThrough), 0,
     Text("ProbeAllocateThrough(library as String, functionName as String, size as Integer) as "
          "Integer"),
     0},
    {Fn(&ProbeGlobalAlloc), 0, Text("ProbeGlobalAlloc(size as Integer) as Integer"), 0},
    {Fn(&ProbeOutputDebugString), 0, Text("ProbeOutputDebugString(text as String) as Integer"), 0},
};

}  // namespace

void PluginRegister() {
  RegisterClassCompat(&gThing);
  RegisterClassCompat(&gPlain);
  for (MethodRecord& method : gProbeMethods) RegisterMethodRecord(&method);
}
