// SingleInstance: one running application per user. The first launch listens on a local
// socket; a later launch hands its command-line files to it (absolute paths, one a line)
// and ends. Files arriving that way are opened as if given at launch. Main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace corvalo {

class SingleInstance final : public QObject {
public:
    // The socket of this session's instance: in the user's runtime folder when there is one.
    [[nodiscard]] static QString defaultServerName();

    SingleInstance(QString serverName, std::function<void(const QStringList&)> openFiles);
    ~SingleInstance() override;

    // Sends the files to a running instance; true when one took them.
    [[nodiscard]] bool handOverToRunningInstance(const QStringList& files) const;
    // Starts listening (clearing a socket a crashed instance left); false when it cannot.
    bool listen();

private:
    QString m_serverName;
    std::function<void(const QStringList&)> m_openFiles;
    QLocalServer* m_server = nullptr;
};

} // namespace corvalo
