// Fonts and text (to come): the layer's font objects.

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace gdi {
struct FontImpl {};
FontObj::~FontObj() = default;
}  // namespace gdi

using namespace gdi;

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return HFONT{};
  InitStockObjects();
  auto f = std::make_unique<FontObj>();
  f->log = *font;
  return HFONT{AddObject(std::move(f))};
}

}  // namespace plat
