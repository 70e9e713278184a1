#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh folder for one test, removed afterwards; paths end without '/'.
class TempFolder {
  public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

  private:
    QTemporaryDir dir_;
};

// Runs the test with the current folder changed, restoring it afterwards.
class CurrentFolder {
  public:
    explicit CurrentFolder(const QString& folder);
    ~CurrentFolder();

  private:
    QString previous_;
};
