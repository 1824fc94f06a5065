// KERNEL32's find-file functions and file attributes, with Win32's names, types and signatures.
// Included by win32_standin.h; implemented in find_files.cpp.
#pragma once

// Declares directory searches and file attribute calls. FindFirstFile fills the caller's record
// and returns a search handle, FindNextFile refills a record from that handle, and FindClose ends
// the search. The W and A records differ only in their name character type.
#define MAX_PATH 260
// A failed search yields this, not null; intptr_t widens -1 to pointer size first.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// Rule this out before testing flags: 0xFFFFFFFF & 0x10 is nonzero, like a directory.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400

#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INVALID_NAME 123L
#define ERROR_FILENAME_EXCED_RANGE 206L

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The high half comes first: 5 GiB is High 1, Low 0x40000000.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  // OverfillFoundNames can fill all 260 units without a terminator, so bound every read.
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

STANDIN_API HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
// FALSE also marks the normal end, told apart by ERROR_NO_MORE_FILES.
STANDIN_API BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
STANDIN_API HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
STANDIN_API BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
STANDIN_API BOOL WINAPI FindClose(HANDLE findFile);
STANDIN_API BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);
STANDIN_API DWORD WINAPI GetFileAttributesW(LPCWSTR fileName);
