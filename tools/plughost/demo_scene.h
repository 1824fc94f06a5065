// What the Flipbook demos share of their scene: the pictures and the program's PaintTile.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host_sim.h"

namespace plughost {

// A demo option's whole decimal text, within low ... high.
inline bool ParseWhole(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

inline constexpr int kSpriteSize = 32;

// A disc of one colour on white, so that the corners are transparent.
inline hostsim::ObjectRef Disc(hostsim::Host& host, uint32_t rgb, uint32_t ring) {
  hostsim::ObjectRef p = host.newPicture(kSpriteSize, kSpriteSize, 32);
  host.fillPicture(p.get(), 0, 0, kSpriteSize, kSpriteSize, 0xFFFFFF);
  const double r = kSpriteSize / 2.0;
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      const double d = dx * dx + dy * dy;
      if (d <= r * r) host.fillPicture(p.get(), x, y, 1, 1, d >= (r - 3) * (r - 3) ? ring : rgb);
    }
  }
  return p;
}

// A backdrop whose period is not the tiles': soft diagonal bands.
inline hostsim::ObjectRef Backdrop(hostsim::Host& host) {
  constexpr int kSize = 96;
  hostsim::ObjectRef p = host.newPicture(kSize, kSize, 32);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int band = ((x + y) / 12) % 4;
      const uint32_t shade = 0x30 + static_cast<uint32_t>(band) * 0x10;
      host.fillPicture(p.get(), x, y, 1, 1, (shade / 2) << 16 | shade << 8 | (shade + 0x30));
    }
  }
  return p;
}

// The program's PaintTile: tiles with a visible grid and a mark on some.
inline void PaintGrid(hostsim::Host& host, REALobject control) {
  host.setEventHandler<REALobject, int32_t, int32_t>(
      control, "PaintTile", [&host](REALobject, REALobject g, int32_t column, int32_t row) {
        host.fillGraphics(g, 0, 0, 64, 1, 0x202020);
        host.fillGraphics(g, 0, 0, 1, 64, 0x202020);
        const uint32_t hash = static_cast<uint32_t>(column * 73856093 ^ row * 19349663);
        if (hash % 5 == 0) host.fillGraphics(g, 24, 24, 16, 16, 0x708090);
      });
}

}  // namespace plughost
