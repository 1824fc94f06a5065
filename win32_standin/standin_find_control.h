// The find-file slice's state that tests steer: wide find functions that fail as on systems
// without them, FindFirstFileW missing from GetProcAddress, find records whose names fill the
// whole cFileName without a terminator, and counts of the searches made. Never included by
// plug-in code; tests reach it through tests/support.
#pragma once

#include "standin_control.h"

namespace standin {

// After `skip` further FindFirstFileW calls, every FindFirstFileW fails with
// ERROR_CALL_NOT_IMPLEMENTED. A negative `skip` lets them all work again.
STANDIN_CONTROL void FailWideFindFrom(int skip);
// While set, GetProcAddress finds no "FindFirstFileW" in KERNEL32.
STANDIN_CONTROL void WithholdWideFindExport(bool withheld);
// While set, every record other than "." and ".." comes with its name followed by 'x' up to all
// MAX_PATH units (or bytes) of cFileName, and no terminating zero.
STANDIN_CONTROL void OverfillFoundNames(bool overfill);
// FindFirstFileW and FindFirstFileA calls since the last reset, and searches not yet closed.
STANDIN_CONTROL int WideFindFirstCalls();
STANDIN_CONTROL int NarrowFindFirstCalls();
STANDIN_CONTROL int OpenSearches();
// All of the above back to normal, counts to 0.
STANDIN_CONTROL void ResetFindControls();

// For the loader: whether GetProcAddress must answer null for this export of this DLL.
bool ExportWithheld(const char* baseName, const char* procName);

}  // namespace standin
