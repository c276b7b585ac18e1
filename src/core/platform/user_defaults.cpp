#include "platform/user_defaults.h"

#include "platform/atomic_private_file.h"
#include "platform/owner_only.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

#include <cmath>

namespace {

std::unique_ptr<UserDefaults> &standardInstance() {
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

// The file holds secrets (the pairing code, the crash copy of a draft): only its owner may read
// it. A file or folder left open to others is set back before each write (Qt's writes keep the
// mode of the file they replace); a missing one is created owner-only, so a write never makes it
// readable by others.
void keepPrivate(const QSettings &settings, bool createMissing) {
    const QString path = settings.fileName();
    const QString folder = QFileInfo(path).absolutePath();
    (void)OwnerOnly::tightenFolder(folder);
    if (QFileInfo::exists(path)) {
        (void)OwnerOnly::tightenFile(path);
    } else if (createMissing) {
        (void)OwnerOnly::makeFolder(folder);
        (void)OwnerOnly::createFile(path);
    }
}

// What Qt writes: UTF-8 text whose control characters are escaped. Qt reads binary garbage
// without complaint, as a file with no settings.
bool isSettingsText(const QByteArray &bytes) {
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    if (control) {
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// Qt replaces a file it could not read with what it holds at the first write: the pairing code,
// the crash copy of a draft and the rest would go without a trace. A copy is kept first.
void keepDamagedFileAside(const QSettings &settings) {
    const QString path = settings.fileName();
    if (!QFileInfo(path).isFile()) {
        return;
    }
    QFile file(path);
    std::optional<QByteArray> bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            bytes.reset();
        }
    }
    if (settings.status() == QSettings::NoError && bytes && isSettingsText(*bytes)) {
        return;
    }
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'");
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = stem + u'-' + QString::number(n);
    }
    // A file that cannot even be read can still be moved aside whole.
    const bool kept =
        bytes ? AtomicPrivateFile::write(aside, *bytes).has_value() : QFile::rename(path, aside);
    // Qt goes on with whatever it could read (the keys around a NUL, say, or keys made of
    // garbage); only a file it read nothing from starts again from the defaults.
    const qsizetype readable = settings.allKeys().size();
    const QString outcome =
        readable == 0 ? QStringLiteral("the settings start again from their defaults")
        : readable == 1
            ? QStringLiteral("the one setting that could be read from it was kept")
            : QStringLiteral("the %1 settings that could be read from it were kept").arg(readable);
    if (kept) {
        qWarning("Pebblewright: the settings file %s could not be read whole; it was kept as %s, and %s",
                 qPrintable(path), qPrintable(aside), qPrintable(outcome));
    } else {
        qWarning("Pebblewright: the settings file %s could not be read whole, and no copy of it could be "
                 "kept; %s",
                 qPrintable(path), qPrintable(outcome));
    }
}

} // namespace

UserDefaults::UserDefaults(QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Pebblewright"),
                                             QStringLiteral("Pebblewright"))) {
    open();
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::NativeFormat)) {
    open();
}

void UserDefaults::open() {
    // A file or folder left open to others is set back at start, not only at the next write.
    keepPrivate(*m_settings, false);
    keepDamagedFileAside(*m_settings);
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standard() {
    auto &instance = standardInstance();
    if (!instance) {
        instance = std::make_unique<UserDefaults>();
    }
    return *instance;
}

void UserDefaults::resetStandard(const QString &filePath) {
    auto &instance = standardInstance();
    instance =
        filePath.isEmpty() ? std::make_unique<UserDefaults>() : std::make_unique<UserDefaults>(filePath);
}

std::optional<QString> UserDefaults::string(const QString &key) const {
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const QString &key) const {
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // The native file format stores every scalar as text.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString &key) const {
    const QVariant value = m_settings->value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 parsed = value.toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> UserDefaults::real(const QString &key) const {
    const QVariant value = m_settings->value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double parsed = value.toString().toDouble(&ok);
        return ok && std::isfinite(parsed) ? std::optional<double>(parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> UserDefaults::stringList(const QString &key) const {
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    // A one-element list reads back from the text format as a plain string.
    if (value.typeId() == QMetaType::QString) {
        return QStringList{value.toString()};
    }
    return std::nullopt;
}

bool UserDefaults::contains(const QString &key) const {
    return m_settings->contains(key);
}

void UserDefaults::setValue(const QString &key, const QVariant &value) {
    const QVariant before = m_settings->value(key);
    keepPrivate(*m_settings, true);
    m_settings->setValue(key, value);
    m_settings->sync();
    if (before != m_settings->value(key) || before.typeId() != value.typeId()) {
        Q_EMIT changed(key);
    }
}

void UserDefaults::remove(const QString &key) {
    const bool had = m_settings->contains(key);
    keepPrivate(*m_settings, false);
    m_settings->remove(key);
    m_settings->sync();
    if (had) {
        Q_EMIT changed(key);
    }
}

void UserDefaults::reload() {
    m_settings->sync();
}

void UserDefaults::removeLeftoverLock() {
    // The name QSettings gives its lock file.
    (void)QFile::remove(m_settings->fileName() + QStringLiteral(".lock"));
}

QString UserDefaults::fileName() const {
    return m_settings->fileName();
}
