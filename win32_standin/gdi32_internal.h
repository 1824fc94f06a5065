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

// A raster operation that uses no pattern, brought to one form for every bit: dst = (dst & A) ^ X,
// where A and X are each 0, all ones, the source or the source inverted. Win32 names the
// operation by its result for each pair of source and destination bits; for a fixed source bit
// that result is the destination bit ANDed with one constant and XORed with another.
struct Rop {
  uint32_t andConst = 0, andSource = 0, xorConst = 0, xorSource = 0;  // each 0 or ~0

  uint32_t Apply(uint32_t destination, uint32_t source) const {
    return (destination & (andConst ^ (source & andSource))) ^ (xorConst ^ (source & xorSource));
  }
};

// The operations of one pixel format, chosen once when a bitmap is made, so that copy loops
// never ask what format they are working on. Values are the pixels as stored (palette indices,
// 5-5-5 words, 0xRRGGBB, 0xXXRRGGBB).
struct PixelFormat {
  int bitsPerPixel;
  bool palette;  // pixels are indices into the bitmap's colour table
  bool mono;     // a device-dependent 1-bit bitmap: copies to colour take the DC's colours
  uint32_t (*get)(const uint8_t* row, int x);
  void (*put)(uint8_t* row, int x, uint32_t raw);
  // The n values of a row from pixel x on.
  void (*readRow)(const uint8_t* row, int x, int n, uint32_t* values);
  // n values combined with a row from pixel x on, each pixel becoming rop.Apply(pixel, value).
  void (*combineRow)(uint8_t* row, int x, int n, const uint32_t* values, const Rop& rop);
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
// reduced to (c & ~7) + 4 first, then the nearest entry. Looked up in a table per colour table,
// indexed by the 5-bit channels r << 10 | g << 5 | b.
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
  uint8_t* top = nullptr;  // row 0
  ptrdiff_t pitch = 0;     // from one row to the next one down; negative for bottom-up DIBs
  int stride = 0;          // bytes per row
  bool isDib = false;
  bool bottomUp = false;
  uint8_t* storage = nullptr;  // owned
  int paletteSize = 0;
  Channel channels[3] = {};  // red, green, blue of a 16-bit format
  mutable std::shared_ptr<const std::vector<uint8_t>> quantised;
  Rgb palette[256] = {};

  uint8_t* row(int y) const { return top + pitch * y; }
  ~Bitmap();
};

// Whether the values of two bitmaps mean the same colours (same format, same channel masks,
// same colour table), so that a copy between them moves values as they are.
bool SameValues(const Bitmap& a, const Bitmap& b);

// A memory DC's colours; which bitmap it holds is kept in its slot. Set when the DC is made.
struct DeviceContext {
  COLORREF background;
  COLORREF text;
};

// A bitmap deleted while selected is no longer a handle anyone may use, though it exists until
// it is deselected: a kind of its own, so that one comparison tells a live handle.
enum class SlotKind : uint8_t { Free, Bitmap, DeviceContext, DeletedBitmap };

// A handle is (generation << 20) | (index << 2), index 1 ... kSlotCount - 1: small, never an
// address, and stale once its slot is reused. Index 0 names nothing.
constexpr uint32_t kSlotCount = 1 << 18;
constexpr uintptr_t kHandleBits = 0x0FFFFFFC;

// One table entry: a bitmap, a memory DC, or free. Every call looks its handles up here, so an
// entry is small and holds what SelectObject, DeleteDC and BitBlt ask of it. All zero until its
// first use, like the whole table.
struct Slot {
  // The handle that names the entry with its kind in bits 28 and up; 0 while free. A handle
  // from the caller is live exactly when it equals this with the kind it should have.
  uint32_t key;
  uint8_t generation;  // 0 until first used, then 1 ... 255
  // Bitmaps: the stock 1 x 1 bitmap, and one that a memory DC refuses to select.
  bool stock;
  bool unselectable;
  // DCs: BitBlt tells the observer about copies into this one.
  bool watched;
  // A bitmap: the index of the DC that holds it, or 0 (always 0 for the stock bitmap, which any
  // number of DCs hold). A DC: the index of its bitmap (the stock bitmap when nothing else is).
  // A free entry: the next free one, or 0.
  uint32_t link;
  // A bitmap: its pixels, owned. A DC: the pixels of the bitmap it holds.
  Bitmap* bitmap;
  DeviceContext dc;

  SlotKind kind() const { return static_cast<SlotKind>(key >> 28); }
  void* handle() const {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(key & kHandleBits));
  }
};

// The table itself: zero-initialised, so it costs the pages that are used, and never destroyed,
// so that handles stay valid for every static destructor.
extern Slot gSlots[kSlotCount];

// What belongs to the table besides its entries. Every API call holds the lock while it looks at
// the table or at pixels.
struct Objects {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  uint32_t used = 0;       // the highest index ever given out
  uint32_t firstFree = 0;  // the free entries below it, the last freed first
  uint32_t stockBitmap = 0;
  // The values of the row a copy moves, kept so that a copy allocates nothing once rows as long
  // have been seen; used only under the lock.
  std::vector<uint32_t> values;
};

// Constant-initialised, so that a call finds it without asking whether it exists yet, and never
// destroyed.
union ObjectsHolder {
  Objects objects;
  constexpr ObjectsHolder() : objects() {}
  ~ObjectsHolder() {}
};
extern constinit ObjectsHolder gObjects;

inline Objects& TheObjects() {
  return gObjects.objects;
}

// Taken only once the process has started a second thread: until then no other thread can be
// inside, and a drawing call pays no atomic exchange (several per copy would cost more than the
// copy of a small sprite). A thread is only ever started outside the lock, so a hold that began
// unlocked ends before any other thread exists.
class Lock {
 public:
  Lock() : taken_(__libc_single_threaded == 0) {
    if (!taken_) return;
    while (TheObjects().busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() {
    if (taken_) TheObjects().busy.clear(std::memory_order_release);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  Objects& objects() { return TheObjects(); }

 private:
  bool taken_;
};

// `body` under the lock, for the calls every copy makes: with one thread the body runs as it is,
// with nothing to undo on the way out. The body is a lambda marked INLINE_BODY, so that both
// uses are compiled in place.
#define INLINE_BODY __attribute__((always_inline))
template <class Body>
[[gnu::always_inline]] inline auto Locked(const Body& body) {
  if (__libc_single_threaded != 0) [[likely]]
    return body();
  Lock lock;
  return body();
}

inline uint32_t KeyOf(uintptr_t handle, SlotKind kind) {
  return static_cast<uint32_t>(handle) | (static_cast<uint32_t>(kind) << 28);
}

// The entry a handle names if it is live and of that kind, or null. Entry 0 and entries never
// used have key 0, which no handle matches.
inline Slot* LiveSlot(const void* handle, SlotKind kind) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if ((value & ~kHandleBits) != 0) return nullptr;
  Slot* s = &gSlots[(value >> 2) & (kSlotCount - 1)];
  return s->key == KeyOf(value, kind) ? s : nullptr;
}

inline uint32_t IndexOf(const Slot& s) {
  return static_cast<uint32_t>(&s - gSlots);
}

inline Bitmap* BitmapOf(const void* handle) {
  const Slot* s = LiveSlot(handle, SlotKind::Bitmap);
  return s == nullptr ? nullptr : s->bitmap;
}

inline DeviceContext* DeviceContextOf(const void* handle) {
  Slot* s = LiveSlot(handle, SlotKind::DeviceContext);
  return s == nullptr ? nullptr : &s->dc;
}

// The value a DC colour (text, background, or a SetPixel colour) stores in a bitmap.
uint32_t StoredValueOf(const Bitmap& bitmap, COLORREF color);

// Tells the BitBlt observer (standin_gdi32_control.h), if there is one, about a copy into a
// watched DC.
void NotifyBitBlt(HDC destination, int x, int y, int width, int height);

}  // namespace standin::gdi
