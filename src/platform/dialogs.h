#pragma once

#include <QString>
#include <functional>

namespace platform {

enum class DialogKind { Question, Warning, Plain };

struct DialogRequest {
    DialogKind kind;
    QString caption;
    QString text;
};

// Answers a dialog instead of the user: true means OK. Tests and the autopilot
// install one; without it a real message box asks.
using DialogAnswerer = std::function<bool(const DialogRequest&)>;
void setDialogAnswerer(DialogAnswerer answerer);

// Each call may come from any thread: the box runs on the main thread and the
// caller waits for the answer.
bool askOkCancel(const QString& caption, const QString& text);  // true = OK
void showWarning(const QString& caption, const QString& text);
void showMessage(const QString& caption, const QString& text);

}  // namespace platform
