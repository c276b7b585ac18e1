/*
 * Builds the default account reading from two separate requests, asking for the identifier only
 * when the status is available and passing on either request's error.
 */
#include "platform/cloud/cloud_database.h"

CloudDatabase::Result<CloudAccountReading> CloudDatabase::account() {
    const auto status = co_await accountStatus();
    if (!status) {
        co_return std::unexpected(status.error());
    }
    if (*status != CloudAccountStatus::available) {
        co_return CloudAccountReading{*status, {}};
    }
    const auto id = co_await accountID();
    if (!id) {
        co_return std::unexpected(id.error());
    }
    co_return CloudAccountReading{*status, *id};
}
