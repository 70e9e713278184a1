#pragma once

#include <QLabel>
#include <QPixmap>

// An image that shows its hot picture while the pointer is over it and its
// normal picture otherwise; every clickable element of the pages is one. It
// has no caption, focus or keyboard handling: pages react to clicked() only.
class TImageMEE : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QPixmap HotPicture READ HotPicture WRITE SetHotPicture)
    Q_PROPERTY(QPixmap NormalPicture READ NormalPicture WRITE SetNormalPicture)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetNormalPicture)

  public:
    explicit TImageMEE(QWidget* owner = nullptr);

    const QPixmap& HotPicture() const { return hotPicture_; }
    const QPixmap& NormalPicture() const { return normalPicture_; }
    // The picture that is drawn.
    QPixmap Picture() const { return pixmap(); }

    // A copy; what is drawn is not touched until the next enter.
    void SetHotPicture(const QPixmap& picture);
    // Replaces both the resting picture and what is drawn now.
    void SetNormalPicture(const QPixmap& picture);

    // The pointer notifications; they swap even on a disabled control.
    void MouseEnter();
    void MouseLeave();

    // Normal and hot pictures together, as the page resources give them.
    void setPictures(const QPixmap& normal, const QPixmap& hot);

  signals:
    void clicked();

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void showCursorForState();

    QPixmap hotPicture_;
    QPixmap normalPicture_;
    bool pressed_ = false;
};
