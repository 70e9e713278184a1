/*
 * A label that swaps between its normal and hot pictures as the pointer enters and leaves. It
 * shows the hand cursor only while it is enabled. A left press followed by a left release inside
 * the control becomes clicked(). The constructor sets the cursor once, and later changes to the
 * enabled state keep it in step.
 */
#include "imagemee.h"

#include <QEvent>
#include <QMouseEvent>

TImageMEE::TImageMEE(QWidget* owner) : QLabel(owner) {
    setFocusPolicy(Qt::NoFocus);
    showCursorForState();
}

void TImageMEE::SetHotPicture(const QPixmap& picture) { hotPicture_ = picture; }

void TImageMEE::SetNormalPicture(const QPixmap& picture) {
    setPixmap(picture);
    normalPicture_ = picture;
}

void TImageMEE::MouseEnter() { setPixmap(hotPicture_); }

void TImageMEE::MouseLeave() { setPixmap(normalPicture_); }

void TImageMEE::setPictures(const QPixmap& normal, const QPixmap& hot) {
    SetNormalPicture(normal);
    SetHotPicture(hot);
}

bool TImageMEE::event(QEvent* event) {
    // Enter and leave arrive whether or not the control is enabled.
    if (event->type() == QEvent::Enter) MouseEnter();
    if (event->type() == QEvent::Leave) MouseLeave();
    return QLabel::event(event);
}

void TImageMEE::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) showCursorForState();
    QLabel::changeEvent(event);
}

// The hand promises a click; a disabled control gives none.
void TImageMEE::showCursorForState() {
    if (isEnabled())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TImageMEE::mousePressEvent(QMouseEvent* event) {
    // A press of any other button clears the flag, so a left release after a right press gives no
    // click.
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TImageMEE::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on this control and a left release that lands inside its
    // rectangle. Pressing, dragging out and releasing outside gives none.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted after the base handler has run and pressed_ has been cleared, so the control's state
    // is already reset when the slots run.
    if (click) emit clicked();
}
