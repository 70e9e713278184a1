#include "dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace platform {
namespace {

bool showBox(const DialogRequest& request) {
    switch (request.kind) {
        case DialogKind::Question:
            return QMessageBox::question(nullptr, request.caption, request.text,
                                         QMessageBox::Ok | QMessageBox::Cancel,
                                         QMessageBox::Ok) == QMessageBox::Ok;
        case DialogKind::Warning:
            QMessageBox::warning(nullptr, request.caption, request.text);
            return true;
        case DialogKind::Plain: {
            QMessageBox box(QMessageBox::NoIcon, request.caption, request.text, QMessageBox::Ok);
            box.exec();
            return true;
        }
    }
    return false;
}

}  // namespace

void Dialogs::setAnswerer(DialogAnswerer answerer) {
    std::lock_guard lock(mutex_);
    answerer_ = std::move(answerer);
}

bool Dialogs::askOkCancel(const QString& caption, const QString& text) const {
    return ask({DialogKind::Question, caption, text});
}

void Dialogs::showWarning(const QString& caption, const QString& text) const {
    ask({DialogKind::Warning, caption, text});
}

void Dialogs::showMessage(const QString& caption, const QString& text) const {
    ask({DialogKind::Plain, caption, text});
}

bool Dialogs::answerOnMainThread(const DialogRequest& request) const {
    DialogAnswerer answerer;
    {
        std::lock_guard lock(mutex_);
        answerer = answerer_;
    }
    return answerer ? answerer(request) : showBox(request);
}

bool Dialogs::ask(const DialogRequest& request) const {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return answerOnMainThread(request);
    bool answer = false;
    QMetaObject::invokeMethod(
        app, [&] { answer = answerOnMainThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace platform
