#pragma once

#include <QString>

#include <optional>

// File names of the folder backend. A name is percent-escaped so that any
// record, zone or container name becomes one file name: letters, digits, "-",
// "_" and a "." that is not the first character stay as they are (case kept),
// every other UTF-8 byte becomes "%XX". No escaped name starts with "." or "~".
namespace CloudFileName {

QString escape(const QString &name);
// The name, or none when the text is not exactly what escape() makes of it.
std::optional<QString> unescape(const QString &fileName);

// The record file of a record name ("<escaped>.record").
QString recordFile(const QString &recordName);
// The record name of a file, or none for a file that is not one of our records:
// dotfiles, the temporary files and conflict copies of file-sync tools, and any
// name this backend would not have written.
std::optional<QString> recordName(const QString &fileName);

} // namespace CloudFileName
