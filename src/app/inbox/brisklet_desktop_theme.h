#pragma once

#include "design/brisklet_tokens.h"

#include <QColor>

// The inbox's colours: four token colours and two of the window palette.
namespace BriskletDesktopTheme {

const BriskletTokens &tokens();
QColor accent();
QColor mint();
QColor warning();
QColor failure();
// The window background and the control background of the application palette.
QColor canvas();
QColor card();
// Any token text as a colour.
QColor fromHex(QLatin1String hex);

} // namespace BriskletDesktopTheme
