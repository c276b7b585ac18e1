#pragma once

#include <QtGlobal>

class QSaveFile;

// Moves a save file into place only when every byte written to it is in the file.
// QSaveFile::commit() alone renames the file even when the bytes still in Qt's buffer
// could not be written (a full disk, a file size limit), leaving the destination short or
// empty. Otherwise the save is cancelled and the destination keeps what it held.
bool commitComplete(QSaveFile &file, qint64 writtenBytes);
