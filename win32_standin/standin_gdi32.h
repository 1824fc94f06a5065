// GDI32: memory device contexts, DIB sections and device-dependent bitmaps, BitBlt and pixel
// access, with Win32's names, types and signatures. Included by win32_standin.h.
#pragma once

typedef struct HDC__* HDC;
typedef void* HGDIOBJ;  // any GDI object; a bitmap handle converts to it, as on Win32
typedef struct HBITMAP__* HBITMAP;
typedef DWORD COLORREF;
typedef void* PVOID;

// Handles are small numbers, never addresses, so a stale or made-up handle is refused instead
// of followed.

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

static_assert(sizeof(BITMAPINFOHEADER) == 40);

#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

#define CLR_INVALID 0xFFFFFFFF
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
// Colours of the form 0x10FFnnnn name entry nnnn of a DIB section's own colour table (Win32's
// DIBINDEX, which its lean headers leave out; code spells the value itself).

// Raster operations: the destination becomes f(source, destination) bit by bit.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

STANDIN_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                            HANDLE section, DWORD offset);
STANDIN_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                        const void* bits);
STANDIN_API HDC WINAPI CreateCompatibleDC(HDC dc);
STANDIN_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
STANDIN_API BOOL WINAPI DeleteDC(HDC dc);
STANDIN_API BOOL WINAPI DeleteObject(HGDIOBJ object);
STANDIN_API int WINAPI GetObjectA(HANDLE object, int bufferSize, LPVOID buffer);
STANDIN_API DWORD WINAPI GetObjectType(HGDIOBJ object);
STANDIN_API HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);
STANDIN_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
STANDIN_API COLORREF WINAPI GetBkColor(HDC dc);
STANDIN_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
STANDIN_API COLORREF WINAPI GetTextColor(HDC dc);
STANDIN_API BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source,
                               int sourceX, int sourceY, DWORD rop);
STANDIN_API COLORREF WINAPI GetPixel(HDC dc, int x, int y);
STANDIN_API COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);
// As on Win32, drawing may be batched: a DIB section's pixels, read or written through its own
// memory, are current after GdiFlush (or any call that reads or writes pixels itself).
STANDIN_API BOOL WINAPI GdiFlush(void);
