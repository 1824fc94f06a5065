/*
 * Walks the import descriptors of a module already loaded in memory, finds the named function
 * under the named DLL and overwrites its address slot. Both headers are checked by signature
 * first, and a null module, a wrong signature or an empty import directory gives 0.
 */
#include "import_table.h"

#include <cstring>

namespace testenv {
namespace {

// In a loaded image an RVA is a plain byte offset from the module's base address.
template <class T>
T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// The slot's page may be read-only, so it is made writable for the store and then given its former
// protection back. On false the slot is unchanged.
bool WriteSlot(ULONG_PTR* slot, void* replacement) {
  DWORD oldProtection = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &oldProtection)) return false;
  *slot = reinterpret_cast<ULONG_PTR>(replacement);
  DWORD unused = 0;
  VirtualProtect(slot, sizeof *slot, oldProtection, &unused);
  return true;
}

}  // namespace

int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  if (module == nullptr) return 0;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = At<const IMAGE_NT_HEADERS>(module, dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0 || imports.Size == 0) return 0;

  int redirected = 0;
  for (auto* entry = At<const IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(At<const char>(module, entry->Name), dll) != 0) continue;
    // The name table; linkers that leave it out keep the names in the address table until bound.
    const DWORD namesRva =
        entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
    const auto* names = At<const IMAGE_THUNK_DATA>(module, namesRva);
    auto* slots = At<IMAGE_THUNK_DATA>(module, entry->FirstThunk);
    // Entry i of both tables belongs to the same import: the name is matched in one and the
    // address replaced in the other. A zero entry ends the list.
    for (size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
      if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
      const auto* byName =
          At<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names[i].u1.AddressOfData));
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      ULONG_PTR* slot = reinterpret_cast<ULONG_PTR*>(&slots[i].u1.Function);
      // A slot that already holds the replacement counts without a write, so repeating a redirect
      // returns the same number.
      if (*slot == reinterpret_cast<ULONG_PTR>(replacement) || WriteSlot(slot, replacement))
        ++redirected;
    }
  }
  return redirected;
}

}  // namespace testenv
