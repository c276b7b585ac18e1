#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A folder only its owner can enter (mkdtemp, 0700) holding one command's
// images as "0.jpg", "1.jpg", …; removed with everything in it when the object ends.
class PrivateImageFolder {
public:
    // A fresh folder named `prefix` plus a random suffix inside `parent`; none when it cannot be made.
    static std::optional<PrivateImageFolder> create(const QString &parent, const QString &prefix);

    PrivateImageFolder(PrivateImageFolder &&other) noexcept;
    PrivateImageFolder &operator=(PrivateImageFolder &&other) noexcept;
    PrivateImageFolder(const PrivateImageFolder &) = delete;
    PrivateImageFolder &operator=(const PrivateImageFolder &) = delete;
    ~PrivateImageFolder();

    const QString &path() const { return m_path; }
    // Writes each image's bytes to its file; false when any write fails.
    bool writeImages(const QList<QByteArray> &images);
    const QStringList &imagePaths() const { return m_imagePaths; }

private:
    explicit PrivateImageFolder(QString path);
    void remove();

    QString m_path;
    QStringList m_imagePaths;
};
