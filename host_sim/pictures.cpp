// Pictures, graphics objects and window surfaces: the host's side of drawing.
#include "pixel_surfaces.h"

#include <algorithm>
#include <cstring>

namespace hostsim {
namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kLargestSide = 32767;  // sizes cross as 16-bit values

// Set while the host itself copies into a window surface, which it records by itself.
bool gHostCopy = false;

}  // namespace

// The list is allocated once and not freed, so a surface destroyed during program exit can still
// take itself out of it. Its pointers own nothing; ~PixelSurface removes them.
std::vector<PixelSurface*>& Windows() {
  static auto* windows = new std::vector<PixelSurface*>;
  return *windows;
}

// Gives null for a side outside 1 to 32767, a depth not listed, or a GDI failure. After a failure
// partway, ~PixelSurface cleans up what was already made, since it tests the DC and the bitmap
// separately.
std::shared_ptr<PixelSurface> MakeSurface(int width, int height, int depth) {
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return nullptr;
  if (depth != 1 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  // Room for the header and a full 256-entry colour table. It starts zeroed, so entries not set
  // below are black.
  std::vector<unsigned char> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  // A negative height asks GDI for top-down rows. FillSurface and ReadImage depend on it when they
  // find row y at y * stride.
  header->biHeight = -height;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(depth);
  auto* colours = reinterpret_cast<RGBQUAD*>(block.data() + sizeof(BITMAPINFOHEADER));
  if (depth == 8) {
    // The host's 8-bit pictures use the same 6 x 6 x 6 cube as the plug-ins' bitmaps.
    for (int i = 0; i < 216; ++i)
      colours[i] = {static_cast<BYTE>(51 * (i % 6)), static_cast<BYTE>(51 * ((i / 6) % 6)),
                    static_cast<BYTE>(51 * (i / 36)), 0};
  } else if (depth == 1) {
    // Entry 0 stays black, so a set bit is white.
    colours[1] = {255, 255, 255, 0};
  }
  auto surface = std::make_shared<PixelSurface>();
  void* bits = nullptr;
  surface->bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block.data()),
                                     DIB_RGB_COLORS, &bits, nullptr, 0);
  if (surface->bitmap == nullptr) return nullptr;
  surface->dc = CreateCompatibleDC(nullptr);
  if (surface->dc == nullptr) return nullptr;
  // The DC's former bitmap is kept because the destructor has to select it back before the DC and
  // the bitmap are deleted.
  surface->previous = SelectObject(surface->dc, surface->bitmap);
  surface->bits = static_cast<unsigned char*>(bits);
  surface->width = width;
  surface->height = height;
  surface->depth = depth;
  // Rows are padded to whole 32-bit words. At width 5 and depth 24 that is (120 + 31) / 32 = 4
  // words, or 16 bytes for 15 bytes of pixels.
  surface->stride = ((width * depth + 31) / 32) * 4;
  return surface;
}

namespace {

// Fills a rectangle with what the surface's depth stores for the colour.
void FillSurface(PixelSurface& s, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t rgb) {
  // Clips to the surface in 64 bits, so x + width cannot overflow. With x = -5 and width = 20,
  // columns 0 to 14 are filled. A zero or negative size leaves nothing and returns below.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + width, s.width);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + height, s.height);
  if (x0 >= x1 || y0 >= y1) return;
  // Colours come in as 0xRRGGBB, while COLORREF keeps red in the low byte: 0xFF8000 becomes
  // 0x0080FF.
  const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  // At depth 1 several pixels share a byte, so the byte copies below cannot be used and each pixel
  // goes through GDI.
  if (s.depth < 8 || s.bits == nullptr) {  // a real window has no bits of the host's own
    for (int64_t py = y0; py < y1; ++py)
      for (int64_t px = x0; px < x1; ++px)
        SetPixel(s.dc, static_cast<int>(px), static_cast<int>(py), colour);
    return;
  }
  // One pixel through GDI, for the value this depth stores; then that value everywhere.
  SetPixel(s.dc, static_cast<int>(x0), static_cast<int>(y0), colour);
  // Two, three or four bytes for depths 16, 24 and 32, and one for depth 8, so value always has
  // room.
  const int bytes = s.depth / 8;
  unsigned char value[4];
  std::memcpy(value, s.bits + y0 * s.stride + x0 * bytes, bytes);
  for (int64_t py = y0; py < y1; ++py) {
    unsigned char* row = s.bits + py * s.stride;
    for (int64_t px = x0; px < x1; ++px) std::memcpy(row + px * bytes, value, bytes);
  }
}

// Turns GDI's colour back into 0xRRGGBB. A point GDI cannot read, such as one outside the surface,
// gives kNoPixel.
uint32_t SurfacePixel(const PixelSurface& s, int32_t x, int32_t y) {
  const COLORREF c = GetPixel(s.dc, x, y);
  if (c == CLR_INVALID) return kNoPixel;
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

bool IsClass(Host& host, const SimObject* o, const char* name) {
  return o != nullptr && host.impl().classes[o->classIndex].name == name;
}

bool IsControl(Host& host, const SimObject* o) {
  return o != nullptr && host.impl().classes[o->classIndex].isControl;
}

// A live object of the class, or null with a problem; nil is no problem.
SimObject* Expect(Host& host, REALobject object, const char* className, const char* service) {
  if (object == nullptr) return nullptr;
  SimObject* live = LiveObject(host, object);
  if (live != nullptr && IsClass(host, live, className)) return live;
  host.addProblem(std::string(service) + " of " +
                  (live ? "a " + host.impl().classes[live->classIndex].name : "an object") +
                  (live ? "" : " that is not alive") + ", not a " + className + " (" +
                  DescribeCaller(host.impl()) + ")");
  return nullptr;
}

SimObject* ExpectControl(Host& host, REALobject control, const char* service) {
  if (control == nullptr) return nullptr;
  SimObject* live = LiveObject(host, control);
  // IsControl accepts null, so a dead handle and a live object of another kind both end in the
  // problem below.
  if (IsControl(host, live)) return live;
  host.addProblem(std::string(service) + " of something that is not a live control (" +
                  DescribeCaller(host.impl()) + ")");
  return nullptr;
}

}  // namespace

// The first request settles the bounds at position 0, 0 with the class's default size, or 0 by 0
// when the registry does not know the class. They are stored, so later changes start from them.
hostabi::HostRect BoundsOf(Host& host, SimObject* control) {
  DrawingData* d = DrawingOf(control, true);
  if (!d->hasBounds) {
    const SimClass& c = host.impl().classes[control->classIndex];
    const ClassInfo* info = host.registry().findClass(c.name);
    const auto width = static_cast<int16_t>(info ? info->defaultWidth : 0);
    const auto height = static_cast<int16_t>(info ? info->defaultHeight : 0);
    // The order is top, left, bottom, right, so height comes before width.
    d->bounds = {0, 0, height, width};
    d->hasBounds = true;
  }
  return d->bounds;
}

namespace {

// Makes the control's window surface on first use and returns the same one afterwards. Its size is
// fixed at that moment: changing the bounds later does not resize it.
PixelSurface* WindowOf(Host& host, SimObject* control) {
  DrawingData* d = DrawingOf(control, true);
  if (!d->surface) {
    const hostabi::HostRect b = BoundsOf(host, control);
    // At least 640 by 480, and larger when the control reaches further: a right edge of 700 and a
    // bottom of 100 give 700 by 480.
    d->surface = MakeSurface(std::max<int>(kWindowWidth, b.right),
                             std::max<int>(kWindowHeight, b.bottom), 32);
    if (!d->surface) return nullptr;
    FillSurface(*d->surface, 0, 0, d->surface->width, d->surface->height, Host::kWindowBackground);
    // Must be set for any surface put into Windows(), since the destructor takes only marked
    // surfaces out again; an unmarked one would leave a dangling pointer there.
    d->surface->isWindow = true;
    Windows().push_back(d->surface.get());
    WatchWindowDc(d->surface->dc);
  }
  return d->surface.get();
}

REALobject NewGraphics(Host& host, std::shared_ptr<PixelSurface> surface, std::string what,
                       const std::string& where) {
  REALobject g = NewObject(host, host.impl().findClass("Graphics"), where);
  if (g == nullptr) return nullptr;
  SimObject* live = LiveObject(host, g);
  // The surface is shared, not copied: drawing through the graphics object changes the picture or
  // window itself, and the surface lives on if its first owner is destroyed.
  DrawingOf(live, true)->surface = std::move(surface);
  live->what = std::move(what);
  return g;
}

// Called by plug-ins through a plain function pointer, so the host is taken from Host::Current().
// Expect turns a nil, dead or wrong object into null, DrawingOf passes the null on, and nothing is
// drawn.
void BuiltinFillRect(REALobject graphics, int32_t x, int32_t y, int32_t width, int32_t height) {
  Host& host = Host::Current();
  SimObject* live = Expect(host, graphics, "Graphics", "FillRect");
  DrawingData* d = DrawingOf(live);
  if (d && d->surface) FillSurface(*d->surface, x, y, width, height, d->foreColor);
}

// Serves the calls made by tests, where a wrong handle throws CallError; Expect, used for plug-in
// calls, records a problem and lets the run go on.
DrawingData* Data(Host& host, REALobject object, const char* className) {
  auto it = host.impl().objects.find(object);
  if (it == host.impl().objects.end() || !IsClass(host, it->second.get(), className))
    throw CallError(std::string("not a live ") + className);
  return DrawingOf(it->second.get(), true);
}

}  // namespace

SimObject* ControlObject(const Host& constHost, REALobject control) {
  Host& host = const_cast<Host&>(constHost);  // reading may make the window on first use
  auto it = host.impl().objects.find(control);
  if (it == host.impl().objects.end() || !IsControl(host, it->second.get()))
    throw CallError("not a live control");
  return it->second.get();
}

// Leaves the window list first, so no later copy is matched against a dead surface. The old bitmap
// is selected back before deletion because GDI does not delete a bitmap that is still selected
// into a DC.
PixelSurface::~PixelSurface() {
  if (isWindow) {
    auto& windows = Windows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  }
  if (window) {
    DestroyRealWindow(*this);  // the window's own DC goes with it
    dc = nullptr;
  }
  if (dc) {
    SelectObject(dc, previous);
    DeleteDC(dc);
  }
  if (bitmap) DeleteObject(bitmap);
}

// Null for a null object, and also for an object without drawing data unless make is set. The cast
// relies on the drawing member holding nothing but a DrawingData.
DrawingData* DrawingOf(SimObject* object, bool make) {
  if (object == nullptr) return nullptr;
  if (!object->drawing && make) object->drawing = std::make_shared<DrawingData>();
  return static_cast<DrawingData*>(object->drawing.get());
}

// Has to run before any picture or graphics object is made, as those look their class up by name
// and use the index unchecked. registryIndex stays -1, so no constructor or destructor is called
// for them.
void RegisterDrawingClasses(Host& host) {
  for (const char* name : {"Picture", "Graphics"}) {
    SimClass c;
    c.name = name;
    host.impl().classes.push_back(c);
  }
  WatchWindowCopies(nullptr);
}

void NoteWindowCopy(void* destination, int x, int y, int width, int height) {
  // Copies made by the host are skipped: DrawPicturePrimitive adds its own entry and would
  // otherwise be listed twice, and ReadImage only reads.
  if (gHostCopy || !Host::HasCurrent()) return;
  for (PixelSurface* window : Windows())
    if (window->dc == static_cast<HDC>(destination))
      window->copies.push_back({x, y, width, height});
}

// Repeats a copy into the window's second surface, if it has one, with the same source and raster
// operation. gHostCopy plays no part here, so the host's own copies can be mirrored as well.
void MirrorWindowCopy(void* destination, int x, int y, int width, int height, void* source,
                      int sourceX, int sourceY, uint32_t rop) {
  for (PixelSurface* window : Windows()) {
    if (window->dc != static_cast<HDC>(destination) || !window->sent) continue;
    BitBlt(window->sent->dc, x, y, width, height, static_cast<HDC>(source), sourceX, sourceY, rop);
  }
}

REALobject NewPicture(Host& host, int32_t width, int32_t height, int32_t depth,
                      const std::string& where) {
  // Made before the object, so a bad size or depth gives nil without leaving a picture behind.
  std::shared_ptr<PixelSurface> surface = MakeSurface(width, height, depth);
  if (!surface) return nullptr;
  REALobject picture = NewObject(host, host.impl().findClass("Picture"), where);
  if (picture == nullptr) return nullptr;
  SimObject* live = LiveObject(host, picture);
  DrawingOf(live, true)->surface = std::move(surface);
  live->what = "Picture " + std::to_string(width) + "x" + std::to_string(height) + " depth " +
               std::to_string(depth);
  return picture;
}

void LockPictureDescription(Host& host, REALobject picture,
                            hostabi::PictureDescription* description) {
  if (description == nullptr) {
    if (picture) host.addProblem("lockPictureDescription without a description to fill");
    return;
  }
  SimObject* live = Expect(host, picture, "Picture", "lockPictureDescription");
  if (live == nullptr) return;
  DrawingData* d = DrawingOf(live, true);
  *description = {};
  description->format = 1;
  description->depth = static_cast<uint32_t>(d->surface->depth);
  description->width = static_cast<uint32_t>(d->surface->width);
  description->height = static_cast<uint32_t>(d->surface->height);
  // Each lock adds one to the count and one holder, which keeps the picture alive until the
  // matching unlock even if its other references go.
  ++d->locks;
  live->holders.push_back({"lockPictureDescription (" + DescribeCaller(host.impl()) + ")"});
}

void UnlockPictureDescription(Host& host, REALobject picture) {
  SimObject* live = Expect(host, picture, "Picture", "unlockPictureDescription");
  if (live == nullptr) return;
  DrawingData* d = DrawingOf(live, true);
  // Checked before anything is released; otherwise an unmatched unlock would take away a reference
  // that belongs to someone else.
  if (d->locks == 0) {
    host.addProblem("unlockPictureDescription of a picture that is not locked (" +
                    DescribeCaller(host.impl()) + ")");
    return;
  }
  // Must come before the release, which may destroy the picture and d with it.
  --d->locks;
  ReleaseObject(host, picture, "unlockPictureDescription");
}

void DrawPicturePrimitive(Host& host, hostabi::HostContext context, REALobject picture,
                          const hostabi::HostRect* rect, int32_t) {
  SimObject* live = Expect(host, picture, "Picture", "drawPicturePrimitive");
  if (live == nullptr) return;
  if (rect == nullptr) return host.addProblem("drawPicturePrimitive without a rectangle");
  const PixelSurface& s = *DrawingOf(live)->surface;
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0) return;  // an empty rectangle shows nothing
  if (width != s.width || height != s.height) {
    // Every caller here draws a picture at its own size; scaling is not modelled.
    host.addProblem("drawPicturePrimitive of a " + live->what + " into " + std::to_string(width) +
                    "x" + std::to_string(height));
    return;
  }
  auto dc = static_cast<HDC>(context);
  // Records the copy directly, because gHostCopy, set just below, silences NoteWindowCopy during
  // the BitBlt.
  for (PixelSurface* window : Windows())
    if (window->dc == dc) window->copies.push_back({rect->left, rect->top, width, height});
  gHostCopy = true;
  BitBlt(dc, rect->left, rect->top, width, height, s.dc, 0, 0, SRCCOPY);
  MirrorWindowCopy(dc, rect->left, rect->top, width, height, s.dc, 0, 0, SRCCOPY);
  gHostCopy = false;
}

REALobject PictureGraphics(Host& host, REALobject picture, const std::string& where) {
  SimObject* live = Expect(host, picture, "Picture", "pluginPictureGraphicsGetter");
  if (live == nullptr) return nullptr;
  return NewGraphics(host, DrawingOf(live)->surface, "Graphics of " + live->what, where);
}

// The DC is lent: it belongs to the surface and is gone once the last picture, graphics object or
// control sharing that surface is.
hostabi::HostContext GraphicsDC(Host& host, REALobject graphics) {
  SimObject* live = Expect(host, graphics, "Graphics", "REALGraphicsDC");
  DrawingData* d = DrawingOf(live);
  return d && d->surface ? d->surface->dc : nullptr;
}

REALobject ControlGraphics(Host& host, REALobject control, const std::string& where) {
  SimObject* live = ExpectControl(host, control, "REALGetControlGraphics");
  if (live == nullptr) return nullptr;
  // Called first so that the surface exists when DrawingOf hands it to the graphics object.
  PixelSurface* window = WindowOf(host, live);
  if (window == nullptr) return nullptr;
  return NewGraphics(host, DrawingOf(live)->surface, "Graphics of the window of a " + live->what,
                     where);
}

void ControlBounds(Host& host, REALobject control, hostabi::HostRect* bounds) {
  // The caller's rectangle is cleared before the control is looked up, so a nil or wrong control
  // yields zeros, not old contents.
  if (bounds == nullptr) return;
  *bounds = {};
  if (SimObject* live = ExpectControl(host, control, "GetControlBounds"))
    *bounds = BoundsOf(host, live);
}

void SetControlPosition(Host& host, REALobject control, int32_t which, int32_t value) {
  SimObject* live = ExpectControl(host, control, "ctlPosSetter");
  if (live == nullptr) return;
  hostabi::HostRect b = BoundsOf(host, live);
  const auto v = static_cast<int16_t>(value);
  switch (which) {
    case 0:  // left: the control moves, its size stays
      // Computed before left is overwritten, since it needs the old width. Moving a control from
      // left 10, right 110 to left 30 gives right 110 - 10 + 30 = 130.
      b.right = static_cast<int16_t>(b.right - b.left + v);
      b.left = v;
      break;
    case 1:
      b.bottom = static_cast<int16_t>(b.bottom - b.top + v);
      b.top = v;
      break;
    // Cases 2 and 3 set width and height: the left or top edge stays and the opposite edge moves.
    case 2:
      b.right = static_cast<int16_t>(b.left + v);
      break;
    case 3:
      b.bottom = static_cast<int16_t>(b.top + v);
      break;
    default:
      // Returns before the store below, so an unknown position leaves the bounds as they were.
      return host.addProblem("ctlPosSetter with position " + std::to_string(which));
  }
  DrawingOf(live)->bounds = b;
}

// False means the property was not handled here: the object is not a live Graphics or the name is
// not ForeColor. The stored colour is what BuiltinFillRect uses later; the mask keeps the low 24
// bits.
bool SetGraphicsProperty(Host& host, REALobject object, const char* name, int32_t value) {
  SimObject* live = LiveObject(host, object);
  if (!IsClass(host, live, "Graphics") || name == nullptr || !SameName(name, "ForeColor"))
    return false;
  DrawingOf(live, true)->foreColor = static_cast<uint32_t>(value) & 0xFFFFFF;
  return true;
}

// The result is later called through a cast pointer, so the wanted declaration has to match
// BuiltinFillRect exactly: four Integers by value and no result. Anything else gives null.
HostFunction GraphicsMethod(Host& host, REALobject object, const Declaration& wanted) {
  if (!IsClass(host, LiveObject(host, object), "Graphics")) return nullptr;
  if (!SameName(wanted.name, "FillRect") || wanted.parameters.size() != 4 ||
      !wanted.returnType.empty())
    return nullptr;
  for (const Parameter& p : wanted.parameters)
    if (p.byref || KindOfType(p.type) != ArgKind::Integer) return nullptr;
  return reinterpret_cast<HostFunction>(&BuiltinFillRect);
}

// --- What tests and tools ask ------------------------------------------------------------------

ObjectRef Host::newPicture(int32_t width, int32_t height, int32_t depth) {
  return ObjectRef::Adopt(NewPicture(*this, width, height, depth, "test"));
}

// Paints with the given colour and leaves the foreColor of any graphics object alone; parts
// outside the picture are clipped.
void Host::fillPicture(REALobject picture, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t rgb) {
  FillSurface(*Data(*this, picture, "Picture")->surface, x, y, width, height, rgb);
}

uint32_t Host::picturePixel(REALobject picture, int32_t x, int32_t y) const {
  return SurfacePixel(*Data(const_cast<Host&>(*this), picture, "Picture")->surface, x, y);
}

void Host::fillGraphics(REALobject graphics, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t rgb) {
  FillSurface(*Data(*this, graphics, "Graphics")->surface, x, y, width, height, rgb);
}

uint32_t Host::graphicsPixel(REALobject graphics, int32_t x, int32_t y) const {
  return SurfacePixel(*Data(const_cast<Host&>(*this), graphics, "Graphics")->surface, x, y);
}

void Host::setControlBounds(REALobject control, int16_t left, int16_t top, int16_t width,
                            int16_t height) {
  DrawingData* d = DrawingOf(ControlObject(*this, control), true);
  // Converts from position and size to edges: left 10, top 20, width 100, height 50 are stored as
  // 20, 10, 70, 110.
  d->bounds = {top, left, static_cast<int16_t>(top + height), static_cast<int16_t>(left + width)};
  d->hasBounds = true;
}

hostabi::HostRect Host::controlBounds(REALobject control) const {
  return BoundsOf(const_cast<Host&>(*this), ControlObject(*this, control));
}

// Asking creates the window if it does not exist yet, so an undrawn control shows the background
// colour. kNoPixel also stands for a window that could not be made.
uint32_t Host::windowPixel(REALobject control, int32_t x, int32_t y) const {
  PixelSurface* window = WindowOf(const_cast<Host&>(*this), ControlObject(*this, control));
  return window ? SurfacePixel(*window, x, y) : kNoPixel;
}

std::vector<WindowCopy> Host::windowCopies(REALobject control) const {
  PixelSurface* window = WindowOf(const_cast<Host&>(*this), ControlObject(*this, control));
  return window ? window->copies : std::vector<WindowCopy>{};
}

void Host::clearWindowCopies(REALobject control) {
  if (PixelSurface* window = WindowOf(*this, ControlObject(*this, control))) window->copies.clear();
}

namespace {

// Every pixel of a surface, through one copy into a 32-bit bitmap.
WindowImage ReadImage(PixelSurface* s) {
  WindowImage image;
  if (s == nullptr) return image;
  std::shared_ptr<PixelSurface> copy = MakeSurface(s->width, s->height, 32);
  if (!copy) return image;
  // Keeps this read from being noted as a copy into a window.
  gHostCopy = true;
  BitBlt(copy->dc, 0, 0, s->width, s->height, s->dc, 0, 0, SRCCOPY);
  gHostCopy = false;
  // GDI may still hold the copy in its batch; it has to be finished before the bitmap's memory is
  // read directly.
  GdiFlush();
  image.width = s->width;
  image.height = s->height;
  image.pixels.resize(static_cast<size_t>(s->width) * s->height);
  for (int y = 0; y < s->height; ++y) {
    const unsigned char* row = copy->bits + static_cast<size_t>(y) * copy->stride;
    for (int x = 0; x < s->width; ++x) {
      uint32_t value;
      std::memcpy(&value, row + x * 4, 4);
      // The four bytes are blue, green, red and an unused one, which load as 0xXXRRGGBB on a
      // little-endian machine; the mask drops the unused top byte.
      image.pixels[static_cast<size_t>(y) * s->width + x] = value & 0xFFFFFF;
    }
  }
  return image;
}

}  // namespace

WindowImage Host::windowImage(REALobject control) const {
  return ReadImage(WindowOf(const_cast<Host&>(*this), ControlObject(*this, control)));
}

WindowImage Host::windowImageSent(REALobject control) const {
  PixelSurface* window = WindowOf(const_cast<Host&>(*this), ControlObject(*this, control));
  // Without a second surface the window's own image is returned, so callers get a picture either
  // way. A window that could not be made gives an empty image.
  return ReadImage(window && window->sent ? window->sent.get() : window);
}

}  // namespace hostsim
