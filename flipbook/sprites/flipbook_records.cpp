// What the host sees of Flipbook: the Sprite class and the SpriteSurface control as definition
// records, and the version gate that decides whether they are registered at all.
#include <cstddef>

#include "host_services.h"
#include "registration.h"
#include "sprite_records.h"
#include "surface_control.h"

namespace flipbook {
namespace {

using hostabi::Word;
using hostbinding::BehaviourRecord;
using hostbinding::ClassRecord;
using hostbinding::ControlRecord;
using hostbinding::EventRecord;
using hostbinding::Fn;
using hostbinding::kField;
using hostbinding::MethodRecord;
using hostbinding::PropertyRecord;
using hostbinding::Text;

// In a property row whose getter or setter is kField, the parameter is the byte offset of the
// field inside the instance data, so no code here runs for that access. The Sprite rows from Group
// to X pair a kField getter with a setter function: a read takes the stored value, while a write
// goes through the function. ScreenX and ScreenY go through functions both ways and leave the
// parameter at 0.
#define SPRITE_FIELD(name) static_cast<Word>(offsetof(SpriteRecord, name))
#define SURFACE_FIELD(name) static_cast<Word>(offsetof(SurfaceRecord, name))

// Group, name, type, flags, getter, setter, parameter, editor, enumeration count and table.
// clang-format off
PropertyRecord gSpriteProperties[] = {
    {0, Text("Group"),    Text("Integer"), 0, kField, Fn(&SpriteSetGroup),    SPRITE_FIELD(Group),    0, 0, 0},
    {0, Text("Priority"), Text("Integer"), 0, kField, Fn(&SpriteSetPriority), SPRITE_FIELD(Priority), 0, 0, 0},
    {0, Text("Image"),    Text("Picture"), 0, kField, Fn(&SpriteSetImage),    SPRITE_FIELD(Image),    0, 0, 0},
    {0, Text("Y"),        Text("Integer"), 0, kField, Fn(&SpriteSetY),        SPRITE_FIELD(Y),        0, 0, 0},
    {0, Text("X"),        Text("Integer"), 0, kField, Fn(&SpriteSetX),        SPRITE_FIELD(X),        0, 0, 0},
    {0, Text("ScreenY"),  Text("Integer"), 0, Fn(&SpriteGetScreenY), Fn(&SpriteSetScreenY), 0, 0, 0, 0},
    {0, Text("ScreenX"),  Text("Integer"), 0, Fn(&SpriteGetScreenX), Fn(&SpriteSetScreenX), 0, 0, 0, 0},
};

MethodRecord gSpriteMethods[] = {
    {Fn(&SpriteClose), 0, Text("Close"), 0},
};

// ClickToClose and ClickToStop share one field, so setting either sets both. The four bounds rows
// share one getter and one setter and differ only in the parameter: 0 left, 1 top, 2 width, 3
// height. Rows with kField as setter notify nothing: a new ScrollX shows when the next frame is
// planned, ClickToStop is read on each turn of the frame loop, and FrameSpeed is read once as Run
// starts its loop, so a change during Run waits for the next Run.
PropertyRecord gSurfaceProperties[] = {
    {Text("Behavior"),   Text("FrameSpeed"),    Text("Integer"), 0, kField, kField, SURFACE_FIELD(FrameSpeed),  0, 0, 0},
    {Text("Behavior"),   Text("ClickToStop"),   Text("Boolean"), 0, kField, kField, SURFACE_FIELD(ClickToStop), 0, 0, 0},
    {Text("Behavior"),   Text("ClickToClose"),  Text("Boolean"), 2, kField, kField, SURFACE_FIELD(ClickToStop), 0, 0, 0},
    {Text("Appearance"), Text("Backdrop"),      Text("Picture"), 0, kField, Fn(&SurfaceSetBackdrop), SURFACE_FIELD(Backdrop), 0, 0, 0},
    {Text("Appearance"), Text("Depth"),         Text("Integer"), 0, kField, Fn(&SurfaceSetDepth),    SURFACE_FIELD(Depth),    0, 0, 0},
    {Text("Appearance"), Text("SurfaceWidth"),  Text("Integer"), 0, Fn(&SurfaceGetBounds), Fn(&SurfaceSetBounds), 2, 0, 0, 0},
    {Text("Appearance"), Text("SurfaceHeight"), Text("Integer"), 0, Fn(&SurfaceGetBounds), Fn(&SurfaceSetBounds), 3, 0, 0, 0},
    {Text("Appearance"), Text("SurfaceLeft"),   Text("Integer"), 0, Fn(&SurfaceGetBounds), Fn(&SurfaceSetBounds), 0, 0, 0, 0},
    {Text("Appearance"), Text("SurfaceTop"),    Text("Integer"), 0, Fn(&SurfaceGetBounds), Fn(&SurfaceSetBounds), 1, 0, 0, 0},
    {0,                  Text("ScrollY"),       Text("Integer"), 2, kField, kField, SURFACE_FIELD(ScrollY), 0, 0, 0},
    {0,                  Text("ScrollX"),       Text("Integer"), 2, kField, kField, SURFACE_FIELD(ScrollX), 0, 0, 0},
};

// Close is the same operation as Stop.
MethodRecord gSurfaceMethods[] = {
    {Fn(&SurfaceRun),       0, Text("Run"), 0},
    {Fn(&SurfaceStop),      0, Text("Close"), 0},
    {Fn(&SurfaceStop),      0, Text("Stop"), 0},
    {Fn(&SurfaceNewSprite), 0, Text("NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite"), 0},
    {Fn(&SurfaceAttach),    0, Text("Attach(s as Sprite)"), 0},
    {Fn(&SurfaceKeyTest),   0, Text("KeyTest(KeyCode as Integer) as Boolean"), 0},
    {Fn(&SurfaceScroll),    0, Text("Scroll(dx as Integer, dy as Integer)"), 0},
    {Fn(&SurfaceUpdate),    0, Text("Update"), 0},
    {Fn(&SurfacePaintTile), 0, Text("PaintTile(XPos as Integer, YPos as Integer)"), 0},
};
// clang-format on

EventRecord gSurfaceEvents[] = {
    {Text("PaintTile(g As Graphics, xpos As Integer, ypos as Integer)"), 0},
    {Text("NextFrame()"), 0},
    {Text("Collision(s1 as Sprite, s2 as Sprite)"), 0},
};

// The kBehaviour constants count from 1 and the entries array from 0, hence the - 1 on each index.
// The empty initialiser leaves every slot that is not assigned here at zero.
BehaviourRecord MakeBehaviour() {
  BehaviourRecord b = {};
  b.entries[hostbinding::kBehaviourConstructor - 1] = Fn(&SurfaceConstructor);
  b.entries[hostbinding::kBehaviourRedraw - 1] = Fn(&SurfaceRedraw);
  b.entries[hostbinding::kBehaviourOpen - 1] = Fn(&SurfaceOpen);
  b.entries[hostbinding::kBehaviourClose - 1] = Fn(&SurfaceClose);
  return b;
}
// The control record below stores the address of this object, not a copy, so it has to live at
// namespace scope.
BehaviourRecord gSurfaceBehaviour = MakeBehaviour();

// Takes the length from the array's type, so a row added to a table is counted without further
// edits. A pointer does not compile here, which rules out a wrong count.
template <class T, size_t N>
constexpr Word Count(T (&)[N]) {
  return N;
}

// Filled by position: the values must follow the order of ClassRecord's fields, with each table
// directly before its count. The size given for the instance data is that of the whole
// SpriteRecord, which the offsets in the property rows rely on.
ClassRecord gSpriteClass = {hostabi::kRecordVersion,
                            Text("Sprite"),
                            0,
                            sizeof(SpriteRecord),
                            0,
                            Fn(&SpriteConstructor),
                            0,
                            reinterpret_cast<Word>(gSpriteProperties),
                            Count(gSpriteProperties),
                            reinterpret_cast<Word>(gSpriteMethods),
                            Count(gSpriteMethods),
                            {},
                            0,
                            {},
                            0,
                            0};

constexpr Word kToolbarPicture = 188;
constexpr Word kToolbarPictureDown = 189;
constexpr Word kDefaultWidth = 256;
constexpr Word kDefaultHeight = 192;

// Also filled by position. It refers to its property, method and event tables and to the behaviour
// record by address, so all of them need static storage.
ControlRecord gSurfaceControl = {hostabi::kRecordVersion,
                                 Text("SpriteSurface"),
                                 sizeof(SurfaceRecord),
                                 0,
                                 kToolbarPicture,
                                 kToolbarPictureDown,
                                 kDefaultWidth,
                                 kDefaultHeight,
                                 reinterpret_cast<Word>(gSurfaceProperties),
                                 Count(gSurfaceProperties),
                                 reinterpret_cast<Word>(gSurfaceMethods),
                                 Count(gSurfaceMethods),
                                 reinterpret_cast<Word>(gSurfaceEvents),
                                 Count(gSurfaceEvents),
                                 reinterpret_cast<Word>(&gSurfaceBehaviour),
                                 0};

constexpr double kEverywhereFrom = 2008.01;
constexpr double kDevelopmentFrom = 5.9;

bool HostTakesFlipbook() {
  const double version = host::REALGetRBVersion();
  if (version >= kEverywhereFrom) return true;
  if (host::REALinRuntime() != 0) return false;
  return version >= kDevelopmentFrom;
}

}  // namespace

// Reads the offset from the registered record at each call instead of keeping a copy, so it
// follows whatever the record holds by then.
SpriteRecord* SpriteOf(REALobject sprite) {
  return hostbinding::InstanceData<SpriteRecord>(sprite, gSpriteClass.instanceDataOffset);
}

// The result can be null, and the frame loop's entry points test for that before they touch a
// field.
SurfaceRecord* SurfaceOf(REALobject control) {
  return hostbinding::InstanceData<SurfaceRecord>(control, gSurfaceControl.instanceDataOffset);
}

// The enumerator's value is the row number in gSurfaceEvents, so both must keep the same order. A
// row inserted above NextFrame alone would make BeginFrame look up the wrong event.
hostabi::Word SurfaceEventWord(SurfaceEvent event) {
  return gSurfaceEvents[static_cast<int>(event)].hostWord;
}

}  // namespace flipbook

// Registers both records or neither: when the gate refuses the host version, it learns of neither
// Sprite nor SpriteSurface.
void PluginRegister() {
  if (!flipbook::HostTakesFlipbook()) return;
  hostbinding::RegisterClassRecord(&flipbook::gSpriteClass);
  hostbinding::RegisterControlRecord(&flipbook::gSurfaceControl);
}
