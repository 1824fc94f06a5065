// GDI32's inner state, shared by its source files: the object table, bitmaps with the pixel
// format each chose when it was made, and memory device contexts.
#pragma once

#include <sys/single_threaded.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "win32_standin.h"

namespace standin::gdi {

// Colours inside the stand-in are 0x00RRGGBB; COLORREF (0x00BBGGRR) only at the API.
using Rgb = uint32_t;

inline Rgb RgbOf(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorRefOf(Rgb c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline bool IsDibIndex(COLORREF c) {
  return (c >> 16) == 0x10FF;
}

struct Bitmap;

// The operations of one pixel format, chosen once when a bitmap is made, so that copy loops
// never ask what format they are working on.
struct PixelFormat {
  int bitsPerPixel;
  bool palette;  // pixels are indices into the bitmap's colour table
  bool mono;     // a device-dependent 1-bit bitmap: copies to colour take the DC's colours
  uint32_t rawMask;
  uint32_t (*get)(const uint8_t* row, int x);
  void (*put)(uint8_t* row, int x, uint32_t raw);
  // The colour a stored value shows (GetPixel).
  Rgb (*toRgb)(const Bitmap& bitmap, uint32_t raw);
  // The value SetPixel, brushes and DC colours store for a colour: the plain nearest entry at
  // palette depths, truncation at 16 bits.
  uint32_t (*fromRgb)(const Bitmap& bitmap, Rgb color);
};

extern const PixelFormat kMonoFormat;
extern const PixelFormat kPalette1Format;
extern const PixelFormat kPalette4Format;
extern const PixelFormat kPalette8Format;
extern const PixelFormat kMasks16Format;
extern const PixelFormat kRgb24Format;
extern const PixelFormat kRgb32Format;

// Nearest colour-table entry by squared RGB distance, the lowest index winning ties.
uint32_t NearestEntry(const Bitmap& bitmap, Rgb color);
// What BitBlt stores at 4 and 8 bits for a colour from a 16, 24 or 32-bit source: each channel
// reduced to (c & ~7) + 4 first, then the nearest entry. Looked up in a table per colour table.
const uint8_t* QuantisedLookup(const Bitmap& bitmap);

struct Channel {
  uint32_t mask;
  int shift;
  int bits;
};

struct Bitmap {
  const PixelFormat* format = nullptr;
  int width = 0;
  int height = 0;
  bool isDib = false;
  bool selectable = true;
  bool stock = false;
  uint8_t* storage = nullptr;  // owned
  uint8_t* top = nullptr;      // row 0
  ptrdiff_t pitch = 0;         // from one row to the next one down; negative for bottom-up DIBs
  int stride = 0;              // bytes per row
  bool bottomUp = false;
  int paletteSize = 0;
  Rgb palette[256] = {};
  Channel channels[3] = {};  // red, green, blue of a 16-bit format
  mutable std::shared_ptr<const std::vector<uint8_t>> quantised;
  // Equal for two bitmaps exactly when their values mean the same colours (same format, same
  // channel masks, same colour table), so that a copy between them moves values as they are.
  uint32_t layout = 0;
  int selectedIn = -1;  // slot of the DC that holds it

  uint8_t* row(int y) const { return top + pitch * y; }
  ~Bitmap();
};

struct DeviceContext {
  int bitmap = -1;  // slot of the selected bitmap
  COLORREF background = 0x00FFFFFF;
  COLORREF text = 0x00000000;
};

enum class SlotKind : uint8_t { Free, Bitmap, DeviceContext };

struct Slot {
  SlotKind kind = SlotKind::Free;
  uint8_t generation = 1;
  // A bitmap deleted while selected; kept here, beside the kind, since every handle look-up asks.
  bool deletePending = false;
  std::unique_ptr<Bitmap> bitmap;
  DeviceContext dc;
};

// The layout number of a bitmap whose format, channels and colour table are filled in.
uint32_t LayoutOf(const Bitmap& bitmap);

// The object table. Every API call holds the lock while it looks at the table or at pixels.
struct Objects {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  std::vector<Slot> slots;
  std::vector<int> freeSlots;
  int stockBitmap = -1;
  // Rows that copies convert into, kept so that a copy allocates nothing once the rows it needs
  // have been seen; used only under the lock.
  std::vector<uint8_t> scratch;
  std::vector<uint32_t> values;
};

inline Objects& TheObjects() {
  static Objects* objects = new Objects;  // outlives every static destructor
  return *objects;
}

// Taken only once the process has started a second thread: until then no other thread can be
// inside, and a drawing call pays no atomic exchange (several per copy would cost more than the
// copy of a small sprite). A thread is only ever started outside the lock, so a hold that began
// unlocked ends before any other thread exists.
class Lock {
 public:
  Lock() : objects_(TheObjects()), taken_(__libc_single_threaded == 0) {
    if (!taken_) return;
    while (objects_.busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() {
    if (taken_) objects_.busy.clear(std::memory_order_release);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  Objects& objects() { return objects_; }

 private:
  Objects& objects_;
  bool taken_;
};

// A handle is (generation << 20) | ((slot + 1) << 2): small, never an address, and stale once
// its slot is reused.
constexpr int kMaxSlots = 1 << 18;

// Slot of a live handle of that kind, or -1. A bitmap deleted while selected is no longer a
// handle anyone may use, though it exists until it is deselected.
inline int SlotOf(Objects& objects, const void* handle, SlotKind kind, bool evenIfDeleted = false) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if ((value & 3) != 0 || value > 0x0FFFFFFF) return -1;
  const int slot = static_cast<int>((value >> 2) & (kMaxSlots - 1)) - 1;
  const auto generation = static_cast<uint8_t>(value >> 20);
  if (slot < 0 || static_cast<size_t>(slot) >= objects.slots.size()) return -1;
  const Slot& s = objects.slots[slot];
  if (s.kind != kind || s.generation != generation) return -1;
  if (s.deletePending && !evenIfDeleted) return -1;
  return slot;
}

inline void* HandleOf(const Objects& objects, int slot) {
  const uintptr_t value = (static_cast<uintptr_t>(objects.slots[slot].generation) << 20) |
                          (static_cast<uintptr_t>(slot + 1) << 2);
  return reinterpret_cast<void*>(value);
}

inline Bitmap* BitmapOf(Objects& objects, const void* handle) {
  const int slot = SlotOf(objects, handle, SlotKind::Bitmap);
  return slot < 0 ? nullptr : objects.slots[slot].bitmap.get();
}

inline DeviceContext* DeviceContextOf(Objects& objects, const void* handle) {
  const int slot = SlotOf(objects, handle, SlotKind::DeviceContext);
  return slot < 0 ? nullptr : &objects.slots[slot].dc;
}

// The bitmap selected into a DC (the stock bitmap when nothing else is).
inline Bitmap* SelectedBitmap(Objects& objects, const DeviceContext& dc) {
  return objects.slots[dc.bitmap].bitmap.get();
}

// The value a DC colour (text, background, or a SetPixel colour) stores in a bitmap.
uint32_t StoredValueOf(const Bitmap& bitmap, COLORREF color);

// BitBlt observers (standin_gdi32_control.h).
void NotifyBitBlt(HDC destination, int x, int y, int width, int height);

}  // namespace standin::gdi
