#pragma once

#include <QString>

// Failures of the local store file.
enum class PersistenceError {
    cannotOpen,           // the file or its folder cannot be opened or created
    notADatabase,         // the file exists but is not a database
    unknownSchemaVersion, // a database of another layout or version
    damagedRecord,        // a row whose required fields cannot be read
    saveFailed,           // a save was refused; nothing of it was written
    diskFull,             // a save found no room on the disk; nothing of it was written
};

// English, for logs and the start-up failure alert.
QString description(PersistenceError error);
