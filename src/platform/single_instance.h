#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>

namespace platform {

// One running copy per user: the first copy holds a lock file and listens on a
// local socket; a later copy finds the lock taken, asks the first copy to come
// to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first copy. Needs no application object,
    // so a second copy can end before it creates any window.
    bool acquire();
    // Tries again until the lock comes free or the longest wait has passed.
    bool acquireWithin(std::chrono::milliseconds longest);

    // Starts taking requests from later copies; needs the application object.
    void startListening();

    // Asks the running copy to raise its window; true when it was reached.
    bool notifyRunningCopy() const;

  signals:
    void raiseRequested();

  private:
    QString lockPath_;
    QString socketPath_;
    int lockDescriptor_ = -1;
    QLocalServer server_;
};

}  // namespace platform
