// GDI32 objects: the handle table, DIB sections, device-dependent bitmaps and memory DCs, and
// what can be asked of them. Measured behaviour is in the comments where it is not obvious.
#include <cstdlib>
#include <cstring>
#include <new>

#include "gdi32_internal.h"
#include "module_table.h"
#include "standin_gdi32_control.h"

namespace standin::gdi {
namespace {

// The largest pixel block a 32-bit process can expect to get (as GlobalAlloc's limit).
constexpr uint64_t kLargestPixels = uint64_t{512} << 20;

static_assert(sizeof(Slot) == 32, "two entries a cache line");

// An entry never used before, at the top of the table; 0 when the table is full.
[[gnu::noinline]] uint32_t NewTopSlot(Objects& objects) {
  if (objects.used == kSlotCount - 1) return 0;
  const uint32_t index = ++objects.used;
  gSlots[index].generation = 1;
  return index;
}

// A free entry for a new object of that kind, with its key set; 0 when the table is full.
inline uint32_t NewSlot(Objects& objects, SlotKind kind) {
  uint32_t index = objects.firstFree;
  if (index != 0) [[likely]] {
    objects.firstFree = gSlots[index].link;
  } else {
    index = NewTopSlot(objects);
    if (index == 0) return 0;
  }
  Slot& s = gSlots[index];
  s.link = 0;
  s.key = KeyOf((uintptr_t{s.generation} << 20) | (uintptr_t{index} << 2), kind);
  return index;
}

// Makes an entry free: its handle goes stale and the entry is the next one reused. The
// generation runs 1 ... 255 and round again.
inline void ReuseSlot(Objects& objects, uint32_t index) {
  Slot& s = gSlots[index];
  auto generation = static_cast<uint8_t>(s.generation + 1);
  generation += generation == 0;
  s.key = 0;
  s.generation = generation;
  s.stock = s.unselectable = s.watched = false;
  s.link = objects.firstFree;
  s.bitmap = nullptr;
  objects.firstFree = index;
}

// Ends a bitmap with its pixels.
void FreeBitmapSlot(Objects& objects, uint32_t index) {
  delete gSlots[index].bitmap;
  ReuseSlot(objects, index);
}

// Every memory DC starts with this 1 x 1 monochrome bitmap selected, made with the first;
// 0 when the table is full.
[[gnu::noinline]] uint32_t NewStockBitmap(Objects& objects) {
  const uint32_t index = NewSlot(objects, SlotKind::Bitmap);
  if (index == 0) return 0;
  auto* bitmap = new Bitmap;
  bitmap->format = &kMonoFormat;
  bitmap->width = bitmap->height = 1;
  bitmap->stride = 2;
  bitmap->storage = static_cast<uint8_t*>(std::calloc(2, 1));
  bitmap->top = bitmap->storage;
  bitmap->pitch = 2;
  gSlots[index].bitmap = bitmap;
  gSlots[index].stock = true;
  objects.stockBitmap = index;
  return index;
}

inline uint32_t StockBitmap(Objects& objects) {
  return objects.stockBitmap != 0 ? objects.stockBitmap : NewStockBitmap(objects);
}

HBITMAP AddBitmap(Objects& objects, std::unique_ptr<Bitmap> bitmap, bool selectable = true) {
  const uint32_t index = NewSlot(objects, SlotKind::Bitmap);
  if (index == 0) return nullptr;
  gSlots[index].bitmap = bitmap.release();
  gSlots[index].unselectable = !selectable;
  return static_cast<HBITMAP>(gSlots[index].handle());
}

// Rows of `stride` bytes, zero-filled, or null when the block would be too large.
uint8_t* NewPixels(int stride, int height) {
  const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  if (bytes == 0 || bytes > kLargestPixels) return nullptr;
  return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
}

bool ContiguousMask(uint32_t mask, Channel* channel) {
  if (mask == 0 || mask > 0xFFFF) return false;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  if ((mask >> (shift + bits)) != 0) return false;
  *channel = {mask, shift, bits};
  return true;
}

// A bitmap deleted while selected, now deselected; passes `result` on so that callers end in a
// jump here.
[[gnu::noinline, gnu::cold]] void* FreeDeletedBitmap(uint32_t index, void* result) {
  FreeBitmapSlot(TheObjects(), index);
  return result;
}

// A bitmap leaves the DC that held it; one deleted while selected goes now. For the stock
// bitmap, which no DC holds alone, nothing changes. Gives back `result`.
inline void* ReleaseBitmap(uint32_t index, void* result) {
  gSlots[index].link = 0;
  if (gSlots[index].kind() == SlotKind::DeletedBitmap) [[unlikely]]
    return FreeDeletedBitmap(index, result);
  return result;
}

// A refused call: its last error, and null for the caller to give back.
[[gnu::noinline, gnu::cold]] void* Refuse(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

Slot gSlots[kSlotCount];
constinit ObjectsHolder gObjects;

namespace {

// The BitBlt observer (standin_gdi32_control.h).
struct Observer {
  BitBltObserver observer = nullptr;
  void* context = nullptr;
};
constinit Observer gObserver;

}  // namespace

void NotifyBitBlt(HDC destination, int x, int y, int width, int height) {
  if (gObserver.observer) gObserver.observer(gObserver.context, destination, x, y, width, height);
}

Bitmap::~Bitmap() {
  std::free(storage);
}

}  // namespace standin::gdi

using namespace standin::gdi;

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset) {
  (void)offset;
  if (bits) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return nullptr;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  Lock lock;
  Objects& objects = lock.objects();
  if (dc != nullptr && DeviceContextOf(dc) == nullptr) return nullptr;

  auto bitmap = std::make_unique<Bitmap>();
  const auto* words = reinterpret_cast<const DWORD*>(info->bmiColors);
  switch (h.biBitCount) {
    case 1:
      bitmap->format = &kPalette1Format;
      break;
    case 4:
      bitmap->format = &kPalette4Format;
      break;
    case 8:
      bitmap->format = &kPalette8Format;
      break;
    case 16: {
      bitmap->format = &kMasks16Format;
      uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
      if (h.biCompression == BI_BITFIELDS)
        std::memcpy(masks, words, sizeof masks);
      else if (h.biCompression != BI_RGB)
        return nullptr;
      for (int c = 0; c < 3; ++c)
        if (!ContiguousMask(masks[c], &bitmap->channels[c])) return nullptr;
      break;
    }
    case 24:
      bitmap->format = &kRgb24Format;
      break;
    case 32:
      bitmap->format = &kRgb32Format;
      break;
    default:
      return nullptr;  // 0, 2, 12, 64 ...: refused
  }
  if (h.biBitCount != 16 && h.biCompression != BI_RGB) return nullptr;
  if (bitmap->format->palette) {
    const int entries = 1 << h.biBitCount;
    const int given = h.biClrUsed == 0 || h.biClrUsed > static_cast<DWORD>(entries)
                          ? entries
                          : static_cast<int>(h.biClrUsed);
    bitmap->paletteSize = entries;  // entries not given stay black
    for (int i = 0; i < given; ++i) {
      const RGBQUAD& q = info->bmiColors[i];
      bitmap->palette[i] = (static_cast<Rgb>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
    }
  }
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  if (stride > 0x7FFFFFFF) return nullptr;
  bitmap->width = h.biWidth;
  bitmap->height = height;
  bitmap->isDib = true;
  bitmap->stride = static_cast<int>(stride);
  bitmap->storage = NewPixels(bitmap->stride, height);
  if (bitmap->storage == nullptr) return nullptr;
  bitmap->bottomUp = h.biHeight > 0;
  if (bitmap->bottomUp) {
    bitmap->top = bitmap->storage + static_cast<ptrdiff_t>(bitmap->stride) * (height - 1);
    bitmap->pitch = -bitmap->stride;
  } else {
    bitmap->top = bitmap->storage;
    bitmap->pitch = bitmap->stride;
  }
  uint8_t* pixels = bitmap->storage;
  HBITMAP handle = AddBitmap(objects, std::move(bitmap));
  if (handle && bits) *bits = pixels;
  return handle;
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits) {
  if (planes != 1) return nullptr;
  Lock lock;
  Objects& objects = lock.objects();
  // Measured: a zero size gives the stock 1 x 1 bitmap; a negative one counts as positive.
  if (width == 0 || height == 0) {
    const uint32_t stock = StockBitmap(objects);
    return stock == 0 ? nullptr : static_cast<HBITMAP>(gSlots[stock].handle());
  }
  if (width == INT32_MIN || height == INT32_MIN) return nullptr;
  width = width < 0 ? -width : width;
  height = height < 0 ? -height : height;
  auto bitmap = std::make_unique<Bitmap>();
  bool selectable = true;
  switch (bitsPerPixel) {
    case 1:
      bitmap->format = &kMonoFormat;
      break;
    case 32:
      bitmap->format = &kRgb32Format;
      break;
    case 8:
    case 16:
    case 24:
      // Made, but a memory DC of a 32-bit screen refuses to select them.
      bitmap->format = bitsPerPixel == 8    ? &kPalette8Format
                       : bitsPerPixel == 16 ? &kMasks16Format
                                            : &kRgb24Format;
      selectable = false;
      bitmap->paletteSize = 256;
      bitmap->channels[0] = {0x7C00, 10, 5};
      bitmap->channels[1] = {0x03E0, 5, 5};
      bitmap->channels[2] = {0x001F, 0, 5};
      break;
    default:
      return nullptr;
  }
  // Rows of a device-dependent bitmap are padded to a WORD.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bitsPerPixel + 15) / 16) * 2;
  if (stride > 0x7FFFFFFF) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->stride = static_cast<int>(stride);
  bitmap->storage = NewPixels(bitmap->stride, height);
  if (bitmap->storage == nullptr) return nullptr;
  if (bits) std::memcpy(bitmap->storage, bits, static_cast<size_t>(stride) * height);
  bitmap->top = bitmap->storage;
  bitmap->pitch = bitmap->stride;
  return AddBitmap(objects, std::move(bitmap), selectable);
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
  return Locked([&]() INLINE_BODY -> HDC {
    Objects& objects = TheObjects();
    if (dc != nullptr && LiveSlot(dc, SlotKind::DeviceContext) == nullptr) return nullptr;
    const uint32_t stock = StockBitmap(objects);
    if (stock == 0) return nullptr;
    const uint32_t index = NewSlot(objects, SlotKind::DeviceContext);
    if (index == 0) return nullptr;
    Slot& s = gSlots[index];
    const uint32_t key = s.key;
    s.link = stock;
    s.bitmap = gSlots[stock].bitmap;
    s.dc = {0x00FFFFFF, 0x00000000};  // white background, black text
    return static_cast<HDC>(reinterpret_cast<void*>(uintptr_t{key & kHandleBits}));
  });
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  return Locked([&]() INLINE_BODY -> HGDIOBJ {
    const auto dcValue = reinterpret_cast<uintptr_t>(dc);
    const auto bitmapValue = reinterpret_cast<uintptr_t>(object);
    // Last error unchanged for either handle not live, as measured.
    if (((dcValue | bitmapValue) & ~kHandleBits) != 0) return nullptr;
    const uint32_t dcIndex = static_cast<uint32_t>(dcValue >> 2) & (kSlotCount - 1);
    const uint32_t bitmapIndex = static_cast<uint32_t>(bitmapValue >> 2) & (kSlotCount - 1);
    Slot& context = gSlots[dcIndex];
    Slot& bitmap = gSlots[bitmapIndex];
    if (context.key != KeyOf(dcValue, SlotKind::DeviceContext)) return nullptr;
    if (bitmap.key != KeyOf(bitmapValue, SlotKind::Bitmap)) return nullptr;
    const uint32_t held = context.link;
    if (held == bitmapIndex) return object;
    if (bitmap.unselectable) return nullptr;
    if (bitmap.link != 0) return Refuse(ERROR_INVALID_HANDLE);  // selected in another DC
    context.link = bitmapIndex;
    context.bitmap = bitmap.bitmap;
    bitmap.link = bitmap.stock ? 0 : dcIndex;
    return ReleaseBitmap(held, gSlots[held].handle());
  });
}

BOOL WINAPI DeleteDC(HDC dc) {
  return Locked([&]() INLINE_BODY -> BOOL {
    Slot* s = LiveSlot(dc, SlotKind::DeviceContext);
    if (s == nullptr) {
      Refuse(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The selected bitmap survives; one deleted while selected goes now, before the DC.
    ReleaseBitmap(s->link, nullptr);
    ReuseSlot(TheObjects(), IndexOf(*s));  // its bitmap pointer is the bitmap's own
    return TRUE;
  });
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  Lock lock;
  Objects& objects = lock.objects();
  Slot* live = LiveSlot(object, SlotKind::Bitmap);
  if (live == nullptr) return FALSE;
  Slot& s = *live;
  if (s.stock) return TRUE;
  // Measured: deleting a selected bitmap succeeds, but it stays drawable until deselected.
  if (s.link != 0) {
    s.key = KeyOf(reinterpret_cast<uintptr_t>(s.handle()), SlotKind::DeletedBitmap);
    return TRUE;
  }
  FreeBitmapSlot(objects, IndexOf(s));
  return TRUE;
}

int WINAPI GetObjectA(HANDLE object, int bufferSize, LPVOID buffer) {
  Lock lock;
  const Bitmap* live = BitmapOf(object);
  if (live == nullptr) return 0;
  const Bitmap& b = *live;
  if (buffer == nullptr) return sizeof(BITMAP);
  if (bufferSize < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm = {};
  bm.bmWidth = b.width;
  bm.bmHeight = b.height;
  bm.bmWidthBytes = b.stride;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(b.format->bitsPerPixel);
  bm.bmBits = b.isDib ? b.storage : nullptr;
  if (!b.isDib || bufferSize < static_cast<int>(sizeof(DIBSECTION))) {
    std::memcpy(buffer, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  DIBSECTION ds = {};
  ds.dsBm = bm;
  ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
  ds.dsBmih.biWidth = b.width;
  ds.dsBmih.biHeight = b.height;  // positive whatever the orientation, as measured
  ds.dsBmih.biPlanes = 1;
  ds.dsBmih.biBitCount = bm.bmBitsPixel;
  ds.dsBmih.biSizeImage = static_cast<DWORD>(b.stride) * b.height;
  if (b.format == &kMasks16Format) {
    ds.dsBmih.biCompression = BI_BITFIELDS;
    for (int c = 0; c < 3; ++c) ds.dsBitfields[c] = b.channels[c].mask;
  }
  if (b.format->palette) ds.dsBmih.biClrUsed = static_cast<DWORD>(b.paletteSize);
  std::memcpy(buffer, &ds, sizeof ds);
  return sizeof(DIBSECTION);
}

DWORD WINAPI GetObjectType(HGDIOBJ object) {
  Lock lock;
  // A bitmap deleted while still selected is still a bitmap here.
  if (LiveSlot(object, SlotKind::Bitmap) || LiveSlot(object, SlotKind::DeletedBitmap))
    return OBJ_BITMAP;
  if (LiveSlot(object, SlotKind::DeviceContext)) return OBJ_MEMDC;
  return 0;
}

HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type) {
  Lock lock;
  const Slot* context = LiveSlot(dc, SlotKind::DeviceContext);
  if (context == nullptr || type != OBJ_BITMAP) return nullptr;
  return gSlots[context->link].handle();
}

namespace {

COLORREF SetColor(HDC dc, COLORREF color, COLORREF DeviceContext::*which) {
  return Locked([&]() INLINE_BODY -> COLORREF {
    DeviceContext* context = DeviceContextOf(dc);
    if (context == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return CLR_INVALID;
    }
    const COLORREF previous = context->*which;
    context->*which = color;
    return previous;
  });
}

COLORREF GetColor(HDC dc, COLORREF DeviceContext::*which) {
  Lock lock;
  DeviceContext* context = DeviceContextOf(dc);
  if (context == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  return context->*which;
}

}  // namespace

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
  return SetColor(dc, color, &DeviceContext::background);
}
COLORREF WINAPI GetBkColor(HDC dc) {
  return GetColor(dc, &DeviceContext::background);
}
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
  return SetColor(dc, color, &DeviceContext::text);
}
COLORREF WINAPI GetTextColor(HDC dc) {
  return GetColor(dc, &DeviceContext::text);
}

namespace standin {

const ModuleExports& Gdi32Exports() {
  static const Export exports[] = {
      {"BitBlt", ExportOf(&BitBlt)},
      {"CreateBitmap", ExportOf(&CreateBitmap)},
      {"CreateCompatibleDC", ExportOf(&CreateCompatibleDC)},
      {"CreateDIBSection", ExportOf(&CreateDIBSection)},
      {"DeleteDC", ExportOf(&DeleteDC)},
      {"DeleteObject", ExportOf(&DeleteObject)},
      {"GdiFlush", ExportOf(&GdiFlush)},
      {"GetBkColor", ExportOf(&GetBkColor)},
      {"GetCurrentObject", ExportOf(&GetCurrentObject)},
      {"GetObjectA", ExportOf(&GetObjectA)},
      {"GetObjectType", ExportOf(&GetObjectType)},
      {"GetPixel", ExportOf(&GetPixel)},
      {"GetTextColor", ExportOf(&GetTextColor)},
      {"SelectObject", ExportOf(&SelectObject)},
      {"SetBkColor", ExportOf(&SetBkColor)},
      {"SetPixel", ExportOf(&SetPixel)},
      {"SetTextColor", ExportOf(&SetTextColor)},
  };
  static const ModuleExports module = {"gdi32", exports, std::size(exports)};
  return module;
}

void SetBitBltObserver(BitBltObserver observer, void* context) {
  gdi::Lock lock;
  gdi::gObserver = {observer, context};
}

bool SetBitBltWatched(HDC dc, bool watched) {
  gdi::Lock lock;
  gdi::Slot* s = gdi::LiveSlot(dc, gdi::SlotKind::DeviceContext);
  if (s == nullptr) return false;
  s->watched = watched;
  return true;
}

int LiveGdiObjects() {
  gdi::Lock lock;
  int live = 0;
  for (uint32_t index = 1; index <= lock.objects().used; ++index)
    if (gdi::gSlots[index].kind() != gdi::SlotKind::Free && !gdi::gSlots[index].stock) ++live;
  return live;
}

}  // namespace standin
