// What the stand-in's USER32 files share among themselves.
#pragma once

namespace standin {

// Each file's part of ResetUser32.
void ResetInput();
void ResetWindows();
void ResetKeyboard();
// GetAsyncKeyState's memory of presses already reported (part of ResetMessages).
void ResetAsyncKeyPresses();
// Every key's GetKeyState value, under one hold of the input lock.
void CopyKeyStates(short (&states)[256]);

}  // namespace standin
