#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pixoranda::AtomicFile {

namespace {

QString failure(const QString& what, const QString& path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}

Prepared::Prepared(QString path, QByteArray temporaryPath)
    : m_path(std::move(path))
    , m_temporaryPath(std::move(temporaryPath))
{
}

Prepared::Prepared(Prepared&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_temporaryPath(std::exchange(other.m_temporaryPath, QByteArray()))
{
}

Prepared& Prepared::operator=(Prepared&& other) noexcept
{
    if (this != &other) {
        discard();
        m_path = std::move(other.m_path);
        m_temporaryPath = std::exchange(other.m_temporaryPath, QByteArray());
    }
    return *this;
}

Prepared::~Prepared() { discard(); }

std::expected<void, QString> Prepared::commit()
{
    if (m_temporaryPath.isEmpty())
        return {};
    const QByteArray target = QFile::encodeName(m_path);
    if (::rename(m_temporaryPath.constData(), target.constData()) != 0) {
        const int error = errno;
        discard();
        return std::unexpected(failure(QStringLiteral("Cannot replace"), m_path, error));
    }
    m_temporaryPath.clear();
    return {};
}

void Prepared::discard()
{
    if (m_temporaryPath.isEmpty())
        return;
    ::unlink(m_temporaryPath.constData());
    m_temporaryPath.clear();
}

std::expected<Prepared, QString> prepare(const QString& path, const QByteArray& data, std::optional<mode_t> mode)
{
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(failure(QStringLiteral("Cannot create a temporary file for"), path, errno));
    Prepared prepared(info.absoluteFilePath(), temp);

    // Keep the old file's permissions; a new file gets the usual 0644 less the umask.
    struct stat old {};
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    if (mode) {
        ::fchmod(fd, *mode & 07777);
    } else if (::stat(target.constData(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(failure(QStringLiteral("Cannot write"), path, error));
    }
    if (::close(fd) != 0)
        return std::unexpected(failure(QStringLiteral("Cannot write"), path, errno));
    return prepared;
}

std::expected<void, QString> write(const QString& path, const QByteArray& data, std::optional<mode_t> mode)
{
    auto prepared = prepare(path, data, mode);
    if (!prepared)
        return std::unexpected(prepared.error());
    return prepared->commit();
}

std::expected<void, QString> syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(failure(QStringLiteral("Cannot open"), folder, errno));
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        return std::unexpected(failure(QStringLiteral("Cannot flush"), folder, error));
    return {};
}

bool isTemporaryName(const QString& fileName)
{
    // mkstemp fills the six places with letters and digits.
    static const QRegularExpression form(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    return form.match(fileName).hasMatch();
}

}
