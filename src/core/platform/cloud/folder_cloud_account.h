#pragma once

#include "platform/cloud/cloud_database.h"

#include <QString>

#include <expected>

class UserDefaults;

// The account of the folder backend: "<root>/account.json", {"accountID": "..."}.
// The file exists only after setUp(); a missing or empty folder has no account.
namespace FolderCloudAccount {

struct Reading {
    CloudAccountStatus status = CloudAccountStatus::noAccount;
    // Set when the status is available.
    QString accountID;

    bool operator==(const Reading &) const = default;
};

// Blocking: reads the account file.
Reading read(const QString &root);
struct SetUp {
    QString accountID;
    // Whether this machine wrote the account file: the folder had none.
    bool written = false;

    bool operator==(const SetUp &) const = default;
};

// Blocking: creates the folder and an account with a fresh identifier unless
// the folder holds one already (another machine may have set it up); returns
// the folder's account identifier.
std::expected<SetUp, CloudDatabaseError> setUp(const QString &root);

// The user-defaults key holding the folder; absent means the default folder.
inline constexpr auto folderKey = "Brisklet.cloudFolderPath";
// The user-defaults key holding the identifier of the last account this
// machine wrote into a folder: sync joins that account at once.
inline constexpr auto setUpHereKey = "Brisklet.cloudAccountSetUpHere";
// ~/Sync/Pebblewright.
QString defaultFolder();
// The stored folder when it is a non-empty text, else the default one.
QString folder(const UserDefaults &defaults);

} // namespace FolderCloudAccount
