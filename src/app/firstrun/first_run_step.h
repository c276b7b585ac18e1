#pragma once

#include <QStringList>

// The step the first-run window opens on: the value after the first "-firstrunStep" argument,
// clamped to 0…2; 0 when the argument is missing, last, not a decimal integer or out of 64 bits.
int firstRunInitialStep(const QStringList &arguments);
