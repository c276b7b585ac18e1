/*
 * Converts an approval to and from JSON and picks the heading shown for it. Writing and reading
 * walk one shared table that pairs each optional JSON name with the field it belongs to, so the
 * two directions cannot drift apart. The "id" stays outside that table because it is required.
 */
#include "remote/wire/zorn_remote_approval.h"

#include "platform/json_decode.h"

#include <array>
#include <utility>

namespace {

using OptionalMember = std::optional<QString> ZornRemoteApproval::*;

// A pair added here is both written and read; the array size must grow with it.
const std::array<std::pair<const char *, OptionalMember>, 6> &optionalMembers() {
    static const std::array<std::pair<const char *, OptionalMember>, 6> members{{
        {"sessionId", &ZornRemoteApproval::sessionId},
        {"toolName", &ZornRemoteApproval::toolName},
        {"callId", &ZornRemoteApproval::callId},
        {"reason", &ZornRemoteApproval::reason},
        {"displayReason", &ZornRemoteApproval::displayReason},
        {"createdAt", &ZornRemoteApproval::createdAt},
    }};
    return members;
}

} // namespace

QString ZornRemoteApproval::title() const {
    if (displayReason) {
        return *displayReason;
    }
    if (reason) {
        return *reason;
    }
    if (toolName) {
        return *toolName;
    }
    return QStringLiteral("Zorn approval");
}

QJsonObject ZornRemoteApproval::toJson() const {
    QJsonObject object{{QStringLiteral("id"), id}};
    for (const auto &[name, member] : optionalMembers()) {
        // Tests presence, not content: an empty reason is written as "" and so stays distinct from
        // no reason.
        if (const auto &value = this->*member) {
            object.insert(QString::fromLatin1(name), *value);
        }
    }
    return object;
}

std::optional<ZornRemoteApproval> ZornRemoteApproval::fromJson(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = JsonDecode::member(object, QStringLiteral("id"));
    if (!id || !id->isString()) {
        return std::nullopt;
    }
    ZornRemoteApproval approval;
    approval.id = id->toString();
    for (const auto &[name, member] : optionalMembers()) {
        const auto text = JsonDecode::member(object, QString::fromLatin1(name));
        // An absent member leaves its field empty, while one of another type, such as a number for
        // "reason", rejects the whole approval.
        if (!text) {
            continue;
        }
        if (!text->isString()) {
            return std::nullopt;
        }
        approval.*member = text->toString();
    }
    return approval;
}
