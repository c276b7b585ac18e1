#pragma once

#include <QString>

class QAbstractButton;

// Buttons (push, tool, check and radio alike) read "&" as the mark of a keyboard
// shortcut: "Download & install" would show "Download _install" and grab Alt+Space.
// Every text the application puts on a button goes through here and shows as written.
void setLiteralText(QAbstractButton *button, const QString &text);

// The text a button shows: its text without the shortcut marks ("&&" shows as "&").
QString shownText(const QAbstractButton *button);
