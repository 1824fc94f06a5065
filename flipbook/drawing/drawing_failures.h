// How often the drawing layer could not do what it was asked: a bitmap, device context, tile
// picture or graphics it did not get, a selection or copy that GDI refused. What was drawn then
// may be wrong (a tile without its painting, a frame that never reached the window), so the
// sprite surface compares the count around its drawing and, when it moved, makes what it shows
// anew at its next frame.
#pragma once

#include <cstdint>

namespace flipbook {

uint32_t DrawingFailures();
void NoteDrawingFailure();

// Around an event the layer raises: what the event has the plug-in draw is watched by the calls
// it makes, each for its own surface, so the failures noted meanwhile are left out of the count
// that the interrupted drawing's watch compares.
class DrawingFailuresApart {
 public:
  DrawingFailuresApart();
  ~DrawingFailuresApart();
  DrawingFailuresApart(const DrawingFailuresApart&) = delete;
  DrawingFailuresApart& operator=(const DrawingFailuresApart&) = delete;

 private:
  uint32_t before_;
};

}  // namespace flipbook
