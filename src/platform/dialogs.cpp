#include "dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <mutex>

namespace platform {
namespace {

std::mutex answererMutex;
DialogAnswerer installedAnswerer;

bool showBox(const DialogRequest& request) {
    switch (request.kind) {
        case DialogKind::Question:
            return QMessageBox::question(nullptr, request.caption, request.text,
                                         QMessageBox::Ok | QMessageBox::Cancel,
                                         QMessageBox::Ok) == QMessageBox::Ok;
        case DialogKind::Warning:
            QMessageBox::warning(nullptr, request.caption, request.text);
            return true;
        case DialogKind::Plain:
            QMessageBox::information(nullptr, request.caption, request.text);
            return true;
    }
    return false;
}

bool answerOnMainThread(const DialogRequest& request) {
    DialogAnswerer answerer;
    {
        std::lock_guard lock(answererMutex);
        answerer = installedAnswerer;
    }
    return answerer ? answerer(request) : showBox(request);
}

bool ask(const DialogRequest& request) {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return answerOnMainThread(request);
    bool answer = false;
    QMetaObject::invokeMethod(
        app, [&] { answer = answerOnMainThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace

void setDialogAnswerer(DialogAnswerer answerer) {
    std::lock_guard lock(answererMutex);
    installedAnswerer = std::move(answerer);
}

bool askOkCancel(const QString& caption, const QString& text) {
    return ask({DialogKind::Question, caption, text});
}

void showWarning(const QString& caption, const QString& text) {
    ask({DialogKind::Warning, caption, text});
}

void showMessage(const QString& caption, const QString& text) {
    ask({DialogKind::Plain, caption, text});
}

}  // namespace platform
