/*
 * Each request is answered on the main thread: called there, or with no application, it is
 * answered at once; from any other thread runAndWait hands it to the application's thread and the
 * caller blocks. There an installed answerer replies, else a modal message box asks.
 */
#include "dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace platform {
namespace {

bool showBox(const DialogRequest& request) {
    const auto box = messageBoxFor(request);
    const int answer = box->exec();
    // Only a Question can yield false; a warning or plain message counts as OK whatever closes it.
    return request.kind != DialogKind::Question || answer == QMessageBox::Ok;
}

QMessageBox::Icon iconOf(DialogKind kind) {
    switch (kind) {
        case DialogKind::Question:
            return QMessageBox::Question;
        case DialogKind::Warning:
            return QMessageBox::Warning;
        case DialogKind::Plain:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> messageBoxFor(const DialogRequest& request) {
    const bool question = request.kind == DialogKind::Question;
    auto box = std::make_unique<QMessageBox>(
        iconOf(request.kind), request.caption, request.text,
        question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    // OK is the default, so Enter accepts.
    box->setDefaultButton(QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    return box;
}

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
        // The answerer is copied under the lock and called outside it, so setAnswerer never waits
        // on a box being shown.
        answerer = answerer_;
    }
    return answerer ? answerer(request) : showBox(request);
}

bool Dialogs::ask(const DialogRequest& request) const {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return answerOnMainThread(request);
    bool answer = false;
    // When runAndWait reports the call did not run, the answer is false, as Cancel.
    return calls_.runAndWait(app, [&] { answer = answerOnMainThread(request); }) && answer;
}

}  // namespace platform
