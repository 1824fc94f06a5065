// A plug-in that puts the drawing layer within a test's reach: a control for window targets and
// the PaintTile event, and a global method for each operation. Bitmaps and targets are handed
// out as small numbers. Every host loads a private copy, so each test meets the shared tile
// picture unmade.
#include <vector>

#include "drawing_device.h"
#include "host_services.h"
#include "probe_fields.h"
#include "registration.h"
#include "tile_picture.h"
#include "win32_api.h"

namespace {

using namespace hostbinding;
using flipbook::OffscreenBitmap;
using flipbook::WindowTarget;

// Each operation turns its numbers into pointers, calls the one shared device and hands back a
// plain integer, so a test script never holds a native pointer. Bitmaps and window targets sit in
// two separate tables that own their objects, and a number is an index plus one into one of them.
// Since both tables count from 1, bitmap 1 and target 1 can exist together, and the parameter's
// position decides which is meant. PluginRegister announces the control and then the methods that
// work on it.
flipbook::DrawingDevice gDevice;
std::vector<OffscreenBitmap*> gBitmaps;
std::vector<WindowTarget*> gTargets;

// Takes ownership of the object and returns its number, which is the table's size after the push,
// so the first object gets 1. Zero is left free to report that the device returned null, and
// nothing is stored in that case.
template <class T>
int32_t Keep(std::vector<T*>& table, T* object) {
  if (object == nullptr) return 0;
  table.push_back(object);
  return static_cast<int32_t>(table.size());
}

// Yields null for zero, negative numbers, numbers past the end and objects already forgotten,
// whose slots hold null. With three entries, 3 reads index 2 and 4 is refused.
template <class T>
T* Find(const std::vector<T*>& table, int32_t handle) {
  if (handle <= 0 || static_cast<size_t>(handle) > table.size()) return nullptr;
  return table[handle - 1];
}

// Deletes the object but keeps its slot, because erasing it would shift every later number. After
// three Keeps, forgetting 2 empties index 1, number 3 still works and the next Keep returns 4.
// Forgetting the same number again finds null and does nothing.
template <class T>
void Forget(std::vector<T*>& table, int32_t handle) {
  if (T* object = Find(table, handle)) {
    delete object;
    table[handle - 1] = nullptr;
  }
}

// --- ProbeCanvas: a control with a PaintTile event --------------------------------------------

EventRecord gCanvasEvents[] = {
    {Text("PaintTile(g As Graphics, xpos As Integer, ypos as Integer)"), 0},
};
BehaviourRecord gCanvasBehaviour = {};

// Words: version, name, instance size, flags, toolbar pictures, default size, properties and
// count, methods and count, events and count, behaviour, instance-data offset.
// clang-format off
ControlRecord gCanvas = {hostabi::kRecordVersion, Text("ProbeCanvas"), 0, 0, 0, 0, 256, 192,
                         0, 0, 0, 0, reinterpret_cast<Word>(gCanvasEvents), 1,
                         reinterpret_cast<Word>(&gCanvasBehaviour), 0};
// clang-format on

// --- The layer's operations --------------------------------------------------------------------

int32_t ProbeNewPictureBitmap(REALobject picture, int32_t depth, int32_t withMask) {
  // Only the low byte of the Boolean counts, so 1 asks for a mask and 0x100 does not.
  return Keep(gBitmaps, gDevice.NewPictureBitmap(picture, static_cast<int16_t>(depth),
                                                 (withMask & 0xFF) != 0));
}

int32_t ProbeNewBlankBitmap(int32_t width, int32_t height, int32_t depth) {
  return Keep(gBitmaps,
              gDevice.NewBlankBitmap(static_cast<int16_t>(width), static_cast<int16_t>(height),
                                     static_cast<int16_t>(depth)));
}

int32_t ProbeNewFrameBitmap(int32_t width, int32_t height, int32_t depth) {
  return Keep(gBitmaps,
              gDevice.NewFrameBitmap(static_cast<int16_t>(width), static_cast<int16_t>(height),
                                     static_cast<int16_t>(depth)));
}

void ProbeDeleteBitmap(int32_t bitmap) {
  Forget(gBitmaps, bitmap);
}

// An unknown number and an unknown field both give -1, as do kLeft and kTop, which only targets
// have. The hasMask flag and the presence of a mask bitmap are reported separately, so a test can
// tell one from the other.
int32_t ProbeBitmapField(int32_t bitmap, int32_t field) {
  const OffscreenBitmap* b = Find(gBitmaps, bitmap);
  if (b == nullptr) return -1;
  switch (field) {
    case probe::kWidth:
      return b->width;
    case probe::kHeight:
      return b->height;
    case probe::kDepth:
      return b->depth;
    case probe::kHasMask:
      return b->hasMask ? 1 : 0;
    case probe::kHasDib:
      return b->dib != nullptr ? 1 : 0;
    case probe::kHasMaskBitmap:
      return b->mask != nullptr ? 1 : 0;
    default:
      return -1;
  }
}

// The colour at (x, y) of the bitmap or of its mask, as 0xRRGGBB; -1 outside.
int32_t ProbePixel(int32_t bitmap, int32_t x, int32_t y, int32_t ofMask) {
  const OffscreenBitmap* b = Find(gBitmaps, bitmap);
  HBITMAP pixels = b == nullptr ? nullptr : (ofMask & 0xFF) ? b->mask : b->dib;
  // Covers an unknown number as well as a bitmap that lacks the requested part, before any DC is
  // created.
  if (pixels == nullptr) return -1;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, pixels);
  const COLORREF c = GetPixel(dc, x, y);
  // The bitmap must leave the temporary DC before that is deleted: GDI lets a bitmap be selected
  // into only one memory DC at a time and won't delete one that is still selected.
  if (previous) SelectObject(dc, previous);
  DeleteDC(dc);
  // CLR_INVALID is 0xFFFFFFFF, which no real colour equals, since white is 0x00FFFFFF.
  if (c == CLR_INVALID) return -1;
  // A COLORREF keeps red in its lowest byte, so the order is reversed here: 0x00332211 comes back
  // as 0x112233.
  return static_cast<int32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
}

// Through the virtual operations of the abstract image, as the sprite surface calls them.
int32_t ProbeIsOpaqueAt(int32_t bitmap, int32_t x, int32_t y) {
  // The conversion to the base pointer keeps null as null. An unknown number therefore answers 0,
  // the same as a pixel that is not opaque.
  flipbook::OffscreenImage* image = Find(gBitmaps, bitmap);
  return image && image->IsOpaqueAt(static_cast<int16_t>(x), static_cast<int16_t>(y)) ? 1 : 0;
}

void ProbeScrollContents(int32_t bitmap, int32_t dx, int32_t dy) {
  if (flipbook::OffscreenImage* image = Find(gBitmaps, bitmap))
    image->ScrollContents(static_cast<int16_t>(dx), static_cast<int16_t>(dy));
}

void ProbeDrawBitmap(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                     int32_t destination, int32_t destX, int32_t destY) {
  // Numbers that find nothing are passed on as null pointers, not filtered here, so a test can
  // also see how the layer itself treats a missing source or destination.
  gDevice.DrawBitmap(Find(gBitmaps, source), srcX, srcY, width, height, Find(gBitmaps, destination),
                     destX, destY);
}

// A frame composed from the top: Begin, copies under one another (a slot of -1 for none), End.
int32_t ProbeBeginUnder(int32_t frame) {
  return gDevice.BeginUnder(Find(gBitmaps, frame)) ? 1 : 0;
}

void ProbeDrawBitmapUnder(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                          int32_t frame, int32_t destX, int32_t destY, int32_t slot) {
  gDevice.DrawBitmapUnder(Find(gBitmaps, source), srcX, srcY, width, height, Find(gBitmaps, frame),
                          destX, destY, slot);
}

void ProbeEndUnder(int32_t frame) {
  gDevice.EndUnder(Find(gBitmaps, frame));
}

void ProbeDrawTiled(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                    int32_t destination, int32_t destX, int32_t destY) {
  // Unlike in ProbeDrawBitmap, the coordinates and sizes are narrowed to 16 bits first, so 40000
  // would arrive as -25536.
  gDevice.DrawTiled(Find(gBitmaps, source), static_cast<int16_t>(srcX), static_cast<int16_t>(srcY),
                    static_cast<int16_t>(width), static_cast<int16_t>(height),
                    Find(gBitmaps, destination), static_cast<int16_t>(destX),
                    static_cast<int16_t>(destY));
}

int32_t ProbeNewWindowTarget(REALobject control) {
  return Keep(gTargets, gDevice.NewWindowTarget(control));
}

void ProbeDeleteTarget(int32_t target) {
  Forget(gTargets, target);
}

// Shares its field numbers with ProbeBitmapField: kWidth and kHeight serve both, while kDepth and
// the mask and DIB fields give -1 here.
int32_t ProbeTargetField(int32_t target, int32_t field) {
  const WindowTarget* t = Find(gTargets, target);
  if (t == nullptr) return -1;
  switch (field) {
    case probe::kLeft:
      return t->left;
    case probe::kTop:
      return t->top;
    case probe::kWidth:
      return t->width;
    case probe::kHeight:
      return t->height;
    default:
      return -1;
  }
}

void ProbeDrawToWindow(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                       int32_t target, int32_t destX, int32_t destY) {
  // The source number is looked up among the bitmaps and the target number among the window
  // targets.
  gDevice.DrawToWindow(Find(gBitmaps, source), srcX, srcY, width, height, Find(gTargets, target),
                       destX, destY);
}

// Paints one tile as the sprite surface does: with the control's PaintTile implementation.
void ProbeRenderTile(int32_t bitmap, REALobject control, int32_t column, int32_t row, int32_t x,
                     int32_t y) {
  // Entry 0 is PaintTile, so an event added to the table has to go after it. The implementation is
  // fetched for this control on each call, and the control is passed along with it to RenderTile.
  HostFunction paintTile = host::GetEventInstance(control, gCanvasEvents[0].hostWord);
  if (flipbook::OffscreenImage* image = Find(gBitmaps, bitmap))
    image->RenderTile(paintTile, control, column, row, static_cast<int16_t>(x),
                      static_cast<int16_t>(y));
}

// A new reference to the shared tile picture, or nil.
REALobject ProbeTilePicture() {
  REALobject picture = flipbook::TilePicture();
  // The extra lock gives the caller a reference of its own; without it, releasing the returned
  // picture would use up a reference that the shared one relies on. Nil is returned unlocked.
  if (picture) host::REALLockObject(picture);
  return picture;
}

int32_t ProbeTilePictureDepth() {
  return flipbook::TilePictureDepth();
}

// Each entry ties a function's address to the declaration that scripts see. The text is only a
// string to the compiler, so a changed parameter list must be changed in both places, in the same
// order. Booleans are declared as such here but travel as int32_t in the functions.
MethodRecord gProbeMethods[] = {
    {Fn(&ProbeNewPictureBitmap), 0,
     Text("ProbeNewPictureBitmap(p as Picture, depth as Integer, withMask as Boolean) as Integer"),
     0},
    {Fn(&ProbeNewBlankBitmap), 0,
     Text("ProbeNewBlankBitmap(width as Integer, height as Integer, depth as Integer) as Integer"),
     0},
    {Fn(&ProbeNewFrameBitmap), 0,
     Text("ProbeNewFrameBitmap(width as Integer, height as Integer, depth as Integer) as Integer"),
     0},
    {Fn(&ProbeDeleteBitmap), 0, Text("ProbeDeleteBitmap(b as Integer)"), 0},
    {Fn(&ProbeBitmapField), 0, Text("ProbeBitmapField(b as Integer, field as Integer) as Integer"),
     0},
    {Fn(&ProbePixel), 0,
     Text("ProbePixel(b as Integer, x as Integer, y as Integer, ofMask as Boolean) as Integer"), 0},
    {Fn(&ProbeIsOpaqueAt), 0,
     Text("ProbeIsOpaqueAt(b as Integer, x as Integer, y as Integer) as Boolean"), 0},
    {Fn(&ProbeScrollContents), 0,
     Text("ProbeScrollContents(b as Integer, dx as Integer, dy as Integer)"), 0},
    {Fn(&ProbeDrawBitmap), 0,
     Text("ProbeDrawBitmap(source as Integer, srcX as Integer, srcY as Integer, width as Integer, "
          "height as Integer, destination as Integer, destX as Integer, destY as Integer)"),
     0},
    {Fn(&ProbeBeginUnder), 0, Text("ProbeBeginUnder(frame as Integer) as Integer"), 0},
    {Fn(&ProbeDrawBitmapUnder), 0,
     Text("ProbeDrawBitmapUnder(source as Integer, srcX as Integer, srcY as Integer, width as "
          "Integer, height as Integer, frame as Integer, destX as Integer, destY as Integer, slot "
          "as Integer)"),
     0},
    {Fn(&ProbeEndUnder), 0, Text("ProbeEndUnder(frame as Integer)"), 0},
    {Fn(&ProbeDrawTiled), 0,
     Text("ProbeDrawTiled(source as Integer, srcX as Integer, srcY as Integer, width as Integer, "
          "height as Integer, destination as Integer, destX as Integer, destY as Integer)"),
     0},
    {Fn(&ProbeNewWindowTarget), 0, Text("ProbeNewWindowTarget(control as ProbeCanvas) as Integer"),
     0},
    {Fn(&ProbeDeleteTarget), 0, Text("ProbeDeleteTarget(t as Integer)"), 0},
    {Fn(&ProbeTargetField), 0, Text("ProbeTargetField(t as Integer, field as Integer) as Integer"),
     0},
    {Fn(&ProbeDrawToWindow), 0,
     Text("ProbeDrawToWindow(source as Integer, srcX as Integer, srcY as Integer, width as "
          "Integer, height as Integer, t as Integer, destX as Integer, destY as Integer)"),
     0},
    {Fn(&ProbeRenderTile), 0,
     Text("ProbeRenderTile(b as Integer, control as ProbeCanvas, column as Integer, row as "
          "Integer, x as Integer, y as Integer)"),
     0},
    {Fn(&ProbeTilePicture), 0, Text("ProbeTilePicture() as Picture"), 0},
    {Fn(&ProbeTilePictureDepth), 0, Text("ProbeTilePictureDepth() as Integer"), 0},
};

}  // namespace

// The control goes first because some method declarations name ProbeCanvas as a parameter type.
// The loop variable is a reference so that each registered address is that of the static table's
// entry; a copy would be gone after its pass through the loop.
void PluginRegister() {
  RegisterControlRecord(&gCanvas);
  for (MethodRecord& method : gProbeMethods) RegisterMethodRecord(&method);
}
