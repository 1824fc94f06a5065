// USER32 as one DLL of the stand-in: the functions GetProcAddress finds in it, and the reset of
// its whole state.
#include <iterator>

#include "module_table.h"
#include "standin_control.h"
#include "standin_messages_control.h"
#include "user32_internal.h"

namespace standin {

// Ties the separate USER32 files together: one function lists their calls by name for lookup, the
// other puts their state back to its defaults. The list and its descriptor are built once and
// shared by every caller.
const ModuleExports& User32Exports() {
  static const Export exports[] = {
      {"DispatchMessageA", ExportOf(&DispatchMessageA)},
      {"GetAsyncKeyState", ExportOf(&GetAsyncKeyState)},
      {"GetCursorPos", ExportOf(&GetCursorPos)},
      {"GetDesktopWindow", ExportOf(&GetDesktopWindow)},
      {"GetForegroundWindow", ExportOf(&GetForegroundWindow)},
      {"GetKeyState", ExportOf(&GetKeyState)},
      {"GetKeyboardLayoutNameW", ExportOf(&GetKeyboardLayoutNameW)},
      {"GetKeyboardState", ExportOf(&GetKeyboardState)},
      {"GetSystemMetrics", ExportOf(&GetSystemMetrics)},
      {"GetWindowTextW", ExportOf(&GetWindowTextW)},
      {"GetWindowThreadProcessId", ExportOf(&GetWindowThreadProcessId)},
      {"MapVirtualKeyA", ExportOf(&MapVirtualKeyA)},
      {"PeekMessageA", ExportOf(&PeekMessageA)},
      {"PostMessageA", ExportOf(&PostMessageA)},
      {"PostQuitMessage", ExportOf(&PostQuitMessage)},
      {"SendInput", ExportOf(&SendInput)},
      {"TranslateMessage", ExportOf(&TranslateMessage)},
      {"VkKeyScanA", ExportOf(&VkKeyScanA)},
  };
  // Taking the count from the array keeps it right when an export is added.
  static const ModuleExports module = {"user32", exports, std::size(exports)};
  return module;
}

// Each part takes its own lock in turn, so another thread calling USER32 meanwhile can see some
// state reset and some not.
void ResetUser32() {
  ResetInput();
  ResetWindows();
  ResetKeyboard();
  ResetMessages();
}

}  // namespace standin
