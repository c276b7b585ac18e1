#include "platform/commit_complete.h"

#include <QSaveFile>

bool commitComplete(QSaveFile &file, qint64 writtenBytes) {
    // The size is the file's own on disk once the buffer is written out.
    if (!file.flush() || file.size() != writtenBytes) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
