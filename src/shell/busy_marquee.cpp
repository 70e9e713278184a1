/*
 * Animates a label with the marquee frames, stepping one frame every 40 ms only while the label is
 * visible; the frame index survives a hide.
 */
#include "busy_marquee.h"

#include "shell/artwork.h"

BusyMarquee::BusyMarquee(QWidget* parent) : QLabel(parent) {
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, &BusyMarquee::advance);
}

void BusyMarquee::showEvent(QShowEvent* event) {
    advance();
    timer_.start();
    QLabel::showEvent(event);
}

void BusyMarquee::hideEvent(QHideEvent* event) {
    timer_.stop();
    QLabel::hideEvent(event);
}

void BusyMarquee::advance() {
    // Drawn at the label's current size each tick, so a resize shows on the next frame.
    setPixmap(artwork::marqueeFrame(size(), frame_));
    frame_ = (frame_ + 1) % artwork::marqueeFrameCount();
}
