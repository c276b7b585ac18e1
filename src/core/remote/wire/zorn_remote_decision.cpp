/*
 * Converts a decision to and from a JSON object with two text members, giving nothing on reading
 * unless both are strings.
 */
#include "remote/wire/zorn_remote_decision.h"

#include "platform/json_decode.h"

QJsonObject ZornRemoteDecision::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("decision"), decision}};
}

std::optional<ZornRemoteDecision> ZornRemoteDecision::fromJson(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = JsonDecode::member(object, QStringLiteral("id"));
    const auto decision = JsonDecode::member(object, QStringLiteral("decision"));
    if (!id || !id->isString() || !decision || !decision->isString()) {
        return std::nullopt;
    }
    // The values go in by position, and both are texts, so swapping them would still compile.
    return ZornRemoteDecision{id->toString(), decision->toString()};
}
