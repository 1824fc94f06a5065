// Redirecting a module's imports on Windows: the entry of its import address table for one
// function of one DLL is overwritten with another address.
#pragma once

#include <windows.h>

namespace testenv {

// Points every import of `dll`!`function` in `module` at `replacement`. The DLL name matches in
// any case, the function by its exact name; imports by ordinal are left alone. Returns how many
// entries now point at `replacement` (0 when the module does not import the function).
int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace testenv
