#pragma once

#include <QLabel>
#include <QWidget>
#include <optional>

#include "shell/imagemee.h"

namespace shell {

class Session;
enum class PageOutcome;

enum class ButtonStripPlace { Standard, FailurePage };

// The common frame of every page: frameless and centred, the title bar with
// ImageMEE_min and ImageMEE_close, the body background, dragging by the
// title area.
class WizardPage : public QWidget {
    Q_OBJECT
  public:
    WizardPage(Session& session, const QString& windowName, const QString& caption,
               QSize clientSize, ButtonStripPlace place = ButtonStripPlace::Standard);

    TImageMEE* ImageMEE_min;
    TImageMEE* ImageMEE_close;

    Session& session() const { return session_; }

    // The button that goes on from this page, pressed by the autopilot once
    // the page is idle; none by default.
    virtual TImageMEE* forwardButton() const { return nullptr; }
    virtual bool isIdle() const { return true; }

    // A choice the page puts to the user instead of a message box: its text,
    // and the button that declines it.
    struct Offer {
        QString question;
        TImageMEE* decline = nullptr;
    };
    virtual std::optional<Offer> offer() const { return std::nullopt; }

    // Chooses an option of the page's list (a firmware version) before the
    // autopilot goes on; false when the page has no such option.
    virtual bool selectOption(const QString&) { return false; }

  signals:
    // A percentage the page has just shown.
    void progressShown(int percent);
    // The page is done; the wizard shows the next one. A failure's reason
    // (empty: the next page's own text) is what the next page says.
    void ended(shell::PageOutcome outcome, const QString& reason);

  protected:
    void end(PageOutcome outcome, const QString& reason = {}) { emit ended(outcome, reason); }
    virtual void ImageMEE_closeClick() = 0;
    void ImageMEE_minClick();

    // A transparent label of the page face at a fixed place.
    QLabel* addLabel(const QString& name, const QString& text, QRect geometry, int pixelSize = 12,
                     bool bold = false);
    // A hover image button with a drawn caption.
    TImageMEE* addButton(const QString& name, const QString& caption, QRect geometry);
    QLabel* addIcon(const QString& name, QPixmap picture, QPoint place);
    // The picture centred in a box that may be larger than it.
    QLabel* addIcon(const QString& name, QPixmap picture, QRect box);

    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    Session& session_;
    bool centred_ = false;
};

// Leaves one page for the next: hide, then show (never modal).
void handOver(QWidget* from, QWidget* to);

// Minimises every visible page of the tool.
void minimiseApplication();

}  // namespace shell

namespace shell {

// A later start asked for the running copy: restore minimised pages and bring
// the page in use to the front.
void restoreApplication();

}  // namespace shell
