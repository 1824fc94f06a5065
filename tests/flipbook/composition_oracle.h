// The composition oracle: what a surface's window must show, composed from scratch. The
// background is the backdrop repeated over the world and, over each tile, the bar that PaintBars
// paints there (the same way every time); over it every sprite with a picture, in priority
// order, through its white-keyed mask.
//
// It holds for sprites of distinct priorities whose priorities did not change since they were
// last drawn: among equal priorities the sprite drawn last stays on top, and a new Priority
// shows only where sprites are next drawn, by design. Shared by the composition test and the
// sprite surface's fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host_sim.h"
#include "sprite_records.h"

namespace composition {

using flipbook::SpriteRecord;
using flipbook::SurfaceRecord;
using hostsim::ObjectRef;

inline constexpr uint32_t kWhite = 0xFFFFFF;

// A picture as the oracle knows it: its pixels, white where the sprite is transparent.
struct Model {
  ObjectRef picture;
  int32_t width, height;
  std::vector<uint32_t> pixels;
};

// A depth-32 picture of one colour with white corners, and for pattern 1 a white stripe through
// the middle.
inline Model MakeModel(hostsim::Host& host, int32_t width, int32_t height, uint32_t rgb,
                       int pattern) {
  Model m{host.newPicture(width, height, 32), width, height, {}};
  host.fillPicture(m.picture.get(), 0, 0, width, height, rgb);
  const int32_t c = std::min(width, height) / 4;
  for (int32_t x : {0, width - c}) {
    for (int32_t y : {0, height - c}) host.fillPicture(m.picture.get(), x, y, c, c, kWhite);
  }
  if (pattern == 1) host.fillPicture(m.picture.get(), 0, height / 2, width, 2, kWhite);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      m.pixels.push_back(host.picturePixel(m.picture.get(), x, y));
  }
  return m;
}

inline const Model* ModelOf(const std::vector<Model>& models, REALobject picture) {
  for (const Model& m : models) {
    if (m.picture.get() == picture) return &m;
  }
  return nullptr;
}

// Two backdrops of four squares each, of sizes that do not repeat with the tiles, so that a tile
// shifted by whole tiles shows.
enum class Backdrop { Squares, Wide };

struct BackdropLayout {
  int32_t width, height;
  uint32_t rgb[4];  // top left, top right, bottom left, bottom right
};

inline BackdropLayout LayoutOf(Backdrop kind) {
  if (kind == Backdrop::Wide) return {56, 36, {0x503010, 0x105030, 0x301050, 0x505010}};
  return {48, 40, {0x203040, 0x405060, 0x607080, 0x102030}};
}

inline ObjectRef MakeBackdrop(hostsim::Host& host, Backdrop kind = Backdrop::Squares) {
  const BackdropLayout l = LayoutOf(kind);
  const int32_t w = l.width / 2, h = l.height / 2;
  ObjectRef b = host.newPicture(l.width, l.height, 32);
  host.fillPicture(b.get(), 0, 0, w, h, l.rgb[0]);
  host.fillPicture(b.get(), w, 0, w, h, l.rgb[1]);
  host.fillPicture(b.get(), 0, h, w, h, l.rgb[2]);
  host.fillPicture(b.get(), w, h, w, h, l.rgb[3]);
  return b;
}

inline uint32_t BackdropAt(int32_t wx, int32_t wy, Backdrop kind = Backdrop::Squares) {
  const BackdropLayout l = LayoutOf(kind);
  const int32_t x = ((wx % l.width) + l.width) % l.width;
  const int32_t y = ((wy % l.height) + l.height) % l.height;
  return l.rgb[(y < l.height / 2 ? 0 : 2) + (x < l.width / 2 ? 0 : 1)];
}

// What PaintTile paints over tile (column, row): a bar whose place and colour follow the tile's
// number, so that a tile painted at the wrong place shows.
struct Bar {
  int32_t x, y, width, height;
  uint32_t rgb;
};
inline Bar BarOf(int32_t column, int32_t row) {
  const int32_t c = ((column % 5) + 5) % 5, r = ((row % 3) + 3) % 3;
  return {
      4 + 9 * c, 6 + 13 * r, 20, 9,
      0xA00000u | (static_cast<uint32_t>(column & 0x7F) << 8) | static_cast<uint32_t>(row & 0x7F)};
}
inline int32_t TileOf(int32_t v) {
  return v >= 0 ? v / 64 : -static_cast<int32_t>((-int64_t{v} + 63) / 64);
}
inline uint32_t BackgroundAt(int32_t wx, int32_t wy, Backdrop kind = Backdrop::Squares) {
  const int32_t c = TileOf(wx), r = TileOf(wy);
  const Bar bar = BarOf(c, r);
  const int32_t x = wx - 64 * c, y = wy - 64 * r;
  if (x >= bar.x && x < bar.x + bar.width && y >= bar.y && y < bar.y + bar.height) return bar.rgb;
  return BackdropAt(wx, wy, kind);
}

inline void PaintBars(hostsim::Host& host, const ObjectRef& surface) {
  host.setEventHandler<REALobject, int32_t, int32_t>(
      surface.get(), "PaintTile", [&host](REALobject, REALobject g, int32_t column, int32_t row) {
        const Bar bar = BarOf(column, row);
        host.fillGraphics(g, bar.x, bar.y, bar.width, bar.height, bar.rgb);
      });
}

// a + b as the host's 32-bit integers add, wrapping.
inline int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline SurfaceRecord* RecordOf(hostsim::Host& host, const ObjectRef& surface) {
  return reinterpret_cast<SurfaceRecord*>(host.instanceData(surface.get()));
}

// The surface's sprites in drawing order.
inline std::vector<SpriteRecord*> Listed(hostsim::Host& host, const ObjectRef& surface) {
  const flipbook::GrowArray& list = RecordOf(host, surface)->Sprites;
  std::vector<SpriteRecord*> out;
  for (int32_t i = 0; i < list.InUse; ++i) out.push_back(static_cast<SpriteRecord*>(list.Items[i]));
  return out;
}

// The first pixel where the window differs from the composition, as text; empty when none.
inline std::string Compare(hostsim::Host& host, const ObjectRef& surface,
                           const std::vector<Model>& models, Backdrop kind = Backdrop::Squares) {
  const hostabi::HostRect r = host.controlBounds(surface.get());
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return "";
  const SurfaceRecord* s = RecordOf(host, surface);
  std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
  for (int32_t v = 0; v < height; ++v) {
    for (int32_t u = 0; u < width; ++u) {
      expected[v * width + u] = BackgroundAt(Add32(u, s->ScrollX), Add32(v, s->ScrollY), kind);
    }
  }
  std::vector<SpriteRecord*> sprites = Listed(host, surface);
  std::stable_sort(sprites.begin(), sprites.end(),
                   [](auto* a, auto* b) { return a->Priority < b->Priority; });
  for (const SpriteRecord* sprite : sprites) {
    const Model* m = ModelOf(models, sprite->Image);
    if (m == nullptr) continue;
    const int32_t u0 = Add32(sprite->X, -s->ScrollX), v0 = Add32(sprite->Y, -s->ScrollY);
    for (int32_t y = 0; y < m->height; ++y) {
      for (int32_t x = 0; x < m->width; ++x) {
        const int64_t u = int64_t{u0} + x, v = int64_t{v0} + y;
        const uint32_t p = m->pixels[y * m->width + x];
        if (u >= 0 && u < width && v >= 0 && v < height && p != kWhite) {
          expected[v * width + u] = p;
        }
      }
    }
  }
  for (int32_t v = 0; v < height; ++v) {
    for (int32_t u = 0; u < width; ++u) {
      const uint32_t seen = host.windowPixel(surface.get(), r.left + u, r.top + v);
      if (seen != expected[v * width + u]) {
        return std::to_string(u) + "," + std::to_string(v) + ": window " + std::to_string(seen) +
               ", composed " + std::to_string(expected[v * width + u]);
      }
    }
  }
  return "";
}

// The references the ledger may still hold once everything is closed: the library's shared tile
// picture, which lives as long as the library (at most one).
inline std::vector<const void*> KeptTilePictures(const hostsim::Host& host) {
  std::vector<const void*> kept;
  for (const hostsim::LedgerEntry& e : host.outstanding()) {
    if (e.what.find("Picture 64x64") == 0 && e.where.find("via newPicture") != std::string::npos)
      kept.push_back(e.handle);
  }
  return kept;
}

}  // namespace composition
