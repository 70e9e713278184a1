/*
 * The common frame of every wizard page. Each page is its own frameless top-level window with a
 * drawn title bar and background. Its minimise and close buttons are TImageMEE controls. Presses
 * in the title area move the window. The page is centred when it is first shown. Subclasses build
 * their content with the addLabel, addButton and addIcon helpers, which parent each widget to the
 * page. The free functions at the end act on all visible pages at once, so that the separate
 * windows behave as one application.
 */
#include "wizard_page.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "shell/artwork.h"
#include "shell/title_hit_test.h"

namespace shell {

// Frameless, so the page draws its own title and buttons. The hints keep a system menu and
// minimising from the taskbar.
WizardPage::WizardPage(Session& session, const QString& windowName, const QString& caption,
                       QSize clientSize, ButtonStripPlace place)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint),
      session_(session) {
    setObjectName(windowName);
    setWindowTitle(caption);
    setFixedSize(clientSize);

    auto* titleBar = new QLabel(this);
    titleBar->setObjectName(QStringLiteral("Image_title"));
    titleBar->setGeometry(0, 0, artwork::kPageWidth, artwork::kTitleHeight);
    titleBar->setPixmap(artwork::titleBar(caption));
    // Transparent to the mouse, so presses reach the page itself, where mousePressEvent starts the
    // drag.
    titleBar->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* background = new QLabel(this);
    background->setObjectName(QStringLiteral("Image_back"));
    background->setGeometry(0, artwork::kTitleHeight, artwork::kPageWidth, artwork::kBodyHeight);
    background->setPixmap(artwork::pageBackground());
    background->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Failure pages move both buttons 5 pixels left: the close button then spans 399 to 433
    // instead of 404 to 438.
    const int stripShift = place == ButtonStripPlace::FailurePage ? -5 : 0;
    ImageMEE_min = new TImageMEE(this);
    ImageMEE_min->setObjectName(QStringLiteral("ImageMEE_min"));
    ImageMEE_min->setGeometry(370 + stripShift, 0, 34, 20);
    ImageMEE_min->setPictures(artwork::minimiseButton(artwork::ButtonState::Normal),
                              artwork::minimiseButton(artwork::ButtonState::Hot));
    // The lambda calls the virtual handler when the click comes, after construction, so a subclass
    // override such as ResultPage's close is the one that runs.
    connect(ImageMEE_min, &TImageMEE::clicked, this, [this] { ImageMEE_minClick(); });

    ImageMEE_close = new TImageMEE(this);
    ImageMEE_close->setObjectName(QStringLiteral("ImageMEE_close"));
    ImageMEE_close->setGeometry(404 + stripShift, 0, 34, 20);
    ImageMEE_close->setPictures(artwork::closeButton(artwork::ButtonState::Normal),
                                artwork::closeButton(artwork::ButtonState::Hot));
    connect(ImageMEE_close, &TImageMEE::clicked, this, [this] { ImageMEE_closeClick(); });
}

void WizardPage::ImageMEE_minClick() { minimiseApplication(); }

QLabel* WizardPage::addLabel(const QString& name, const QString& text, QRect geometry,
                             int pixelSize, bool bold) {
    auto* label = new QLabel(text, this);
    // Labels show what phones, servers and records said: never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setFont(artwork::labelFont(pixelSize, bold));
    // Wrapping is on by default; callers that want single-line values turn it off.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, artwork::labelColor());
    label->setPalette(palette);
    return label;
}

TImageMEE* WizardPage::addButton(const QString& name, const QString& caption, QRect geometry) {
    auto* button = new TImageMEE(this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Both states are drawn at the geometry's size, so the pictures fill the control exactly.
    button->setPictures(artwork::button(geometry.size(), caption, artwork::ButtonState::Normal),
                        artwork::button(geometry.size(), caption, artwork::ButtonState::Hot));
    return button;
}

// The box is the picture's own size, with its top-left corner at place.
QLabel* WizardPage::addIcon(const QString& name, QPixmap picture, QPoint place) {
    const QRect box(place, picture.size());
    return addIcon(name, std::move(picture), box);
}

QLabel* WizardPage::addIcon(const QString& name, QPixmap picture, QRect box) {
    auto* image = new QLabel(this);
    image->setObjectName(name);
    image->setPixmap(picture);
    image->setAlignment(Qt::AlignCenter);
    image->setGeometry(box);
    return image;
}

// Only a left press in the drag area starts a system move, and that press goes no further. Without
// a native window handle, the press is handled as usual.
void WizardPage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isTitleDragPoint(event->position().toPoint()) &&
        windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WizardPage::showEvent(QShowEvent* event) {
    // Centred on the primary screen's available area at the first show only, so later shows keep
    // the place the user dragged the page to.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

// The old page hides before the new one shows.
void handOver(QWidget* from, QWidget* to) {
    from->hide();
    to->show();
}

// Each page is its own top-level window, so every visible wizard page is minimised together. Other
// top-level widgets are left alone.
void minimiseApplication() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<WizardPage*>(window)) window->showMinimized();
}

}  // namespace shell

namespace shell {

// Hidden pages stay hidden. Visible ones are restored when minimised, then raised and activated.
void restoreApplication() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<WizardPage*>(window) || !window->isVisible()) continue;
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

}  // namespace shell
