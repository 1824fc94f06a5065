// One frame: which sprites are erased and drawn again, and which cells reach the window.
#include "renderer.h"

#include <algorithm>

#include "drawing_device.h"
#include "frame_plan.h"
#include "host_services.h"
#include "pod_list.h"

namespace flipbook {
namespace {

int16_t Short(int64_t v) {
  return static_cast<int16_t>(v);
}

SpriteRecord* At(SurfaceRecord* s, int32_t index) {
  return GrowArrayAt<SpriteRecord>(&s->Sprites, index);
}

// The sprite's place in the view and its size (its bitmap's).
struct ViewRect {
  int32_t u, v, w, h;
};
ViewRect InView(const SurfaceRecord* s, const SpriteRecord* sprite) {
  return {Wrap32(int64_t{sprite->X} - s->ScrollX), Wrap32(int64_t{sprite->Y} - s->ScrollY),
          sprite->Bitmap->width, sprite->Bitmap->height};
}

bool Visible(const ViewRect& r, int32_t width, int32_t height) {
  return r.u < width && Wrap32(int64_t{r.u} + r.w) >= 0 && r.v < height &&
         Wrap32(int64_t{r.v} + r.h) >= 0;
}

// An area of the frame, right and bottom exclusive.
struct Area {
  int32_t left, top, right, bottom;
};

Area Joined(const Area& a, const Area& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

int64_t Size(const Area& a) {
  return int64_t{a.right - a.left} * (a.bottom - a.top);
}

// Pixels that cost about as much to copy to the window as a copy of its own costs: measured
// under Wine into a real window, about 1.6 us a BitBlt and 0.1 ns a pixel of the window's own
// format (a 32-bit frame), some 16,000 pixels; a frame of another depth is converted as it is
// copied, at several times that a pixel. Two areas that add no more than that to their join go
// as one copy: the pixels between them are the same in the frame and on the window.
int64_t WorthACopy(const SurfaceRecord* s) {
  return s->FrameBuffer != nullptr && s->FrameBuffer->depth == 32 ? 16384 : 4096;
}

// What of a dirty cell has to reach the window: empty when nothing in it changed.
Area CellArea(const CellChange& c, int32_t column, int32_t row) {
  if (NothingChanged(c)) return {};
  if (WholeCell(c)) {
    return {kCellSize * column, kCellSize * row, kCellSize * (column + 1), kCellSize * (row + 1)};
  }
  return {c.left, c.top, c.right, c.bottom};
}

void CopyArea(SurfaceRecord* s, const Area& a) {
  s->Drawer->DrawToWindow(s->FrameBuffer, a.left, a.top, a.right - a.left, a.bottom - a.top,
                          s->Screen, a.left, a.top);
}

void CopyToWindow(SurfaceRecord* s) {
  if (s->Screen == nullptr) return;
  hostabi::HostRect r = {};
  host::GetControlBounds(s->Control, &r);
  const int32_t cw = r.right - r.left;
  const int32_t ch = r.bottom - r.top;
  const int32_t cells = s->GridColumns * s->GridRows;
  bool every = true;
  for (int32_t i = 0; s->DirtyGrid != nullptr && i < cells && every; ++i) {
    every = s->DirtyGrid[i] != 0;
  }
  const CellChange* changes = s->Screen->cellCount == cells ? s->Screen->cellChanges : nullptr;
  if (s->DirtyGrid == nullptr || every) {
    // One copy of the whole frame; of less when it is known that only that changed.
    Area a = {0, 0, cw, ch};
    if (s->DirtyGrid != nullptr && changes != nullptr) {
      a = {};
      for (int32_t i = 0; i < cells; ++i) {
        const Area c = CellArea(changes[i], i % s->GridColumns, i / s->GridColumns);
        if (c.right > c.left) a = a.right > a.left ? Joined(a, c) : c;
      }
      a.right = std::min(a.right, cw);
      a.bottom = std::min(a.bottom, ch);
    }
    if (a.right > a.left && a.bottom > a.top) CopyArea(s, a);
    for (int32_t i = 0; s->DirtyGrid != nullptr && i < cells; ++i) s->DirtyGrid[i] = 0;
    return;
  }
  // Of each dirty cell only what changed is copied: the rest already shows on the window as it
  // is in the frame. Neighbours in a row go as one copy while that copies little more than the
  // two would, or no more than a copy costs; then so do the copies of different rows: never more
  // copies than dirty cells. Without memory for the list, each row's go as they are found.
  const int64_t worth = WorthACopy(s);
  auto joins = [worth](const Area& a, const Area& b) {
    const Area joined = Joined(a, b);
    return Size(joined) * 4 <= (Size(a) + Size(b)) * 5 || Size(joined) - Size(a) - Size(b) <= worth;
  };
  PodList<Area> copies;
  bool asked = false, listed = false;  // room for the list, asked for with the first copy
  auto copy = [&](const Area& a) {
    if (!asked) {
      asked = true;
      listed = copies.reserve(static_cast<size_t>(cells));
    }
    if (!listed) {
      CopyArea(s, a);
      return;
    }
    for (Area& c : copies) {
      if (joins(c, a)) {
        c = Joined(c, a);
        return;
      }
    }
    copies.push_back(a);  // within the room reserved
  };
  for (int32_t row = 0; row < s->GridRows; ++row) {
    const int32_t first = row * s->GridColumns;
    Area pending = {};
    for (int32_t column = 0; column < s->GridColumns; ++column) {
      uint8_t& dirty = s->DirtyGrid[first + column];
      if (dirty == 0) continue;
      dirty = 0;
      Area a = CellArea(changes != nullptr ? changes[first + column] : CellChange{}, column, row);
      if (a.right <= a.left) continue;  // nothing in it changed
      // Cells are cut to the control's edge.
      a.right = std::min(a.right, cw);
      a.bottom = std::min(a.bottom, ch);
      if (pending.right > pending.left) {
        if (joins(pending, a)) {
          pending = Joined(pending, a);
          continue;
        }
        copy(pending);
      }
      pending = a;
    }
    if (pending.right > pending.left) copy(pending);
  }
  for (const Area& a : copies) CopyArea(s, a);
}

// Where the sprite was last drawn in the view; false when none of it was in the view.
bool ErasedArea(const SurfaceRecord* s, const SpriteRecord* sprite, ViewRect* r) {
  *r = {Wrap32(int64_t{sprite->LastX} - s->ScrollX), Wrap32(int64_t{sprite->LastY} - s->ScrollY),
        sprite->LastWidth, sprite->LastHeight};
  return Visible(*r, s->FrameBuffer->width, s->FrameBuffer->height);
}

// MarkDirty of an area, with what of it changed when that is known.
void MarkArea(SurfaceRecord* s, const ViewRect& r, const ChangedPixels* changed) {
  if (changed == nullptr) {
    MarkDirty(s, Short(r.u), Short(r.v), Short(r.w), Short(r.h));
  } else {
    MarkDirtyWhereChanged(s, Short(r.u), Short(r.v), Short(r.w), Short(r.h), *changed);
  }
}

// Where the sprite was drawn, for the next frame's erasure.
void NoteLast(SpriteRecord* sprite, const ViewRect& r) {
  sprite->LastX = sprite->X;
  sprite->LastY = sprite->Y;
  sprite->LastWidth = r.w;
  sprite->LastHeight = r.h;
  sprite->Changed = false;
}

// What DrawSprite notes of a sprite it has drawn (or that is not in the view).
void NoteDrawn(SurfaceRecord* s, SpriteRecord* sprite, const ViewRect& r,
               const ChangedPixels* changed = nullptr) {
  if (sprite->OnScreen) MarkArea(s, r, changed);
  NoteLast(sprite, r);
}

bool DrawnInView(const SpriteRecord* sprite) {
  return sprite->NeedsRedraw && sprite->OnScreen && sprite->Bitmap != nullptr;
}

// The most frames' worth of sprites that a frame drawn whole takes: measured on 32 x 32 sprites
// all moving in a 640 x 480 frame, it cost 0.7 to 0.95 of the other ways from 0.83 to four
// frames' worth, and more from five (under Wine, 1.08 at five and 1.14 at 6.7); at 0.4, 1.1 to
// 1.2.
constexpr int64_t kMostWholeFrames = 4;

// What decides how a frame's sprites are drawn, from one look at them.
struct DrawnSprites {
  int64_t area = 0;  // of the sprites drawn again in the view
  int32_t moved = 0, still = 0;
  bool everyOne = true;  // every sprite in the view is drawn again
  bool under = true;     // each of them can be copied under the layers
};

DrawnSprites LookAtSprites(SurfaceRecord* s) {
  DrawnSprites d;
  const int32_t n = s->Sprites.InUse;
  for (int32_t i = 0; i < n; ++i) {
    const SpriteRecord* sprite = At(s, i);
    if (!sprite->OnScreen || sprite->Bitmap == nullptr) continue;
    if (!sprite->NeedsRedraw) {
      d.everyOne = false;
      continue;
    }
    if (d.under && !s->Drawer->DrawsUnder(sprite->Bitmap, s->FrameBuffer)) d.under = false;
    d.area += int64_t{sprite->Bitmap->width} * sprite->Bitmap->height;
    if (sprite->NeedsErase || !sprite->WasOnScreen) {  // it moved, changed or came into view
      ++d.moved;
    } else {
      ++d.still;
    }
  }
  return d;
}

// The frame's erasures and drawing as Render's passes 5 and 6 give them, composed from the top
// sprite down: each pixel is written once by the sprite that ends on top of it, instead of by
// every sprite drawn over it in turn. The same calls note the same cells, in the same order.
// False, with nothing done, when some copy of the frame cannot go so.
bool DrawFromTop(SurfaceRecord* s, const DrawnSprites& drawn) {
  DrawingDevice* drawer = s->Drawer;
  OffscreenBitmap* frame = s->FrameBuffer;
  const int32_t n = s->Sprites.InUse;
  if (!drawn.under) return false;
  // Going from the top pays where the sprites drawn cover one another (their areas add up to
  // more than the frame) or where most of them are drawn again where they already show, which
  // changes few pixels; for a few sprites that all moved, the copies in order cost less.
  if (drawn.area < int64_t{frame->width} * frame->height && drawn.still < drawn.moved) return false;
  if (!drawer->BeginUnder(frame)) return false;
  // What each copy changed, for the window to take only that: a sprite's redraw at [i], its
  // erasure at [n + i]. Without memory for them, all of every copy counts as changed.
  PodList<ChangedPixels> changes;
  const bool known = changes.resize(2 * static_cast<size_t>(n));
  auto note = [&](size_t at, const pixels::ChangedArea& c) {
    if (known) changes[at] = {c.left, c.top, c.right, c.bottom};
  };
  // The background goes under the sprites too, unless the tile buffer cannot be copied so; then
  // it goes first, as the erasures do.
  const bool erasedUnder = drawer->DrawsUnder(s->TileBuffer, frame);
  if (!erasedUnder) {
    for (int32_t i = 0; i < n; ++i) {
      SpriteRecord* sprite = At(s, i);
      if (!sprite->NeedsErase) continue;
      EraseSprite(s, sprite);
      sprite->NeedsErase = false;
    }
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    const SpriteRecord* sprite = At(s, i);
    if (!DrawnInView(sprite)) continue;
    const ViewRect r = InView(s, sprite);
    note(static_cast<size_t>(i),
         drawer->DrawBitmapUnder(sprite->Bitmap, 0, 0, r.w, r.h, frame, r.u, r.v, i));
  }
  for (int32_t i = 0; erasedUnder && i < n; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (!sprite->NeedsErase) continue;
    ViewRect r;
    if (ErasedArea(s, sprite, &r)) {
      note(static_cast<size_t>(n + i),
           drawer->DrawBitmapUnder(s->TileBuffer, r.u + s->TileOriginX, r.v + s->TileOriginY, r.w,
                                   r.h, frame, r.u, r.v));
      MarkArea(s, r, known ? &changes[static_cast<size_t>(n + i)] : nullptr);
    }
    sprite->NeedsErase = false;
  }
  drawer->EndUnder(frame);
  for (int32_t i = 0; i < n; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (!sprite->NeedsRedraw) continue;
    if (sprite->Bitmap != nullptr)
      NoteDrawn(s, sprite, InView(s, sprite), known ? &changes[static_cast<size_t>(i)] : nullptr);
    sprite->NeedsRedraw = false;
  }
  return true;
}

// The sprites to be drawn again, in order. frameDirty: every cell of the frame is dirty with all
// of it changed (MarkDirty of the whole frame), so that the mark of a sprite that lies within the
// frame leaves the cells as they are, and is not made.
void DrawInOrder(SurfaceRecord* s, bool frameDirty = false) {
  const OffscreenBitmap* frame = s->FrameBuffer;
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (!sprite->NeedsRedraw) continue;
    const ViewRect r = frameDirty && sprite->Bitmap != nullptr ? InView(s, sprite) : ViewRect{};
    if (frameDirty && sprite->Bitmap != nullptr && sprite->OnScreen && r.u >= 0 && r.v >= 0 &&
        r.w <= frame->width - r.u && r.h <= frame->height - r.v) {
      s->Drawer->DrawBitmap(sprite->Bitmap, 0, 0, r.w, r.h, s->FrameBuffer, r.u, r.v);
      NoteLast(sprite, r);
    } else {
      DrawSprite(s, sprite);
    }
    sprite->NeedsRedraw = false;
  }
}

// The frame drawn again whole: the background over all of it, then every sprite in the view in
// order. Where every sprite in the view is to be drawn again anyway (all of them moved, or lie
// over one that did) and their areas add up to three quarters of the frame's or more, that costs
// less than an erasure for each and the copies from the top or in order: one copy of the
// background, and no reckoning of which sprite takes which pixel. Below that, the background
// copied where no sprite was costs more than the erasures. Up to kMostWholeFrames frames' worth:
// beyond that, every pixel written several times over costs more than the copies from the top,
// which write it once. The pixels are the same: the frame shows its world composed from scratch
// either way. The window then takes the frame in one copy. False, with nothing done, where it does
// not pay.
bool DrawWhole(SurfaceRecord* s, const DrawnSprites& drawn) {
  OffscreenBitmap* frame = s->FrameBuffer;
  const int32_t n = s->Sprites.InUse;
  const int64_t frameArea = int64_t{frame->width} * frame->height;
  if (!drawn.everyOne || drawn.area == 0 || 4 * drawn.area < 3 * frameArea ||
      drawn.area > kMostWholeFrames * frameArea) {
    return false;
  }
  s->Drawer->DrawBitmap(s->TileBuffer, s->TileOriginX, s->TileOriginY, frame->width, frame->height,
                        frame, 0, 0);
  // Every cell is dirty, all of it: what the erasures and the sprites note adds nothing.
  MarkDirty(s, 0, 0, Short(frame->width), Short(frame->height));
  for (int32_t i = 0; i < n; ++i) At(s, i)->NeedsErase = false;
  DrawInOrder(s, true);
  return true;
}

}  // namespace

void EraseSprite(SurfaceRecord* s, SpriteRecord* sprite) {
  if (s->FrameBuffer == nullptr) return;
  DrawingWatch watch(s);
  ViewRect r;
  if (!ErasedArea(s, sprite, &r)) return;
  s->Drawer->DrawBitmap(s->TileBuffer, r.u + s->TileOriginX, r.v + s->TileOriginY, r.w, r.h,
                        s->FrameBuffer, r.u, r.v);
  MarkDirty(s, Short(r.u), Short(r.v), Short(r.w), Short(r.h));
}

void DrawSprite(SurfaceRecord* s, SpriteRecord* sprite) {
  if (sprite->Bitmap == nullptr) return;
  const ViewRect r = InView(s, sprite);
  if (sprite->OnScreen)
    s->Drawer->DrawBitmap(sprite->Bitmap, 0, 0, r.w, r.h, s->FrameBuffer, r.u, r.v);
  NoteDrawn(s, sprite, r);
}

void Render(SurfaceRecord* s) {
  DrawingWatch watch(s);
  RepairIfDue(s);
  if (s->Drawer == nullptr || s->FrameBuffer == nullptr || s->TileBuffer == nullptr) return;
  const int32_t width = s->FrameBuffer->width, height = s->FrameBuffer->height;
  PlanFrame(s, width, height);
  const DrawnSprites drawn = LookAtSprites(s);
  if (!DrawWhole(s, drawn) && !DrawFromTop(s, drawn)) {
    const int32_t n = s->Sprites.InUse;
    for (int32_t i = 0; i < n; ++i) {
      SpriteRecord* sprite = At(s, i);
      if (!sprite->NeedsErase) continue;
      EraseSprite(s, sprite);
      sprite->NeedsErase = false;
    }
    DrawInOrder(s);
  }
  CopyToWindow(s);
}

}  // namespace flipbook
