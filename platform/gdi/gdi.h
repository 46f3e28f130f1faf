#pragma once
// The graphics device interface: device contexts, bitmaps, pens, brushes,
// regions, shapes, copies with raster operations, palettes, fonts and text.
// Everything is drawn in memory by one software rasteriser with the pixel
// rules of the interface the engine was written for (line end points not
// drawn, rectangle edges, inside-frame pens, ternary raster operations,
// 1-bit bitmaps following text and background colours).
//
// Handles are table indices with generation counts: a stale or wrong-typed
// handle makes a call fail, never touch memory. No call reads or writes
// outside a bitmap, whatever coordinates or extents it is given.
//
// Coordinates are logical units transformed by the context's mapping mode
// (MM_TEXT by default, where they are pixels).

#include <span>
#include <string>
#include <vector>

#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/pixel_surface.h"
#include "platform/types.h"

namespace plat {

// ---- The screen ------------------------------------------------------------
// The back end sets the screen's size and depth (8, 16 as 5-5-5, 24 or 32)
// at start; compatible bitmaps, window contexts and GetDeviceCaps follow it.
// At 8 bits device pixels are indices into the system palette (20 static
// colours, black at 0 and white at 255).
void SetScreenFormat(int width, int height, int bitsPerPixel);
struct ScreenFormat {
  int width = 1024;
  int height = 768;
  int bitsPerPixel = 32;
};
ScreenFormat GetScreenFormat();

// ---- Device contexts (gdi_dc.cpp) -------------------------------------------
// A context drawing into pixels owned by someone else (a window's), in the
// screen's format. DeleteDC releases it without touching the pixels. The
// surface may be resized by its owner between calls.
HDC CreateSurfaceDC(PixelSurface* pixels);
// Limits every drawing of a surface context to a rectangle or region in
// device coordinates (a window's update region); the application's own clip
// applies within it. ResetSurfaceDCBaseClip removes it.
BOOL SetSurfaceDCBaseClip(HDC dc, const RECT& rect);
BOOL SetSurfaceDCBaseClipRgn(HDC dc, HRGN region);
BOOL ResetSurfaceDCBaseClip(HDC dc);

// The screen's own context (GetDC of no window): it has no pixels of its
// own, so drawing into it does nothing, but its compatible bitmaps and its
// capabilities are the screen's. A memory context, by contrast, starts with
// a 1x1 1-bit bitmap, so its compatible bitmaps are 1-bit.
HDC CreateScreenDC();
// Makes a surface context answer as another raster device (a printer's
// page): GetDeviceCaps then gives the technology (DT_RASPRINTER = 2), the
// pixels per logical inch given, HORZRES and VERTRES from the surface and
// the sizes in millimetres that follow.
inline constexpr int DT_RASPRINTER = 2;
BOOL SetSurfaceDCDevice(HDC dc, int technology, int dpiX, int dpiY);
HDC CreateCompatibleDC(HDC reference);  // null: compatible with the screen
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);  // negative: relative to the current level
int GetDeviceCaps(HDC dc, int index);
BOOL GdiFlush();
DWORD GetObjectType(HGDIOBJ object);
DWORD GetDCObjectType(HDC dc);  // OBJ_DC or OBJ_MEMDC, 0 for a stale context
inline DWORD GetObjectType(HDC dc) { return GetDCObjectType(dc); }

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetBrushOrgEx(HDC dc, POINT* origin);

// Mapping modes.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetWindowOrgEx(HDC dc, POINT* origin);
BOOL SetWindowExtEx(HDC dc, int cx, int cy, SIZE* previous);
BOOL GetWindowExtEx(HDC dc, SIZE* extent);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL SetViewportExtEx(HDC dc, int cx, int cy, SIZE* previous);
BOOL GetViewportExtEx(HDC dc, SIZE* extent);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* previous);
BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* previous);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// ---- Objects (gdi_objects.cpp) ----------------------------------------------
// Deleting an object selected into a context is deferred until it is
// deselected (or the context deleted); stock objects are never deleted.
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // a region selects a clip: answers the region type
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
int GetObjectA(HGDIOBJ object, int size, void* out);
inline int GetObject(HGDIOBJ object, int size, void* out) { return GetObjectA(object, size, out); }
BOOL UnrealizeObject(HGDIOBJ object);

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP pattern);
// BS_DIBPATTERNPT is refused here: an address carries no length; use
// CreateDIBPatternBrushPt.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// A packed DIB (header, colour table, bits) as the brush's pattern.
HBRUSH CreateDIBPatternBrushPt(std::span<const BYTE> packedDib, UINT usage);

// ---- Bitmaps and DIBs (gdi_bitmap.cpp) ---------------------------------------
// A device bitmap: 1 bit per pixel, or the screen's depth. Other depths
// become device-independent sections of that depth.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// The callers' bits come with their length; the header is checked against
// it (sizes, colour count, compression). Headers are 40, 52, 56, 108 or 124
// bytes; the colour table (as many entries as the header implies, at most
// 2 to the power of the bit count) follows the header in memory, and the
// three masks of BI_BITFIELDS follow the first 40 bytes.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section = nullptr,
                         DWORD offset = 0);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, std::span<const BYTE> bits,
                       const BITMAPINFO* info, UINT usage);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, std::span<BYTE> bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, std::span<const BYTE> bits, const BITMAPINFO* info,
              UINT usage);
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, std::span<const BYTE> bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, std::span<const BYTE> bits, const BITMAPINFO* info, UINT usage, DWORD rop);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);

// ---- Copies (gdi_blit.cpp) ---------------------------------------------------
// All 256 ternary raster operations. Negative extents of StretchBlt mirror.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop);
BOOL PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop);

// ---- Regions and clipping (gdi_region.cpp) -----------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
// The rectangles of a region, in bands from the top, each band left to right.
std::vector<RECT> GetRegionRects(HRGN region);

int SelectClipRgn(HDC dc, HRGN region);  // device units; null removes the clip
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, RECT* box);
int GetClipRgn(HDC dc, HRGN region);  // 1 with a clip (copied into region), 0 without, -1 on error
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN region);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN region);

// ---- Shapes (gdi_shapes.cpp) ------------------------------------------------
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);
BOOL LineTo(HDC dc, int x, int y);  // the end point is not drawn
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
BOOL FloodFill(HDC dc, int x, int y, COLORREF border);
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF colour, UINT type);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
// The window system's rectangle fills, drawn with a brush and no pen.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);

// ---- Palettes (gdi_palette.cpp) ----------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
COLORREF GetNearestColor(HDC dc, COLORREF colour);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
// Counts every change of the 8-bit screen's system palette, so a back end
// knows when to present its windows again.
std::uint32_t GetSystemPaletteSerial();

// ---- Fonts and text (gdi_font.cpp, gdi_text.cpp) -----------------------------
HFONT CreateFontIndirectA(const LOGFONTA* font);
inline HFONT CreateFontIndirect(const LOGFONTA* font) { return CreateFontIndirectA(font); }
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* face);
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                        DWORD quality, DWORD pitchAndFamily, const char* face) {
  return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, face);
}
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
inline BOOL GetTextMetrics(HDC dc, TEXTMETRICA* metrics) { return GetTextMetricsA(dc, metrics); }
int GetTextFaceA(HDC dc, int size, char* face);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);
inline BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
  return GetTextExtentPoint32A(dc, text, count, size);
}
inline BOOL GetTextExtentPointA(HDC dc, const char* text, int count, SIZE* size) {
  return GetTextExtentPoint32A(dc, text, count, size);
}
BOOL GetTextExtentExPointA(HDC dc, const char* text, int count, int maxExtent, int* fit, int* extents, SIZE* size);
inline BOOL GetTextExtentExPoint(HDC dc, const char* text, int count, int maxExtent, int* fit, int* extents,
                                 SIZE* size) {
  return GetTextExtentExPointA(dc, text, count, maxExtent, fit, extents, size);
}
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths);
inline BOOL GetCharWidthA(HDC dc, UINT first, UINT last, INT* widths) { return GetCharWidth32A(dc, first, last, widths); }
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths);
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
inline BOOL TextOut(HDC dc, int x, int y, const char* text, int count) { return TextOutA(dc, x, y, text, count); }
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const INT* dx);
inline BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                       const INT* dx) {
  return ExtTextOutA(dc, x, y, options, rect, text, count, dx);
}
BOOL SetTextJustification(HDC dc, int extra, int breaks);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// Font enumeration. With DEFAULT_CHARSET asked, a face gives one entry per
// character set it covers; with a face name, only that face is listed.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType, LPARAM data);
int EnumFontFamiliesExA(HDC dc, const LOGFONTA* font, FONTENUMPROCA proc, LPARAM data, DWORD flags);
inline int EnumFontFamiliesEx(HDC dc, const LOGFONTA* font, FONTENUMPROCA proc, LPARAM data, DWORD flags) {
  return EnumFontFamiliesExA(dc, font, proc, data, flags);
}

// Fonts for this process only: .ttf, .fon, .fnt, and .fot naming a .ttf.
// Paths are host paths. Answers the number of faces added.
int AddFontResourceA(const char* path);
int AddFontResourceExA(const char* path, DWORD flags, void* reserved);
BOOL RemoveFontResourceA(const char* path);
BOOL RemoveFontResourceExA(const char* path, DWORD flags, void* reserved);

// The font folders the layer's own font configuration reads, replacing the
// host's: tests give the Liberation folder so results do not depend on what
// else a machine has installed. Without a call the host configuration is
// used. Fonts already created keep their faces.
void SetFontFolders(const std::vector<std::string>& folders);
// The face of the built-in test font, whose metrics are exact: at a cell
// height h (lfHeight h, or -h; 16 for 0) ascent = h * 3 / 4 (rounded down),
// descent = the rest, no leading; every character is h / 2 pixels wide (at
// least 1) and, except the space, draws as a box one pixel narrower than
// that, from the baseline up to the ascent.
inline constexpr const char* kTestFontFace = "KST Test Fixed";
// The system's font smoothing: fonts of DEFAULT_QUALITY are antialiased when
// it is on; ANTIALIASED_QUALITY and NONANTIALIASED_QUALITY override it.
void SetFontSmoothing(bool on);
bool GetFontSmoothing();

}  // namespace plat
