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

struct Observer {
  BitBltObserver observer = nullptr;
  void* context = nullptr;
};
Observer gObserver;

int NewSlot(Objects& objects, SlotKind kind) {
  int slot;
  if (!objects.freeSlots.empty()) {
    slot = objects.freeSlots.back();
    objects.freeSlots.pop_back();
  } else {
    if (objects.slots.size() >= static_cast<size_t>(kMaxSlots)) return -1;
    objects.slots.emplace_back();
    slot = static_cast<int>(objects.slots.size() - 1);
  }
  objects.slots[slot].kind = kind;
  return slot;
}

void FreeSlot(Objects& objects, int slot) {
  Slot& s = objects.slots[slot];
  s.kind = SlotKind::Free;
  s.deletePending = false;
  s.bitmap.reset();
  s.dc = DeviceContext();
  s.generation = static_cast<uint8_t>(s.generation == 255 ? 1 : s.generation + 1);
  objects.freeSlots.push_back(slot);
}

int StockBitmap(Objects& objects) {
  if (objects.stockBitmap < 0) {
    // Every memory DC starts with this 1 x 1 monochrome bitmap selected.
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->format = &kMonoFormat;
    bitmap->width = bitmap->height = 1;
    bitmap->stride = 2;
    bitmap->storage = static_cast<uint8_t*>(std::calloc(2, 1));
    bitmap->top = bitmap->storage;
    bitmap->pitch = 2;
    bitmap->stock = true;
    bitmap->layout = LayoutOf(*bitmap);
    const int slot = NewSlot(objects, SlotKind::Bitmap);
    objects.slots[slot].bitmap = std::move(bitmap);
    objects.stockBitmap = slot;
  }
  return objects.stockBitmap;
}

HBITMAP AddBitmap(Objects& objects, std::unique_ptr<Bitmap> bitmap) {
  const int slot = NewSlot(objects, SlotKind::Bitmap);
  if (slot < 0) return nullptr;
  objects.slots[slot].bitmap = std::move(bitmap);
  return static_cast<HBITMAP>(HandleOf(objects, slot));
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

void ReleaseBitmapSlot(Objects& objects, int slot) {
  if (slot < 0) return;
  objects.slots[slot].bitmap->selectedIn = -1;
  if (objects.slots[slot].deletePending) FreeSlot(objects, slot);
}

}  // namespace

Bitmap::~Bitmap() {
  std::free(storage);
}

void NotifyBitBlt(HDC destination, int x, int y, int width, int height) {
  if (gObserver.observer) gObserver.observer(gObserver.context, destination, x, y, width, height);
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
  if (dc != nullptr && DeviceContextOf(objects, dc) == nullptr) return nullptr;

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
  bitmap->layout = LayoutOf(*bitmap);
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
  if (width == 0 || height == 0)
    return static_cast<HBITMAP>(HandleOf(objects, StockBitmap(objects)));
  if (width == INT32_MIN || height == INT32_MIN) return nullptr;
  width = width < 0 ? -width : width;
  height = height < 0 ? -height : height;
  auto bitmap = std::make_unique<Bitmap>();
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
      bitmap->selectable = false;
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
  bitmap->layout = LayoutOf(*bitmap);
  return AddBitmap(objects, std::move(bitmap));
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
  Lock lock;
  Objects& objects = lock.objects();
  if (dc != nullptr && DeviceContextOf(objects, dc) == nullptr) return nullptr;
  const int stock = StockBitmap(objects);
  const int slot = NewSlot(objects, SlotKind::DeviceContext);
  if (slot < 0) return nullptr;
  objects.slots[slot].dc.bitmap = stock;
  return static_cast<HDC>(HandleOf(objects, slot));
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  Lock lock;
  Objects& objects = lock.objects();
  const int dcSlot = SlotOf(objects, dc, SlotKind::DeviceContext);
  const int bitmapSlot = SlotOf(objects, object, SlotKind::Bitmap);
  if (dcSlot < 0 || bitmapSlot < 0) return nullptr;  // last error unchanged, as measured
  DeviceContext& context = objects.slots[dcSlot].dc;
  Bitmap& bitmap = *objects.slots[bitmapSlot].bitmap;
  const int previous = context.bitmap;
  if (previous == bitmapSlot) return object;
  if (!bitmap.selectable) return nullptr;
  if (!bitmap.stock && bitmap.selectedIn >= 0) {
    SetLastError(ERROR_INVALID_HANDLE);  // selected in another DC
    return nullptr;
  }
  void* previousHandle = HandleOf(objects, previous);
  context.bitmap = bitmapSlot;
  if (!bitmap.stock) bitmap.selectedIn = dcSlot;
  if (previous != objects.stockBitmap) ReleaseBitmapSlot(objects, previous);
  return previousHandle;
}

BOOL WINAPI DeleteDC(HDC dc) {
  Lock lock;
  Objects& objects = lock.objects();
  const int slot = SlotOf(objects, dc, SlotKind::DeviceContext);
  if (slot < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The selected bitmap survives; one deleted while selected goes now.
  const int bitmap = objects.slots[slot].dc.bitmap;
  if (bitmap != objects.stockBitmap) ReleaseBitmapSlot(objects, bitmap);
  FreeSlot(objects, slot);
  return TRUE;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  Lock lock;
  Objects& objects = lock.objects();
  const int slot = SlotOf(objects, object, SlotKind::Bitmap);
  if (slot < 0) return FALSE;
  Bitmap& bitmap = *objects.slots[slot].bitmap;
  if (bitmap.stock) return TRUE;
  // Measured: deleting a selected bitmap succeeds, but it stays drawable until deselected.
  if (bitmap.selectedIn >= 0) {
    objects.slots[slot].deletePending = true;
    return TRUE;
  }
  FreeSlot(objects, slot);
  return TRUE;
}

int WINAPI GetObjectA(HANDLE object, int bufferSize, LPVOID buffer) {
  Lock lock;
  Objects& objects = lock.objects();
  const int slot = SlotOf(objects, object, SlotKind::Bitmap);
  if (slot < 0) return 0;
  const Bitmap& b = *objects.slots[slot].bitmap;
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
  Objects& objects = lock.objects();
  if (SlotOf(objects, object, SlotKind::Bitmap, true) >= 0) return OBJ_BITMAP;
  if (SlotOf(objects, object, SlotKind::DeviceContext) >= 0) return OBJ_MEMDC;
  return 0;
}

HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type) {
  Lock lock;
  Objects& objects = lock.objects();
  DeviceContext* context = DeviceContextOf(objects, dc);
  if (context == nullptr || type != OBJ_BITMAP) return nullptr;
  return HandleOf(objects, context->bitmap);
}

namespace {

COLORREF SetColor(HDC dc, COLORREF color, COLORREF DeviceContext::*which) {
  Lock lock;
  DeviceContext* context = DeviceContextOf(lock.objects(), dc);
  if (context == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  const COLORREF previous = context->*which;
  context->*which = color;
  return previous;
}

COLORREF GetColor(HDC dc, COLORREF DeviceContext::*which) {
  Lock lock;
  DeviceContext* context = DeviceContextOf(lock.objects(), dc);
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

int LiveGdiObjects() {
  gdi::Lock lock;
  int live = 0;
  for (const gdi::Slot& s : lock.objects().slots)
    if (s.kind != gdi::SlotKind::Free && !(s.bitmap && s.bitmap->stock)) ++live;
  return live;
}

}  // namespace standin
