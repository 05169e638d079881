// SingleInstance: one running application per user. The first launch listens on a local
// socket; a later launch hands its command-line files to it (absolute paths, one a line)
// and ends. Files arriving that way are opened as if given at launch, from the main loop and
// never from inside a socket's signal: opening may show a modal dialog whose own loop would
// otherwise delete the socket under its signal. Hand-offs that arrive while one is being
// opened wait for it and follow in order of arrival. Main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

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
    void openArrivedFiles();

    QString m_serverName;
    std::function<void(const QStringList&)> m_openFiles;
    QLocalServer* m_server = nullptr;
    // Hand-offs received and not yet opened, oldest first.
    std::vector<QStringList> m_arrived;
    bool m_opening = false;
};

} // namespace corvalo
