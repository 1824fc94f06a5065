// Compares two builds of the stand-in's GDI on the use and misuse of handles, call by call: both
// get the same random sequence of objects made, selected, deselected and deleted, and of calls
// with every handle either has seen (live, stale, deleted while selected, the stock bitmap, DCs
// given as bitmaps and bitmaps as DCs) and with values that were never handles. After each call
// the result, the last error and what GetObjectA wrote must agree, and at the end of each seed the
// count of live objects. For changes to the handle table, which must not change what any handle
// does:
//
//   standin_handle_compare OLD.so NEW.so [FIRST_SEED [SEEDS]]
//
// Built natively beside the tests; not run by ctest, since it needs a second build to compare.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "standin_library.h"
#include "win32_standin.h"

namespace {

struct Gdi {
  decltype(&CreateDIBSection) createDib;
  decltype(&CreateBitmap) createBitmap;
  decltype(&CreateCompatibleDC) createDc;
  decltype(&SelectObject) select;
  decltype(&BitBlt) bitBlt;
  decltype(&DeleteDC) deleteDc;
  decltype(&DeleteObject) deleteObject;
  decltype(&SetBkColor) setBk;
  decltype(&GetBkColor) getBk;
  decltype(&SetTextColor) setText;
  decltype(&GetTextColor) getText;
  decltype(&GetObjectA) getObject;
  decltype(&GetObjectType) getObjectType;
  decltype(&GetCurrentObject) getCurrentObject;
  decltype(&GetPixel) getPixel;
  decltype(&SetPixel) setPixel;
  decltype(&GetLastError) getLastError;
  decltype(&SetLastError) setLastError;
  int (*liveObjects)();
};

using standin_tools::Find;

Gdi Load(const char* path) {
  void* library = standin_tools::OpenStandin(path);
  Gdi g;
  Find(library, "CreateDIBSection", &g.createDib);
  Find(library, "CreateBitmap", &g.createBitmap);
  Find(library, "CreateCompatibleDC", &g.createDc);
  Find(library, "SelectObject", &g.select);
  Find(library, "BitBlt", &g.bitBlt);
  Find(library, "DeleteDC", &g.deleteDc);
  Find(library, "DeleteObject", &g.deleteObject);
  Find(library, "SetBkColor", &g.setBk);
  Find(library, "GetBkColor", &g.getBk);
  Find(library, "SetTextColor", &g.setText);
  Find(library, "GetTextColor", &g.getText);
  Find(library, "GetObjectA", &g.getObject);
  Find(library, "GetObjectType", &g.getObjectType);
  Find(library, "GetCurrentObject", &g.getCurrentObject);
  Find(library, "GetPixel", &g.getPixel);
  Find(library, "SetPixel", &g.setPixel);
  Find(library, "GetLastError", &g.getLastError);
  Find(library, "SetLastError", &g.setLastError);
  Find(library, "_ZN7standin14LiveGdiObjectsEv", &g.liveObjects);  // standin::LiveGdiObjects()
  return g;
}

constexpr DWORD kSentinel = 0x5EB70C11;

// What one call gave back: its result and the last error it left, and for GetObjectA the bytes
// it wrote with the pixel address (different in every build) blanked.
struct Outcome {
  uint64_t result = 0;
  DWORD lastError = 0;
  std::vector<uint8_t> written;
  bool operator==(const Outcome&) const = default;
};

uint64_t Word(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

HBITMAP RandomDib(const Gdi& g, std::mt19937& r, void* dcArgument) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info = {};
  const int bits[] = {1, 4, 8, 16, 24, 32, 0, 2};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = static_cast<int>(r() % 6) - 1;  // -1 and 0 refused
  info.header.biHeight = static_cast<int>(r() % 9) - 4;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits[r() % std::size(bits)]);
  info.header.biCompression = BI_RGB;
  for (auto& c : info.colours) c = {static_cast<BYTE>(r()), static_cast<BYTE>(r()), 0, 0};
  void* pixels = nullptr;
  return g.createDib(static_cast<HDC>(dcArgument), reinterpret_cast<BITMAPINFO*>(&info),
                     DIB_RGB_COLORS, &pixels, nullptr, 0);
}

enum Pool { kAny, kDcs, kBitmaps };

struct Side {
  Gdi gdi;
  // Every handle ever given back, in order, live or not; and the same by what they were made as.
  std::vector<void*> handles, dcs, bitmaps;
};

// A value to pass where a handle goes: one given back before (often, mostly of the kind the call
// takes, so that selections reach their rules), or one that never was.
void* PickHandle(const Side& side, Pool pool, unsigned choice, unsigned variant) {
  const std::vector<void*>& from = choice % 16 < 4    ? side.handles
                                   : pool == kDcs     ? side.dcs
                                   : pool == kBitmaps ? side.bitmaps
                                                      : side.handles;
  if (!from.empty() && choice % 16 < 14) return from[(choice >> 4) % from.size()];
  const uintptr_t near = side.handles.empty() ? 0x104 : Word(side.handles.back());
  switch (variant % 7) {
    case 0:
      return nullptr;
    case 1:
      return reinterpret_cast<void*>(near + 1);  // not a multiple of four
    case 2:
      return reinterpret_cast<void*>(near ^ (uintptr_t{1} << 20));  // another generation
    case 3:
      return reinterpret_cast<void*>(near | (uintptr_t{1} << 28));
    case 4:
      return reinterpret_cast<void*>(near + 4);  // the next entry, perhaps never used
    case 5:
      return reinterpret_cast<void*>(near | (uintptr_t{1} << 40));
    default:
      return reinterpret_cast<void*>(uintptr_t{choice} << 2);
  }
}

// One random call on one side; the random numbers it uses are drawn beforehand, so both sides
// make the same call.
Outcome Call(Side& side, const uint32_t (&n)[8]) {
  const Gdi& g = side.gdi;
  std::mt19937 local(n[7]);
  const unsigned kind = n[0] % 20;
  const bool select = kind >= 5 && kind <= 7;
  void* a = PickHandle(side, kind == 10 || kind == 11 ? kBitmaps : kDcs, n[1], n[2]);
  void* b = PickHandle(side, select ? kBitmaps : kDcs, n[3], n[4]);
  Outcome o;
  g.setLastError(kSentinel);
  auto made = [&](void* handle, Pool pool) {
    if (handle != nullptr) {
      side.handles.push_back(handle);
      (pool == kDcs ? side.dcs : side.bitmaps).push_back(handle);
    }
    return Word(handle);
  };
  switch (kind) {
    case 0:
    case 1:
      o.result = made(g.createDc(n[5] % 4 == 0 ? static_cast<HDC>(a) : nullptr), kDcs);
      break;
    case 2:
    case 3:
      o.result = made(RandomDib(g, local, n[5] % 5 == 0 ? a : nullptr), kBitmaps);
      break;
    case 4: {
      const UINT bits[] = {1, 8, 16, 24, 32, 4};
      const int width = static_cast<int>(n[5] % 5) - 1, height = static_cast<int>(n[6] % 5) - 1;
      o.result = made(g.createBitmap(width, height, n[6] % 9 == 0 ? 2 : 1,
                                     bits[n[5] % std::size(bits)], nullptr),
                      kBitmaps);
      break;
    }
    case 5:
    case 6:
    case 7:
      o.result = made(g.select(static_cast<HDC>(a), b), kBitmaps);  // the stock bitmap too
      break;
    case 8:
    case 9:
      o.result = static_cast<uint64_t>(g.deleteDc(static_cast<HDC>(a)));
      break;
    case 10:
    case 11:
      o.result = static_cast<uint64_t>(g.deleteObject(a));
      break;
    case 12:
      o.result = g.getObjectType(a);
      break;
    case 13:
      o.result =
          made(g.getCurrentObject(static_cast<HDC>(a), n[5] % 4 == 0 ? 1 : OBJ_BITMAP), kBitmaps);
      break;
    case 14: {
      DIBSECTION ds;
      std::memset(&ds, 0xA5, sizeof ds);
      const int sizes[] = {0, sizeof(BITMAP) - 1, sizeof(BITMAP), sizeof(DIBSECTION)};
      const bool noBuffer = n[5] % 7 == 0;
      o.result = static_cast<uint64_t>(
          g.getObject(a, sizes[n[6] % std::size(sizes)], noBuffer ? nullptr : &ds));
      if (ds.dsBm.bmBits != reinterpret_cast<void*>(~uintptr_t{0} / 0xFF * 0xA5))
        ds.dsBm.bmBits = reinterpret_cast<void*>(ds.dsBm.bmBits ? 1 : 0);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&ds);
      o.written.assign(bytes, bytes + sizeof ds);
      break;
    }
    case 15:
      o.result =
          n[5] % 2 ? g.setBk(static_cast<HDC>(a), n[6]) : g.setText(static_cast<HDC>(a), n[6]);
      break;
    case 16:
      o.result = n[5] % 2 ? g.getBk(static_cast<HDC>(a)) : g.getText(static_cast<HDC>(a));
      break;
    case 17: {
      const DWORD rops[] = {0x00CC0020, 0x008800C6, 0x00EE0086, 0x00000042, 0x00F00021};
      o.result = static_cast<uint64_t>(g.bitBlt(
          static_cast<HDC>(a), static_cast<int>(n[5] % 5) - 2, 0, 3, 2, static_cast<HDC>(b), 0,
          static_cast<int>(n[6] % 3) - 1, rops[n[6] % std::size(rops)]));
      break;
    }
    case 18:
      o.result = g.getPixel(static_cast<HDC>(a), static_cast<int>(n[5] % 4) - 1, 0);
      break;
    default:
      o.result = g.setPixel(static_cast<HDC>(a), 0, static_cast<int>(n[5] % 4) - 1, n[6]);
      break;
  }
  o.lastError = g.getLastError();
  return o;
}

int RunSeed(Side& x, Side& y, unsigned seed, long* compared) {
  std::mt19937 r(seed);
  const int calls = 20 + static_cast<int>(r() % 200);
  *compared += calls;
  for (int i = 0; i < calls; ++i) {
    uint32_t n[8];
    for (auto& v : n) v = r();
    const Outcome a = Call(x, n), b = Call(y, n);
    if (!(a == b)) {
      std::printf("seed %u call %d (kind %u): results %llx and %llx, last errors %lx and %lx%s\n",
                  seed, i, n[0] % 20, static_cast<unsigned long long>(a.result),
                  static_cast<unsigned long long>(b.result),
                  static_cast<unsigned long>(a.lastError), static_cast<unsigned long>(b.lastError),
                  a.written != b.written ? ", GetObjectA wrote different bytes" : "");
      return 1;
    }
  }
  // Everything goes, DCs first so that no bitmap is held; both must end with the same count.
  for (Side* side : {&x, &y}) {
    for (void* h : side->handles) side->gdi.deleteDc(static_cast<HDC>(h));
    for (void* h : side->handles) side->gdi.deleteObject(h);
    side->handles.clear();
    side->dcs.clear();
    side->bitmaps.clear();
  }
  if (x.gdi.liveObjects() != y.gdi.liveObjects()) {
    std::printf("seed %u: %d and %d objects left\n", seed, x.gdi.liveObjects(),
                y.gdi.liveObjects());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [FIRST_SEED [SEEDS]]\n", argv[0]);
    return 2;
  }
  Side a{Load(argv[1]), {}, {}, {}}, b{Load(argv[2]), {}, {}, {}};
  if (a.gdi.select == b.gdi.select) {
    std::fprintf(stderr, "both paths load the same library: copy one elsewhere first\n");
    return 2;
  }
  const unsigned first = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
  const unsigned seeds = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 200;
  int failed = 0;
  long compared = 0;
  // A failure leaves the two tables apart, so the seeds after it would tell nothing.
  for (unsigned seed = first; seed < first + seeds && failed == 0; ++seed)
    failed += RunSeed(a, b, seed, &compared);
  if (failed == 0) std::printf("%u passed (%ld calls)\n", seeds, compared);
  return failed == 0 ? 0 : 1;
}
