#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/window_calls.h"

class QMessageBox;

namespace platform {

enum class DialogKind { Question, Warning, Plain };

struct DialogRequest {
    DialogKind kind;
    QString caption;
    QString text;
};

// The box that asks the user. Its text is plain text: it often holds what a
// phone, a server or a record said, which must never be read as markup.
std::unique_ptr<QMessageBox> messageBoxFor(const DialogRequest& request);

// Answers a dialog instead of the user: true means OK. Tests and the autopilot
// install one; without it a real message box asks.
using DialogAnswerer = std::function<bool(const DialogRequest&)>;

// The message boxes of the tool. Each call may come from any thread: the box
// (or the answerer) runs on the main thread and the caller waits for the answer,
// until the window's teardown closes the door: then a worker's box is Cancel.
class Dialogs {
  public:
    void setAnswerer(DialogAnswerer answerer);

    // Question icon, OK and Cancel; true = OK.
    bool askOkCancel(const QString& caption, const QString& text) const;
    // Warning icon, OK.
    void showWarning(const QString& caption, const QString& text) const;
    // No icon, OK.
    void showMessage(const QString& caption, const QString& text) const;

    // On the main thread, as the window goes: no worker waits for a box any more.
    void closeTheDoor() { calls_.closeTheDoor(); }

  private:
    bool ask(const DialogRequest& request) const;
    bool answerOnMainThread(const DialogRequest& request) const;

    WindowCalls calls_;
    mutable std::mutex mutex_;
    DialogAnswerer answerer_;
};

}  // namespace platform
