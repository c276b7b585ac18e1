/*
 * Maps delivery states to their wire names and back, with the names spelled out in rawValue alone.
 */
#include "remote/wire/remote_delivery_state.h"

QString rawValue(RemoteDeliveryState state) {
    switch (state) {
    case RemoteDeliveryState::processing:
        return QStringLiteral("processing");
    case RemoteDeliveryState::delivered:
        return QStringLiteral("delivered");
    case RemoteDeliveryState::failed:
        return QStringLiteral("failed");
    case RemoteDeliveryState::uncertain:
        return QStringLiteral("uncertain");
    }
    // Reached only by a value outside the four cases, such as one made by a cast.
    return QStringLiteral("uncertain");
}

std::optional<RemoteDeliveryState> remoteDeliveryStateFromRawValue(const QString &text) {
    // A new state must be added to this list as well as to the switch, or its name could be
    // written but not read back.
    for (const auto state : {RemoteDeliveryState::processing, RemoteDeliveryState::delivered,
                             RemoteDeliveryState::failed, RemoteDeliveryState::uncertain}) {
        if (text == rawValue(state)) {
            return state;
        }
    }
    return std::nullopt;
}
