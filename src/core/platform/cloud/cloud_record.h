#pragma once

#include <QByteArray>
#include <QString>

// Where a record lives: its zone and its name within the zone.
struct CloudRecordID {
    QString zoneName;
    QString recordName;

    bool operator==(const CloudRecordID &) const = default;
};

// One record of the cloud database: a type, a name within a zone and one
// opaque payload. The change tag is the backend's; it is empty for a record
// that was never saved and tells "save if unchanged" which version the caller saw.
struct CloudRecord {
    CloudRecordID id;
    QString recordType;
    QByteArray payload;
    QString changeTag;

    bool operator==(const CloudRecord &) const = default;
};
