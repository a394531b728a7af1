/*
 * Produces signed release files and serves them over TLS, using the openssl command and libzip. A
 * test typically writes an archive, signs it with a ReleaseKey, publishes the bytes and fetches
 * them from url(). The server's folder is also openssl's working directory, so certificates, keys,
 * log and published files share one namespace and their names must not collide. The calls to
 * openssl block, and readiness has to be checked with isReady().
 */
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace pixoranda::test {

// Runs openssl and returns its standard output; empty when it failed.
inline QByteArray openssl(const QStringList& arguments, const QString& folder)
{
    // A program that cannot be started also ends in the empty result, as does one that runs past
    // 20 seconds. Commands that write to a file may print nothing on success, so an empty result
    // alone does not prove failure.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// A release key made by openssl: signs files the way our release scripts do.
struct ReleaseKey {
    QString folder;
    QString pem;
    QByteArray publicKey; // raw 32 bytes

    // The folder should be absolute: pem is built from it and openssl also runs inside it, so a
    // relative path would be applied twice.
    ReleaseKey(const QString& folder, const QString& name)
        : folder(folder)
        , pem(QDir(folder).filePath(name + QStringLiteral(".pem")))
    {
        openssl({ QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"), QStringLiteral("-out"), pem }, folder);
        // The DER form of an Ed25519 public key is 44 bytes, a 12-byte header and then the key, so
        // the last 32 are the raw key.
        publicKey = openssl({ QStringLiteral("pkey"), QStringLiteral("-in"), pem, QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER") }, folder).right(32);
    }

    QByteArray sign(const QString& file) const
    {
        const QString out = file + QStringLiteral(".signature");
        // Ed25519 signs the message itself rather than a digest made beforehand, hence -rawin. The
        // signature stays on disk beside the file.
        openssl({ QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"), QStringLiteral("-inkey"), pem,
                    QStringLiteral("-in"), file, QStringLiteral("-out"), out },
            folder);
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// One entry of a test archive.
struct ArchiveEntry {
    QString name;
    QByteArray content;
    // Holds the file type as well as the permissions: S_IFDIR makes writeZip add a directory and
    // ignore the content.
    mode_t mode = S_IFREG | 0644;
    bool stored = false; // kept uncompressed, as incompressible content would be anyway
};

// Replaces any archive at the path. A name used twice makes the call fail, because entries are
// added without the overwrite flag.
inline bool writeZip(const QString& path, const std::vector<ArchiveEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ArchiveEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        if (S_ISDIR(entry.mode)) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The entries outlive the archive's close, where libzip reads them: it is lent their bytes.
            zip_source_t* source
                = zip_source_buffer(archive, entry.content.constData(), zip_uint64_t(entry.content.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0)
            return false;
        if (entry.stored)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // Unix modes sit in the upper 16 bits of the external attributes: a regular file with 0644
        // is 0x81A4, stored as 0x81A40000.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.mode) << 16);
    }
    // libzip writes the archive only now, so read and write errors surface here.
    return zip_close(archive) == 0;
}

// openssl s_server -HTTP over a folder, with a certificate from a test authority of its own.
class ReleaseServer final {
public:
    explicit ReleaseServer(const QString& folder)
        : m_folder(folder)
    {
        const auto run = [&](const QStringList& arguments) { return !openssl(arguments, folder).isNull() || true; };
        QFile extensions(QDir(folder).filePath(QStringLiteral("san.cnf")));
        // Clients match the host against these names; url() uses the IP address, so the IP entry
        // is the one it depends on.
        if (extensions.open(QIODevice::WriteOnly))
            extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        // Closing flushes the text before the x509 command reads it.
        extensions.close();
        // The order matters: the authority and the server's request must both exist before the
        // third command signs one with the other.
        run({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test Authority" });
        run({ "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost" });
        run({ "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.cnf" });
        m_authority = QSslCertificate::fromPath(QDir(folder).filePath(QStringLiteral("ca.pem")));

        QTcpServer probe;
        // Port 0 lets the system pick a free port; the probe then closes so that s_server can bind
        // it.
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Merged channels send errors to the log too, and no pipe is left for the test to drain.
        m_process.setStandardOutputFile(QDir(folder).filePath(QStringLiteral("server.log")));
        m_process.start(QStringLiteral("openssl"),
            { "s_server", "-HTTP", "-quiet", "-accept", QString::number(m_port), "-cert", "server.pem", "-key", "server.key" });
        m_process.waitForStarted(5000);
        // A started process may not be listening yet, so this retries a plain TCP connection for
        // up to 10 seconds. It makes no TLS handshake.
        m_ready = QTest::qWaitFor([this] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            return socket.waitForConnected(200);
        }, 10000);
    }
    ~ReleaseServer()
    {
        // Asks first and kills after 3 seconds; the last wait lets the process end before QProcess
        // is destroyed.
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Serves the bytes under the name: s_server -HTTP sends a file as the whole response, so the
    // file carries its headers, with the length that ends the body.
    void publish(const QString& name, const QByteArray& body) const
    {
        // Opening for writing truncates, so publishing a name again replaces its response, even
        // while the server runs.
        QFile file(QDir(m_folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return;
        // A 5-byte body gets Content-Length: 5; the headers are not counted.
        file.write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    // Also needs the authority certificate to have loaded, since clients cannot verify the server
    // without it.
    bool isReady() const { return m_ready && !m_authority.isEmpty(); }
    const QList<QSslCertificate>& authority() const { return m_authority; }
    QUrl url(const QString& file) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(file));
    }

private:
    QString m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
    QList<QSslCertificate> m_authority;
};

}
