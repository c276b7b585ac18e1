/*
 * Carries a command from its checks to one queue call on the bridge and keeps the outcome by
 * command id. create() loads the saved map and settles what an earlier run left open. execute()
 * then answers known ids from m_entries, or saves "processing", awaits the bridge and saves the
 * final state. m_entries is the working copy and persist() rewrites the whole file from it, so a
 * change to the map must be followed by a persist.
 */
#include "remote/remote_command_executor.h"

#include "platform/app_paths.h"
#include "platform/atomic_private_file.h"
#include "platform/text.h"
#include "platform/uuid.h"
#include "remote/private_image_folder.h"
#include "remote/remote_ledger_file.h"
#include "remote/wire/wire_json.h"

#include <QJsonObject>

std::expected<std::shared_ptr<RemoteCommandExecutor>, RemoteLedgerError>
RemoteCommandExecutor::create(const QUuid &executorID, const QString &ledgerPath,
                              std::shared_ptr<CodexBridging> bridge) {
    auto loaded = RemoteLedgerFile::load<QHash<QString, RemoteDeliveryState>>(
        ledgerPath, [](const QByteArray &bytes) { return decodeLedger(bytes); });
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    QHash<QString, RemoteDeliveryState> entries = std::move(*loaded);
    // An entry still "processing" here was saved before a queue call whose outcome was never
    // saved, so the message may or may not have gone out. Entries in other states keep them.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (*it == RemoteDeliveryState::processing) {
            *it = RemoteDeliveryState::uncertain;
        }
    }
    auto executor = std::make_shared<RemoteCommandExecutor>(Key{}, executorID, ledgerPath, std::move(bridge),
                                                            std::move(entries));
    // Written even when no entry changed, so a ledger that cannot be written stops creation
    // instead of failing the first command.
    if (!executor->persist()) {
        return std::unexpected(RemoteLedgerError::unwritable);
    }
    return executor;
}

// Public only because make_shared must reach it; the private Key keeps outside code on create().
// That matters because execute() calls shared_from_this(), which needs a shared_ptr owner.
RemoteCommandExecutor::RemoteCommandExecutor(Key, const QUuid &executorID, const QString &ledgerPath,
                                             std::shared_ptr<CodexBridging> bridge,
                                             QHash<QString, RemoteDeliveryState> entries)
    : m_executorID(executorID)
    , m_ledgerPath(ledgerPath)
    , m_bridge(std::move(bridge))
    , m_entries(std::move(entries)) {}

QString RemoteCommandExecutor::defaultLedgerPath() {
    return AppPaths::applicationSupport() + QStringLiteral("/BriskletRemote/executor-ledger.json");
}

QByteArray RemoteCommandExecutor::encodeLedger(const QHash<QString, RemoteDeliveryState> &entries) {
    QJsonObject object;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        object.insert(it.key(), QJsonObject{{QStringLiteral("state"), rawValue(it.value())}});
    }
    return WireJson::encode(object);
}

std::optional<QHash<QString, RemoteDeliveryState>>
RemoteCommandExecutor::decodeLedger(const QByteArray &bytes) {
    const auto object = WireJson::decodeObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    QHash<QString, RemoteDeliveryState> entries;
    // One bad entry rejects the whole ledger. Skipping it would make its id look new, and the
    // command could be queued a second time.
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        const auto decoded = RemoteLedgerFile::entryState(it.value());
        if (!decoded) {
            return std::nullopt;
        }
        entries.insert(it.key(), *decoded);
    }
    return entries;
}

bool RemoteCommandExecutor::persist() {
    return AtomicPrivateFile::write(m_ledgerPath, encodeLedger(m_entries)).has_value();
}

QCoro::Task<std::expected<RemoteDeliveryState, RemoteExecutionError>>
RemoteCommandExecutor::execute(RemoteCommand command) {
    // The executor outlives a server that is stopped while Codex works.
    const auto self = shared_from_this();
    using Result = std::expected<RemoteDeliveryState, RemoteExecutionError>;
    if (command.executorID != m_executorID) {
        co_return Result(std::unexpect, RemoteContinuationError::wrongExecutor);
    }
    if (!Uuid::parse(command.threadID)) {
        co_return Result(std::unexpect, RemoteContinuationError::invalidThread);
    }
    const QStringList images = command.images.value_or(QStringList{});
    if (Text::isBlank(command.text) && images.isEmpty()) {
        co_return Result(std::unexpect, RemoteContinuationError::emptyMessage);
    }
    // The same text form of the id names the ledger entry and the image folder.
    const QString key = Uuid::format(command.id);
    // Any stored state ends the call here, "failed" included, so trying again takes a new id. No
    // co_await lies between this lookup and the insert below, so a second call with the same id
    // finds "processing".
    if (const auto stored = m_entries.constFind(key); stored != m_entries.constEnd()) {
        co_return *stored;
    }

    // Everything that can refuse the command runs before it is recorded, so a
    // refused command never stays "processing". A blank text with images goes
    // out as a short fixed text, so only a real text can be too long.
    if (!Text::isBlank(command.text) && command.text.toUtf8().size() > maxMessageBytes) {
        // The limit counts UTF-8 bytes, not characters: 131072 - 1 - 10 = 131061. A text of 43687
        // three-byte characters just fits, and one more is refused.
        co_return Result(std::unexpect, RemoteContinuationError::messageTooLong);
    }
    QList<QByteArray> imageBytes;
    for (const QString &image : images) {
        auto decoded = WireJson::decodeStrictBase64(image);
        if (!decoded) {
            co_return Result(std::unexpect, RemoteContinuationError::emptyMessage);
        }
        imageBytes.append(std::move(*decoded));
    }
    // Owned by the coroutine, so each early return below also removes the folder and whatever was
    // already written into it.
    std::optional<PrivateImageFolder> folder;
    if (!imageBytes.isEmpty()) {
        folder = PrivateImageFolder::create(AppPaths::runtime(), QStringLiteral("BriskletImages-") + key);
        if (!folder || !folder->writeImages(imageBytes)) {
            co_return Result(std::unexpect, RemoteFileError::imagesNotWritten);
        }
    }

    m_entries.insert(key, RemoteDeliveryState::processing);
    if (!persist()) {
        // Takes the entry back out, so the same id can be tried again instead of being answered
        // "processing" with nothing queued.
        m_entries.remove(key);
        co_return Result(std::unexpect, RemoteFileError::ledgerNotWritten);
    }

    const QStringList paths = folder ? folder->imagePaths() : QStringList{};
    const QueueDeliveryOutcome outcome = co_await m_bridge->queue(command.text, command.threadID, paths);
    // The paths point into this folder, so it must last until the bridge has finished and can go
    // only now.
    folder.reset();

    const RemoteDeliveryState state = RemoteLedgerFile::stateAfter(outcome.kind());
    m_entries.insert(key, state);
    if (!persist()) {
        // The file still says "processing", which the next start reads as "uncertain".
        m_entries.insert(key, RemoteDeliveryState::uncertain);
        // The caller gets an error although the message may have been queued; a repeat of the id
        // is then answered "uncertain".
        co_return Result(std::unexpect, RemoteFileError::ledgerNotWritten);
    }
    co_return state;
}
