#pragma once

#include "store/model_context.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <memory>

// The local store's layout and the factory that opens its file.
class LarkspurPersistence {
public:
    struct SchemaVersion {
        int major = 0;
        int minor = 0;
        int patch = 0;
        bool operator==(const SchemaVersion &) const = default;
        QString text() const;
    };
    struct Schema {
        QStringList recordTypes;
        SchemaVersion version;
    };

    static Schema schema();
    // The file "Pebblewright.store" in the application-support folder.
    static QString defaultFilePath();
    static std::expected<std::unique_ptr<ModelContext>, PersistenceError> makeDefaultContainer();
    // Opens the store file at `filePath`, creating it (and its folder) when it does
    // not exist. A file that cannot be opened, is not a database or has another
    // layout is reported and left exactly as it is.
    static std::expected<std::unique_ptr<ModelContext>, PersistenceError>
    openContainer(const QString &filePath);
};
