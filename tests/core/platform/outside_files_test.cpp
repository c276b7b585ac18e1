// Files other programs own, with something odd in their place: every reader treats
// it as absent or unreadable, and none of them waits.

#include "agents/claude_code_adapter.h"
#include "agents/zorn/zorn_bridge_client.h"
#include "agents/zorn/zorn_session_reader.h"
#include "hooks/codex_hooks.h"
#include "platform/cloud/folder_cloud_account.h"
#include "platform/desktop_entry.h"
#include "platform/reduce_motion_setting.h"
#include "platform/regular_file.h"
#include "remote/codex_session_reply_reader.h"
#include "support/zorn_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Creates the parent folders first, so callers can name a path deep inside an empty home.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs `read` on a thread of its own and waits at most 30 s: a reader that blocks
// fails the test instead of hanging it (its thread is left behind).
std::optional<QString> withinDeadline(std::function<QString()> read) {
    // Shared with the thread, because a blocked reader outlives this call and may still set the
    // value later. A plain local promise would be gone by then.
    auto promise = std::make_shared<std::promise<QString>>();
    std::future<QString> result = promise->get_future();
    // Detached on purpose: joining would wait for the very reader that hangs, and so would the
    // future that std::async returns. For the same reason `read` must own what it uses and not
    // refer to the caller's variables.
    std::thread([promise, read = std::move(read)] { promise->set_value(read()); }).detach();
    if (result.wait_for(30s) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

// The path comes as encoded bytes because most of the makers hand it straight to system calls.
struct OddEntry {
    const char *name;
    void (*make)(const QByteArray &path);
};

// Opening a FIFO for reading normally waits until somebody opens it for writing, which never
// happens here.
void makeFifo(const QByteArray &path) {
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
}

// /dev/zero opens at once but has no end, so a reader that reads to the end would never finish. As
// a link it also shows whether the check looks at the target.
void makeLinkToZero(const QByteArray &path) {
    ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0);
}

// The socket's file stays after the socket is closed; opening it fails either way.
// It is made at a short path and moved: a socket's path has room for 107 bytes only.
void makeSocket(const QByteArray &path) {
    const QTemporaryDir near;
    const QByteArray made = QFile::encodeName(near.filePath(QStringLiteral("s")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the copied path is followed by a terminating null. The strict comparison below
    // keeps at least one byte free for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(made.size()), sizeof(address.sun_path));
    std::copy(made.begin(), made.end(), address.sun_path);
    // The result is kept and checked after the descriptor is closed, because a failed ASSERT
    // returns from the function at once.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    ::close(fd);
    ASSERT_EQ(bound, 0);
    // Renaming works within one file system, so this relies on both temporary folders lying on the
    // same one. The socket has left `near` by the time that folder is removed.
    ASSERT_EQ(::rename(made.constData(), path.constData()), 0);
}

void makeFolder(const QByteArray &path) {
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(path)));
}

const OddEntry oddEntries[] = {
    {"a FIFO", makeFifo},
    {"a link to /dev/zero", makeLinkToZero},
    {"a socket", makeSocket},
    {"a folder", makeFolder},
};

// Its first two characters, \"aa\", are also the name of the folder that holds the attachment in
// the table below.
const QString digest = QString(64, u'a');

// One reader of outside files: where its file lies under the home folder, what else
// it needs there, and what it makes of the home folder, as a line of text.
struct Reader {
    const char *name;
    QString relativePath;
    // May be null when the reader needs nothing besides the odd entry.
    std::function<void(const QString &home)> prepare;
    std::function<QString(const QString &home)> read;
    // One text for all kinds of odd entry: a reader must not tell a FIFO from a folder in what it
    // reports.
    QString expected;
};

// Gives title and project for each session, joined by commas, and an empty text when there are
// none. When just the projection cache is odd, the log still yields the session, under the title
// \"Untitled session\".
QString zornSessions(const QString &home) {
    QStringList shown;
    for (const ZornSessionSnapshot &session : ZornSessionReader::inHome(home).sessions(8)) {
        shown.append(session.title + u'|' + session.projectDirectory);
    }
    return shown.join(u',');
}

// The suffix shows whether a message still has its images. With an odd entry in place of the
// attachment the text \"look\" has to survive without it. When the log itself is odd, sessions and
// messages are both empty and the \";\" between them is all that remains.
QString zornMessages(const QString &home) {
    QStringList shown;
    for (const RemoteConversationMessage &message :
         ZornSessionReader::inHome(home).messages("session-1", 10)) {
        shown.append(message.text + (message.images ? QStringLiteral("+images") : QString()));
    }
    return shown.join(u',');
}

// One user message with a text and an image that refers to `digest`, so reading the message leads
// on to the attachment file.
void writeZornLog(const QString &home) {
    ZornFiles::writeLog(
        home, QStringLiteral("--home-ana-app--"), QStringLiteral("session-1"),
        {ZornFiles::header(), ZornFiles::userMessage(QJsonArray{ZornFiles::textBlock(QStringLiteral("look")),
                                                                ZornFiles::imageBlock("sha256:" + digest)})});
}

// Stands both in the file name of the odd entry and in the lookups, so the reader really comes
// across that entry when it searches by ID.
const QString threadID = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

const Reader readers[] = {
    {"Claude listing", QStringLiteral(".claude/projects/-home-ana-app/odd.jsonl"),
     [](const QString &home) {
         // A good session next to the odd one: the listing has to skip the odd entry and still
         // return its neighbour.
         writeFile(home + QStringLiteral("/.claude/projects/-home-ana-app/good.jsonl"),
                   R"({"type":"user","message":{"content":"Hello"}})"
                   "\n");
     },
     [](const QString &home) {
         const auto sessions =
             ClaudeCodeAdapter::readSessions(home + QStringLiteral("/.claude/projects"), 10);
         QStringList ids;
         for (const AgentSession &session : sessions.value_or(QList<AgentSession>())) {
             ids.append(session.id);
         }
         // Keeps a failed listing apart from an empty one, which would both come out as an empty
         // text otherwise.
         return sessions ? ids.join(u',') : QStringLiteral("not found");
     },
     QStringLiteral("good")},
    {"Claude messages", QStringLiteral(".claude/projects/-home-ana-app/odd.jsonl"), nullptr,
     [](const QString &home) {
         const auto messages = ClaudeCodeAdapter::readMessages(
             home + QStringLiteral("/.claude/projects/-home-ana-app/odd.jsonl"), 10);
         // Only the exact not-found error passes. Success and other errors both give \"read\" and
         // fail the case.
         return messages || messages.error() != AgentAdapterError::notFound() ? QStringLiteral("read")
                                                                              : QStringLiteral("not found");
     },
     QStringLiteral("not found")},
    {"Zorn projection cache", QStringLiteral(".zorn/storages/session_projcache/sessions/session-1.json"),
     writeZornLog, zornSessions, QStringLiteral("Untitled session|home-ana-app")},
    {"Zorn session log", QStringLiteral(".zorn/sessions/--home-ana-app--/session-1/session.v4.jsonl.zstd"),
     nullptr, [](const QString &home) { return zornSessions(home) + u';' + zornMessages(home); },
     QStringLiteral(";")},
    {"Zorn attachment", QStringLiteral(".zorn/attachments/v1/objects/aa/") + digest, writeZornLog,
     zornMessages, QStringLiteral("look")},
    {"Zorn bridge state", QStringLiteral(".brisklet/zorn-bridge.json"), nullptr,
     [](const QString &home) {
         return ZornBridgeClient::usableToken(home + QStringLiteral("/.brisklet/zorn-bridge.json"))
             .value_or(QStringLiteral("no token"));
     },
     QStringLiteral("no token")},
    {"Codex session",
     QStringLiteral(".codex/sessions/2025/01/02/rollout-") + threadID + QStringLiteral(".jsonl"), nullptr,
     [](const QString &home) {
         const CodexSessionReplyReader reader(home + QStringLiteral("/.codex/sessions"));
         const QString file = home + QStringLiteral("/.codex/sessions/2025/01/02/rollout-") + threadID +
                              QStringLiteral(".jsonl");
         // Three ways to the same file: the latest reply by ID, the number of messages by ID, and
         // the reply from a path given directly. None of them may wait, and the expected
         // \"none;0;none\" has one part for each.
         return reader.latestAssistantText(threadID, std::nullopt).value_or(QStringLiteral("none")) + u';' +
                QString::number(reader.messages(threadID, 10).size()) + u';' +
                CodexSessionReplyReader::lastAssistantText(file, std::nullopt)
                    .value_or(QStringLiteral("none"));
     },
     QStringLiteral("none;0;none")},
    {"Codex hooks file", QStringLiteral(".codex/hooks.json"), nullptr,
     [](const QString &home) {
         const CodexHooks hooks(home);
         // Installing would normally write this file. With something odd in its place it has to
         // fail with the error for an unreadable file, and the hook then counts as not installed,
         // which the number shows as 0.
         const auto installed = hooks.install();
         return QString::number(hooks.isInstalled()) + u';' +
                (installed                                                   ? QStringLiteral("installed")
                 : installed.error() == CodexHooksError::unreadableHooksFile ? QStringLiteral("left alone")
                                                                             : QStringLiteral("other"));
     },
     QStringLiteral("0;left alone")},
    {"Sync folder account", QStringLiteral("Sync/account.json"), nullptr,
     [](const QString &home) {
         const auto reading = FolderCloudAccount::read(home + QStringLiteral("/Sync"));
         // An entry that exists but cannot be read leaves the account undetermined. Reporting no
         // account would suggest that the folder is free to be set up.
         return reading.status == CloudAccountStatus::couldNotDetermine ? QStringLiteral("unknown")
                                                                        : QStringLiteral("other");
     },
     QStringLiteral("unknown")},
    {"Desktop entry", QStringLiteral("applications/odd.desktop"), nullptr,
     [](const QString &home) {
         return DesktopEntry::read(home + QStringLiteral("/applications/odd.desktop"))
                    ? QStringLiteral("entry")
                    : QStringLiteral("none");
     },
     QStringLiteral("none")},
    {"KDE globals", QStringLiteral(".config/kdeglobals"), nullptr,
     [](const QString &home) {
         return ReduceMotionSetting::readKdeGlobals(home + QStringLiteral("/.config/kdeglobals"))
                    ? QStringLiteral("value")
                    : QStringLiteral("none");
     },
     QStringLiteral("none")},
};

TEST(OutsideFiles, EveryReaderTakesAnOddEntryAsAbsentWithoutWaiting) {
    for (const Reader &reader : readers) {
        // Each pair gets a home of its own, so 11 readers and 4 kinds of entry give 44 separate
        // runs, and nothing left by one can help or disturb the next.
        for (const OddEntry &odd : oddEntries) {
            SCOPED_TRACE(std::string(reader.name) + " with " + odd.name);
            QTemporaryDir home;
            ASSERT_TRUE(home.isValid());
            if (reader.prepare) {
                reader.prepare(home.path());
            }
            const QString path = home.filePath(reader.relativePath);
            // Needed for the readers without a prepare step, whose parent folders do not exist
            // yet. The makers for the FIFO, the link and the socket do not create them.
            QDir().mkpath(QFileInfo(path).path());
            odd.make(QFile::encodeName(path));
            // Both the function and the folder's path are copied into the lambda, since the thread
            // may still be running after this round has ended.
            const auto read =
                withinDeadline([read = reader.read, folder = home.path()] { return read(folder); });
            ASSERT_TRUE(read.has_value()) << "still reading after 30 s";
            EXPECT_EQ(*read, reader.expected);
        }
    }
}

TEST(RegularFile, OpensOnlyRegularFilesAndReadsWithinTheLimit) {
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain"));
    writeFile(plain, "hello");
    ASSERT_EQ(::symlink(QFile::encodeName(plain).constData(),
                        QFile::encodeName(folder.filePath(QStringLiteral("link"))).constData()),
              0);
    // The target does not exist, so following this link finds nothing, which the table expects as
    // absent and not as something irregular.
    ASSERT_EQ(
        ::symlink("nowhere", QFile::encodeName(folder.filePath(QStringLiteral("dangling"))).constData()), 0);
    makeFifo(QFile::encodeName(folder.filePath(QStringLiteral("fifo"))));
    makeLinkToZero(QFile::encodeName(folder.filePath(QStringLiteral("zero"))));
    makeSocket(QFile::encodeName(folder.filePath(QStringLiteral("socket"))));
    makeFolder(QFile::encodeName(folder.filePath(QStringLiteral("folder"))));

    struct Case {
        QString name;
        RegularFile::Links links;
        qint64 limit;
        std::expected<QByteArray, RegularFileError> expected;
    };
    // The limit is inclusive: \"hello\" has 5 bytes, so 5 lets it through and 4 gives tooLarge. A
    // path that goes through a plain file, like plain/below, counts as absent. The same link is
    // read or refused depending on the Links value alone.
    const Case cases[] = {
        {QStringLiteral("plain"), RegularFile::Links::follow, 5, QByteArray("hello")},
        {QStringLiteral("plain"), RegularFile::Links::follow, 4, std::unexpected(RegularFileError::tooLarge)},
        {QStringLiteral("link"), RegularFile::Links::follow, 5, QByteArray("hello")},
        {QStringLiteral("link"), RegularFile::Links::refuse, 5,
         std::unexpected(RegularFileError::notRegular)},
        {QStringLiteral("dangling"), RegularFile::Links::follow, 5,
         std::unexpected(RegularFileError::absent)},
        {QStringLiteral("missing"), RegularFile::Links::follow, 5, std::unexpected(RegularFileError::absent)},
        {QStringLiteral("plain/below"), RegularFile::Links::follow, 5,
         std::unexpected(RegularFileError::absent)},
        {QStringLiteral("fifo"), RegularFile::Links::follow, 5,
         std::unexpected(RegularFileError::notRegular)},
        {QStringLiteral("zero"), RegularFile::Links::follow, 5,
         std::unexpected(RegularFileError::notRegular)},
        {QStringLiteral("socket"), RegularFile::Links::follow, 5,
         std::unexpected(RegularFileError::notRegular)},
        {QStringLiteral("folder"), RegularFile::Links::follow, 5,
         std::unexpected(RegularFileError::notRegular)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = folder.filePath(c.name);
        const auto read = withinDeadline([path, c] {
            // The Links choice is tested by this open, as readAll is given no such choice. The
            // size limit is tested by readAll, which runs once the open has succeeded.
            auto file = RegularFile::open(path, c.links);
            if (!file) {
                // Errors become text with their number because withinDeadline carries only
                // strings. The expected value is turned into text the same way below, so the two
                // can be compared.
                return QStringLiteral("error %1").arg(int(file.error()));
            }
            const auto all = RegularFile::readAll(path, c.limit);
            return all ? QString::fromLatin1(*all) : QStringLiteral("error %1").arg(int(all.error()));
        });
        ASSERT_TRUE(read.has_value()) << "still reading after 30 s";
        EXPECT_EQ(*read, c.expected ? QString::fromLatin1(*c.expected)
                                    : QStringLiteral("error %1").arg(int(c.expected.error())));
    }

    // Streaming readers get a QFile that owns the descriptor.
    QFile file;
    ASSERT_TRUE(RegularFile::openInto(file, plain).has_value());
    EXPECT_EQ(file.readAll(), "hello");
    QFile fifo;
    // The refusal has to come without waiting here too, but this call runs on the test's own
    // thread, without the 30 s guard.
    EXPECT_EQ(RegularFile::openInto(fifo, folder.filePath(QStringLiteral("fifo"))),
              std::unexpected(RegularFileError::notRegular));
    // After a refusal the QFile is left closed, so a caller cannot go on to read from it by
    // mistake.
    EXPECT_FALSE(fifo.isOpen());
}

} // namespace
