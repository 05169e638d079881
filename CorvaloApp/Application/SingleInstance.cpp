#include "CorvaloApp/Application/SingleInstance.hpp"

#include "Platform/foundation/UserFolders.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalo {

namespace {
constexpr int connectTimeoutMs = 500;
constexpr qint64 maximumMessageBytes = 1 << 20;
constexpr qsizetype maximumDisplayKeyLength = 40;
} // namespace

QString SingleInstance::privateSocketFolder(const QString& parent, const QString& name) {
    const QByteArray path = QFile::encodeName(QDir(parent).filePath(name));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Checked through what was opened, so a link or a swap after the check changes nothing.
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return {};
    }
    struct stat info {};
    const bool safe = ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    ::close(folder);
    return safe ? QFile::decodeName(path) : QString();
}

QString SingleInstance::displayKey(const QString& waylandDisplay, const QString& x11Display) {
    QString display;
    if (!waylandDisplay.isEmpty()) {
        display = "wayland:" + waylandDisplay;
    } else if (!x11Display.isEmpty()) {
        display = x11Display;
        // host:display.screen: the screen is a part of the same display.
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', colon + 1);
        if (colon >= 0 && dot > colon) {
            display.truncate(dot);
        }
    } else {
        return QStringLiteral("none");
    }
    // A file name: '/' and the like are escaped; a long one (a Wayland socket's whole path)
    // is hashed, since a socket's path is at most 107 bytes.
    const QByteArray escaped = display.toUtf8().toPercentEncoding("-_.", "");
    if (escaped.size() > maximumDisplayKeyLength) {
        return QString::fromLatin1(QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha256)
                                       .toHex()
                                       .left(maximumDisplayKeyLength));
    }
    return QString::fromLatin1(escaped);
}

QString SingleInstance::defaultServerName() {
    // The user's runtime folder is the user's alone; the temporary folder is shared, so the
    // user id goes into the folder's name there.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (runtime.startsWith('/') && QFileInfo(runtime).isDir()) {
        folder = privateSocketFolder(runtime, QStringLiteral("com.quorvin-it.Corvalo"));
    }
    if (folder.isEmpty()) {
        folder = privateSocketFolder(QString::fromStdString(fnd::temporaryFolder().string()),
                                     QStringLiteral("com.quorvin-it.Corvalo-%1").arg(::geteuid()));
    }
    if (folder.isEmpty()) {
        return {};
    }
    const QString key = displayKey(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"));
    return QDir(folder).filePath("instance-" + key);
}

SingleInstance::SingleInstance(QString serverName, std::function<void(const QStringList&)> openFiles)
    : m_serverName(std::move(serverName)), m_openFiles(std::move(openFiles)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningInstance(const QStringList& files) const {
    if (m_serverName.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        return false;
    }
    socket.write(files.join('\n').toUtf8() + '\n');
    socket.flush();
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    if (m_serverName.isEmpty()) {
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // A socket file left by an instance that did not end cleanly.
        QLocalServer::removeServer(m_serverName);
        if (!m_server->listen(m_serverName)) {
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Whole lines only; a sender that floods is cut off.
                if (socket->bytesAvailable() > maximumMessageBytes) {
                    socket->abort();
                    return;
                }
                QStringList files;
                while (socket->canReadLine()) {
                    const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                    if (!line.isEmpty()) {
                        files << line;
                    }
                }
                if (files.isEmpty() || !m_openFiles) {
                    return;
                }
                m_arrived.push_back(std::move(files));
                QMetaObject::invokeMethod(this, &SingleInstance::openArrivedFiles, Qt::QueuedConnection);
            });
        }
    });
    return true;
}

void SingleInstance::openArrivedFiles() {
    // A dialog shown while opening runs the loop, which may bring further hand-offs here: the
    // outer call opens them once the dialog is gone.
    if (m_opening) {
        return;
    }
    m_opening = true;
    const auto opened = qScopeGuard([this] { m_opening = false; });
    while (!m_arrived.empty()) {
        const QStringList files = std::move(m_arrived.front());
        m_arrived.erase(m_arrived.begin());
        m_openFiles(files);
    }
}

} // namespace corvalo
