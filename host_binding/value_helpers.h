// The plug-ins' own operations on top of the host services: strings from wide or encoded text,
// the host version asked once, class registration for hosts without class methods, the host's
// folder-item global methods, Windows functions by name, and folder-item paths.
#pragma once

#include <cstdint>

#include "host_abi.h"
#include "records.h"

namespace hostbinding {

using hostabi::kEncodingUTF16;
using hostabi::kEncodingUTF8;
using hostabi::kEncodingWindowsLatin1;

inline constexpr double kClassMethodsBelow = 2006.04;

// New host string holding `text` (zero-terminated UTF-16) as UTF-8; nil for null or empty text.
REALstring StringFromUTF16(const uint16_t* text);
// New host string of `byteCount` bytes tagged `encoding`; UTF-16 is converted to UTF-8.
REALstring StringFromBytes(const void* bytes, int32_t byteCount, uint32_t encoding);
// The host version, asked on the first call only; 0.0 for a host without the service.
double CachedHostVersion();
// Registers a class; below 2006.04 its class methods become global methods "Class_Method".
void RegisterClassCompat(ClassRecord* record);
// The host's GetFolderItem / GetTrueFolderItem with path mode 0; nil if the host lacks them.
REALobject CallGetFolderItem(REALstring path);
REALobject CallGetTrueFolderItem(REALstring path);
// A function of a Windows library, or null; the library stays loaded.
void* LoadLibraryFunction(const char* libraryName, const char* functionName);
// A folder item's path in the "System" font's encoding, or in UTF-16; nil for nil.
REALstring PathInSystemEncoding(REALobject folderItem);
REALstring PathInUTF16(REALobject folderItem);

}  // namespace hostbinding
