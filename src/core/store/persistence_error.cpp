/*
 * Turns a store failure into a fixed English sentence, with one case for each enumerator.
 */
#include "store/persistence_error.h"

QString description(PersistenceError error) {
    switch (error) {
    case PersistenceError::cannotOpen:
        return QStringLiteral("The local store file could not be opened.");
    case PersistenceError::notADatabase:
        return QStringLiteral("The local store file is not a database.");
    case PersistenceError::unknownSchemaVersion:
        return QStringLiteral("The local store file has an unknown layout or version.");
    case PersistenceError::damagedRecord:
        return QStringLiteral("The local store file holds a record that cannot be read.");
    case PersistenceError::saveFailed:
        return QStringLiteral("The local store could not be saved.");
    case PersistenceError::diskFull:
        return QStringLiteral("The local store could not be saved: the disk is full.");
    }
    // Reached only for a value outside the enumerators, such as a cast integer. Without a default
    // label, compilers can warn when a new enumerator has no text.
    return QString();
}
