// What the stand-in's USER32 files share among themselves.
#pragma once

namespace standin {

// Each file's part of ResetUser32.
void ResetInput();
void ResetWindows();
void ResetKeyboard();
// GetAsyncKeyState's memory of presses already reported (part of ResetMessages).
void ResetAsyncKeyPresses();

}  // namespace standin
