#pragma once
// The basic types of the platform contract. Publications store the numbers
// of the desktop system the player was designed for (colour values, styles,
// message numbers, key codes), so the layer keeps its type names and widths.
// Everything lives in namespace plat.

#include <cstdint>

namespace plat {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

// A handle is a small typed value indexing a table of the layer's, with a
// generation count in its high bits so a stale handle is detected, never
// dereferenced. 32 bits wide because stored records and messages carry them.
// Zero is the null handle.
template <class Tag>
struct Handle {
  std::uint32_t value = 0;

  constexpr Handle() = default;
  constexpr explicit Handle(std::uint32_t v) : value(v) {}
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(Handle, Handle) = default;
};

struct WindowTag;
struct DeviceContextTag;
struct GdiObjectTag;
struct GlobalTag;
struct CursorTag;
struct IconTag;
struct ModuleTag;

using HWND = Handle<WindowTag>;
using HDC = Handle<DeviceContextTag>;
using HGLOBAL = Handle<GlobalTag>;
using HCURSOR = Handle<CursorTag>;
using HICON = Handle<IconTag>;
using HMODULE = Handle<ModuleTag>;
using HINSTANCE = HMODULE;

// Every graphics object handle is also an HGDIOBJ (SelectObject, DeleteObject
// take one); the typed forms convert to it implicitly and back explicitly.
struct HGDIOBJ : Handle<GdiObjectTag> {
  using Handle::Handle;
  constexpr HGDIOBJ() = default;
};
#define PLAT_GDI_HANDLE(Name)                                   \
  struct Name : HGDIOBJ {                                       \
    constexpr Name() = default;                                 \
    constexpr explicit Name(std::uint32_t v) : HGDIOBJ(v) {}    \
    constexpr explicit Name(HGDIOBJ h) : HGDIOBJ(h.value) {}    \
  }
PLAT_GDI_HANDLE(HBITMAP);
PLAT_GDI_HANDLE(HPEN);
PLAT_GDI_HANDLE(HBRUSH);
PLAT_GDI_HANDLE(HFONT);
PLAT_GDI_HANDLE(HRGN);
PLAT_GDI_HANDLE(HPALETTE);
#undef PLAT_GDI_HANDLE

}  // namespace plat
