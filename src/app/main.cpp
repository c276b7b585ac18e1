#include "design/brisklet_style.h"
#include "platform/bundle_info.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "process/child_process.h"
#include "shell/app_delegate.h"
#include "shell/application_identity.h"
#include "shell/command_line_reply.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[]) {
    // Answered before anything needs a display or reaches a running instance.
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    if (const std::optional<QString> reply = commandLineReply(arguments)) {
        std::fputs(reply->toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Before any child starts: a parent that ignores SIGCHLD would otherwise make every exit
    // status unreadable.
    ChildProcess::restoreDefaultChildSignal();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pebblewright"));
    QApplication::setApplicationVersion(BundleInfo::shortVersion());
    applyApplicationIdentity();
    // A tray application: closing the last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start hands its arguments to the running one and leaves.
    SingleInstance instance;
    if (instance.claim(application.arguments()) == SingleInstance::Role::handedOver) {
        return 0;
    }

    applyBriskletStyle(application);

    AppDelegate delegate(ShellServices::standard(), application.arguments());
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate,
                     &AppDelegate::handleHandedArguments);

    // SIGTERM, SIGINT and SIGHUP end the run like the quit command: draft written, process groups ended.
    TerminationSignals signals;
    QObject::connect(&signals, &TerminationSignals::received, &delegate, &AppDelegate::quit);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
