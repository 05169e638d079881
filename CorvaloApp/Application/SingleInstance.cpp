#include "CorvaloApp/Application/SingleInstance.hpp"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>

#include <unistd.h>

namespace corvalo {

namespace {
constexpr int connectTimeoutMs = 500;
constexpr qint64 maximumMessageBytes = 1 << 20;
} // namespace

QString SingleInstance::defaultServerName() {
    // The user's runtime folder scopes the instance to the session; without one, the user id.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return QDir(runtime).filePath("com.quorvin-it.Corvalo");
    }
    return QStringLiteral("com.quorvin-it.Corvalo-%1").arg(::getuid());
}

SingleInstance::SingleInstance(QString serverName, std::function<void(const QStringList&)> openFiles)
    : m_serverName(std::move(serverName)), m_openFiles(std::move(openFiles)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningInstance(const QStringList& files) const {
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
