// SingleInstance: one running application per user and display. The first launch listens on
// a local socket; a later launch on the same display hands its command-line files to it
// (absolute paths, one a line) and ends. A launch on another display of the same user starts
// its own instance: files given there open there. The socket lies in a folder only the user
// may enter, so no one else can listen in its place or hand it files. Files arriving that way are opened as if given at
// launch, from the main loop and never from inside a socket's signal: opening may show a modal dialog whose own loop
// would otherwise delete the socket under its signal. Hand-offs that arrive while one is being opened wait for it and
// follow in order of arrival. Main thread.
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
    // The socket of this user's instance on this display (WAYLAND_DISPLAY, else DISPLAY), in
    // the folder privateSocketFolder makes in the user's runtime folder, or in the temporary
    // folder when there is none. Empty when that folder is not safe: then there is no
    // single instance.
    [[nodiscard]] static QString defaultServerName();
    // The folder `name` in `parent`, made 0700 when missing; empty when it is not a folder (a
    // symbolic link is not followed), belongs to another user or others may enter it.
    [[nodiscard]] static QString privateSocketFolder(const QString& parent, const QString& name);
    // The part of a socket's name that tells displays apart: the Wayland socket when there is
    // one, else the X display without its screen (":0.1" and ":0" are one display), as a file
    // name; "none" without either.
    [[nodiscard]] static QString displayKey(const QString& waylandDisplay, const QString& x11Display);

    SingleInstance(QString serverName, std::function<void(const QStringList&)> openFiles);
    ~SingleInstance() override;

    // Sends the files to a running instance; true when one took them. Without a server name
    // (an unsafe folder) neither reaches anything.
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
