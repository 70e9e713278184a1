/*
 * Keeps one running copy of the program per name. acquire takes an exclusive flock on a lock file
 * in the runtime folder, and the copy holding it calls startListening to serve a local socket. A
 * later copy that fails to acquire calls notifyRunningCopy to send a raise request, which the
 * first copy turns into raiseRequested. The lock descriptor stays open for the object's life, so
 * the lock lasts as long as the object.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace platform {
namespace {

QString runtimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent),
      lockPath_(runtimeFolder() + '/' + name + QStringLiteral(".lock")),
      socketPath_(runtimeFolder() + '/' + name + QStringLiteral(".socket")) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // Each readyRead reads what has arrived and matches the request without its
                // newline. The client is disconnected after that first read, whether or not it
                // matched.
                if (client->readAll().startsWith(kRaiseRequest.trimmed())) emit raiseRequested();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
}

bool SingleInstance::acquire() {
    lockDescriptor_ =
        ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockDescriptor_ < 0) return true;  // No lock possible: behave as the only copy.
    // LOCK_NB makes a lock held by another copy fail at once instead of blocking, and
    // acquireWithin builds its timed wait on this.
    if (::flock(lockDescriptor_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockDescriptor_);
        lockDescriptor_ = -1;
        return false;
    }
    return true;
}

bool SingleInstance::acquireWithin(std::chrono::milliseconds longest) {
    constexpr unsigned long kPollMs = 100;
    QElapsedTimer waited;
    waited.start();
    while (!acquire()) {
        // With longest at 0, the first failed try returns false. Otherwise tries repeat about
        // every 100 ms until the limit passes.
        if (waited.elapsed() >= longest.count()) return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

void SingleInstance::startListening() {
    // The lock proves any socket left behind belongs to a copy that has ended.
    QLocalServer::removeServer(socketPath_);
    server_.listen(socketPath_);
}

bool SingleInstance::notifyRunningCopy() const {
    QLocalSocket socket;
    // At most 20 tries of up to 250 ms each, plus a 50 ms pause: about 6 s in all before giving
    // up.
    for (int attempt = 0; attempt < 20; ++attempt) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(250)) break;
        // The first copy may hold the lock but not listen yet.
        QThread::msleep(50);
    }
    if (socket.state() != QLocalSocket::ConnectedState) return false;
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(1000);
    // Waiting for the disconnect gives the first copy time to read the request, since it
    // disconnects only after reading.
    socket.waitForDisconnected(1000);
    return true;
}

}  // namespace platform
