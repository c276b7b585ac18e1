/*
 * Answers whether motion should be reduced, from the desktop portal's animation setting or, while
 * that is unknown, from the kdeglobals file. The constructor subscribes to changes and sends one
 * asynchronous question; the reply and later signals both end in setPortalValue(), which stores
 * the value and announces it. Until a usable value arrives, reduceMotion() reads the file on each
 * call.
 */
#include "platform/reduce_motion_setting.h"

#include "platform/regular_file.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

QString defaultConfigHome() {
    // An empty variable counts as unset.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    return configured.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : configured;
}

// Read wraps the value in one more variant than ReadOne does.
std::optional<bool> animationsEnabled(QVariant value) {
    // A loop rather than a single step, so the same code takes either depth of wrapping.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    // Another type gives none instead of being converted, since toBool() would turn many values
    // into a plausible answer.
    if (value.metaType() != QMetaType::fromType<bool>()) {
        return std::nullopt;
    }
    return value.toBool();
}

} // namespace

ReduceMotionSetting::ReduceMotionSetting(QObject *parent)
    : ReduceMotionSetting(QDBusConnection::sessionBus(), defaultConfigHome(), parent) {}

ReduceMotionSetting::ReduceMotionSetting(const QDBusConnection &bus, const QString &configHome,
                                         QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_kdeGlobals(configHome + QStringLiteral("/kdeglobals")) {
    if (!m_bus.isConnected()) {
        // Without a bus no portal value ever comes, and reduceMotion() rests on the file alone.
        return;
    }
    // Subscribed before asking, so that a change made while the question is under way is not
    // missed.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    // Asked without waiting: a portal that is slow to start must not hold up the panel.
    ask(QStringLiteral("ReadOne"));
}

void ReduceMotionSetting::ask(const QString &method) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << interfaceGroup << animationsKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *finished) { takeAnswer(finished, method); });
}

void ReduceMotionSetting::takeAnswer(QDBusPendingCallWatcher *watcher, const QString &method) {
    // Deferred because this runs inside the watcher's own finished signal; the watcher is still
    // read below.
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) {
        // Portals before version 2 only have Read.
        if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod) {
            // Happens at most once: an error in reply to Read fails the method test above and ends
            // the asking.
            ask(QStringLiteral("Read"));
        }
        return;
    }
    if (const std::optional<bool> enabled = animationsEnabled(reply.argumentAt(0))) {
        // The portal says whether animations are enabled, the stored value whether to reduce
        // motion, hence the negation.
        setPortalValue(!*enabled);
    }
}

void ReduceMotionSetting::settingChanged(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    // The signal carries group, key and value, and also comes for settings that are of no interest
    // here.
    if (arguments.size() != 3 || arguments.at(0).toString() != interfaceGroup ||
        arguments.at(1).toString() != animationsKey) {
        return;
    }
    if (const std::optional<bool> enabled = animationsEnabled(arguments.at(2))) {
        setPortalValue(!*enabled);
    }
}

void ReduceMotionSetting::setPortalValue(std::optional<bool> value) {
    // A first answer of false still counts as a change, because none and false differ; a repeated
    // value emits nothing.
    if (value == m_portalValue) {
        return;
    }
    m_portalValue = value;
    Q_EMIT portalValueChanged();
}

bool ReduceMotionSetting::reduceMotion() const {
    if (m_portalValue) {
        // A known portal value wins even when it is false and the file asks for no animations.
        return *m_portalValue;
    }
    return readKdeGlobals(m_kdeGlobals).value_or(false);
}

std::optional<bool> ReduceMotionSetting::readKdeGlobals(const QString &path) {
    QFile file;
    if (!RegularFile::openInto(file, path)) {
        return std::nullopt;
    }
    file.setTextModeEnabled(true);
    bool inKdeGroup = false;
    // The last entry counts; -1 none, 0 animations on, 1 off.
    int found = -1;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the group, so a key of the same name elsewhere is not
            // taken.
            inKdeGroup = line == QLatin1String("[KDE]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inKdeGroup || equals < 0) {
            continue;
        }
        // Keys may carry flags such as "[$i]".
        QString key = line.left(equals).trimmed();
        // "AnimationDurationFactor[$i]" becomes "AnimationDurationFactor"; without a bracket
        // indexOf() gives -1, and left(-1) keeps the whole key.
        key = key.left(key.indexOf(QLatin1Char('['))).trimmed();
        if (key != QLatin1String("AnimationDurationFactor")) {
            continue;
        }
        bool ok = false;
        const double factor = line.mid(equals + 1).trimmed().toDouble(&ok);
        // Only a factor of exactly 0 reduces motion; 0.5 leaves animations on. An unreadable
        // number also replaces an earlier entry: "0" followed by "abc" ends as none.
        found = !ok ? -1 : (factor == 0.0 ? 1 : 0);
    }
    if (found < 0) {
        return std::nullopt;
    }
    return found == 1;
}
