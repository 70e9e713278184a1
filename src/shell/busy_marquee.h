#pragma once

#include <QLabel>
#include <QTimer>

// The animated busy indicator (Image_PMD) of the pages that wait on a server
// or on the phone; it runs only while visible.
class BusyMarquee : public QLabel {
    Q_OBJECT
  public:
    explicit BusyMarquee(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void advance();

    QTimer timer_;
    int frame_ = 0;
};
