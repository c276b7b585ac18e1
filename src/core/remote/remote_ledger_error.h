#pragma once

#include <QString>

// Why a remote ledger (the executor's or the delivery gate's) could not be
// loaded. The file is left exactly as it was in every case.
enum class RemoteLedgerError {
    unreadable,  // the file exists but cannot be read
    undecodable, // the file is not a ledger (damaged, or written by something else)
    unwritable,  // the ledger or its folder cannot be written
};

// A file a delivery needed could not be written.
enum class RemoteFileError {
    ledgerNotWritten, // the request was not recorded, or its result was not (then it reads "uncertain")
    imagesNotWritten, // the private image folder or an image file; nothing was recorded or queued
};

// What the user is told when remote continuation cannot start because of the ledger.
QString describe(RemoteLedgerError error, const QString &ledgerPath);
