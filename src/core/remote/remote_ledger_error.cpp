/*
 * Builds a two-line message: a localized reason for the error, then the ledger's path, so the user
 * can find the file.
 */
#include "remote/remote_ledger_error.h"

#include "l10n/l10n.h"

QString describe(RemoteLedgerError error, const QString &ledgerPath) {
    QString reason;
    // A value outside these cases would leave the first line empty.
    switch (error) {
    case RemoteLedgerError::unreadable:
        reason = L10n::text(QStringLiteral("远程续接未启动：无法读取发送记录文件。"));
        break;
    case RemoteLedgerError::undecodable:
        reason = L10n::text(
            QStringLiteral("远程续接未启动：发送记录文件已损坏，已原样保留。请检查或移走该文件后再开启。"));
        break;
    case RemoteLedgerError::unwritable:
        reason = L10n::text(QStringLiteral("远程续接未启动：无法写入发送记录文件。"));
        break;
    }
    return reason + u'\n' + ledgerPath;
}
