/*
 * Owns a freshly made folder of image files and deletes it with everything inside when the owner
 * goes away. Ownership moves with the object, and an empty path marks one that owns nothing.
 */
#include "remote/private_image_folder.h"

#include "platform/atomic_private_file.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <utility>

std::optional<PrivateImageFolder> PrivateImageFolder::create(const QString &parent, const QString &prefix) {
    if (!QDir().mkpath(parent)) {
        return std::nullopt;
    }
    // mkdtemp needs the six trailing X's and replaces them in place, so pattern holds the real
    // name afterwards.
    QByteArray pattern = QFile::encodeName(parent + u'/' + prefix + QStringLiteral("-XXXXXX"));
    // mkdtemp makes a new folder with mode 0700 and fails rather than reuse anything in the way.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return PrivateImageFolder(QFile::decodeName(pattern));
}

PrivateImageFolder::PrivateImageFolder(QString path)
    : m_path(std::move(path)) {}

// Emptying the source keeps its destructor from deleting the folder handed over.
PrivateImageFolder::PrivateImageFolder(PrivateImageFolder &&other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
    , m_imagePaths(std::exchange(other.m_imagePaths, QStringList())) {}

PrivateImageFolder &PrivateImageFolder::operator=(PrivateImageFolder &&other) noexcept {
    // Without this test, assigning an object to itself would delete its own folder.
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, QString());
        m_imagePaths = std::exchange(other.m_imagePaths, QStringList());
    }
    return *this;
}

PrivateImageFolder::~PrivateImageFolder() {
    remove();
}

bool PrivateImageFolder::writeImages(const QList<QByteArray> &images) {
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString file = m_path + u'/' + QString::number(i) + QStringLiteral(".jpg");
        if (!AtomicPrivateFile::write(file, images.at(i))) {
            return false;
        }
        // Listed only once written; after a failure the earlier images stay until the folder is
        // removed.
        m_imagePaths.append(file);
    }
    return true;
}

void PrivateImageFolder::remove() {
    // An empty path would make QDir mean the current directory, and its contents would be deleted.
    if (!m_path.isEmpty()) {
        QDir(m_path).removeRecursively();
        m_path.clear();
        m_imagePaths.clear();
    }
}
