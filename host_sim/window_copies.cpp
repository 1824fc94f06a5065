// How the host sees the BitBlt calls that plug-ins make into window surfaces. Natively the
// stand-in reports the calls into the DCs the host marks as windows; on Windows the host points
// each loaded plug-in's import of gdi32!BitBlt at a function of its own that notes the call and
// passes it on.
#include <cstring>

#include "pixel_surfaces.h"

#if !defined(_WIN32)
#include "standin_gdi32_control.h"
#endif

namespace hostsim {

#if defined(_WIN32)

namespace {

// What the import pointed at before: gdi32's BitBlt, or the test environment's gate in front
// of it, which must still see the plug-in's calls.
BOOL(WINAPI* gNextBitBlt)(HDC, int, int, int, int, HDC, int, int, DWORD) = &BitBlt;

BOOL WINAPI WatchedBitBlt(HDC destination, int x, int y, int width, int height, HDC source,
                          int sourceX, int sourceY, DWORD rop) {
  NoteWindowCopy(destination, x, y, width, height);
  const BOOL done = gNextBitBlt(destination, x, y, width, height, source, sourceX, sourceY, rop);
  if (done) {
    const DWORD lastError = GetLastError();
    MirrorWindowCopy(destination, x, y, width, height, source, sourceX, sourceY, rop);
    SetLastError(lastError);
  }
  return done;
}

// Points the module's import-table entries for gdi32!BitBlt at WatchedBitBlt.
void RedirectBitBlt(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
       ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "gdi32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "BitBlt") != 0) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
        continue;
      if (slots->u1.Function != reinterpret_cast<ULONG_PTR>(&WatchedBitBlt))
        gNextBitBlt = reinterpret_cast<decltype(gNextBitBlt)>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&WatchedBitBlt);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

}  // namespace

void WatchWindowCopies(void* module) {
  if (module != nullptr) RedirectBitBlt(static_cast<HMODULE>(module));
}

void WatchWindowDc(void*) {}  // every call of a watched module is seen

#else

namespace {

void OnBitBlt(void*, HDC destination, int x, int y, int width, int height) {
  NoteWindowCopy(destination, x, y, width, height);
}

}  // namespace

void WatchWindowCopies(void*) {
  standin::SetBitBltObserver(&OnBitBlt, nullptr);
}

void WatchWindowDc(void* dc) {
  standin::SetBitBltWatched(static_cast<HDC>(dc), true);
}

#endif

}  // namespace hostsim
