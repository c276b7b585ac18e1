#pragma once

class QApplication;

// Return and Enter press the focused button as Space does, as on the Linux desktops. Qt
// keeps them for a dialog's default button, and most of the application's buttons live
// in plain windows, where the keys would do nothing. Installing twice changes nothing.
void letReturnPressButtons(QApplication &application);
