/*
 * Drives the wizard without a person and reports each event as one line through the output
 * callback. The constructor hooks the session first: message boxes get an automatic answer, the
 * terminator is wrapped to report the exit, and document opens are only reported. It then watches
 * every page. A page's Show event reports the page and schedules a "shown" picture. A 50 ms poll
 * reports label texts that changed on visible pages. Once a page's texts have stayed unchanged for
 * settleMs and the page is idle, the poll takes a "settled" picture and presses the pressFirst
 * button or the page's chosen button.
 */
#include "autopilot.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <cstdio>

#include "app/page_picture.h"
#include "shell/session.h"
#include "shell/wizard_page.h"

namespace shell {
namespace {

// The settle check runs only on this tick, so with settleMs 600 the press lands 600 to 650 ms
// after the last change.
constexpr int kPollMs = 50;
// Blocks longer than this are reported one by one.
constexpr qint64 kReportedLagMs = 100;
// A new page is pictured once it has been drawn.
constexpr int kShownShotDelayMs = 150;

// Carriage returns are escaped before newlines, so "a\r\nb" prints as a\r\nb on a single line.
QString oneLine(QString text) {
    return text.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
        .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
}

// Only named labels are tracked, because the report identifies each one by its object name. Image
// buttons are excluded, being QLabel subclasses too.
bool isTextLabel(const QLabel* label) {
    return !qobject_cast<const TImageMEE*>(label) && !label->objectName().isEmpty();
}

// A real click: press and release with the left button in the middle.
void press(QWidget* button) {
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    // The press carries LeftButton as both the button and the held buttons. The release holds
    // none. Both are sent synchronously, so the click is handled before press returns.
    QMouseEvent down(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(button, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(button, &up);
}

}  // namespace

std::optional<AutopilotOptions> AutopilotOptions::fromEnvironment() {
    // Only the exact value "1" enables the autopilot.
    if (qEnvironmentVariable("KESTRUP_AUTOPILOT") != QStringLiteral("1")) return std::nullopt;
    AutopilotOptions options{qEnvironmentVariable("KESTRUP_AUTOPILOT_CANCEL"),
                             qEnvironmentVariable("KESTRUP_AUTOPILOT_SHOTS"),
                             qEnvironmentVariable("KESTRUP_AUTOPILOT_VERSION"),
                             qEnvironmentVariable("KESTRUP_AUTOPILOT_CLOSE_AT")};
    options.pressFirst = qEnvironmentVariable("KESTRUP_AUTOPILOT_PRESS");
    bool valid = false;
    const qint64 settleMs = qEnvironmentVariable("KESTRUP_AUTOPILOT_SETTLE_MS").toLongLong(&valid);
    // A missing, non-numeric or negative value keeps the default of 600 ms.
    if (valid && settleMs >= 0) options.settleMs = settleMs;
    return options;
}

void printLineFlushed(const QString& line) {
    const QByteArray bytes = (line + '\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

Autopilot::Autopilot(Session& session, const std::vector<WizardPage*>& pages,
                     AutopilotOptions options, AutopilotOutput output)
    : session_(session),
      options_(std::move(options)),
      output_(std::move(output)),
      lag_(kReportedLagMs, [this](qint64 lagMs) { reportLag(lagMs); }) {
    sinceStart_.start();
    if (!options_.shotsFolder.isEmpty()) {
        QDir().mkpath(options_.shotsFolder);
        // A tool restarted after its update goes on numbering where the old one stopped.
        shotNumber_ = static_cast<int>(
            QDir(options_.shotsFolder).entryList({QStringLiteral("*.png")}, QDir::Files).size());
    }
    answerDialogs();
    reportProcessEnd();
    reportDocumentOpens();
    // Each watch is captured by reference in its page's progress lambda, so watches_ must never
    // reallocate after this point. Reserving for all pages guarantees that.
    watches_.reserve(pages.size());
    for (WizardPage* page : pages) watch(page);
    connect(&pollTimer_, &QTimer::timeout, this, &Autopilot::poll);
    pollTimer_.start(kPollMs);
}

void Autopilot::reportExit(int exitCode) {
    // The terminator and the caller may both report the exit; only the first call prints anything.
    if (exitReported_) return;
    exitReported_ = true;
    print(QStringLiteral("lag max %1").arg(lag_.largestMs()));
    print(QStringLiteral("exit %1").arg(exitCode));
}

void Autopilot::answerDialogs() {
    session_.dialogs.setAnswerer([this](const platform::DialogRequest& request) {
        // Only Question boxes can be cancelled; every other kind is answered OK. Returning true
        // means OK.
        const bool cancel = request.kind == platform::DialogKind::Question &&
                            !options_.cancelText.isEmpty() &&
                            request.text.contains(options_.cancelText);
        print(QStringLiteral("box %1: %2 -> %3")
                  .arg(request.caption, oneLine(request.text),
                       cancel ? QStringLiteral("Cancel") : QStringLiteral("OK")));
        return !cancel;
    });
}

void Autopilot::reportProcessEnd() {
    // The previous terminator is copied into the lambda and called after the report, so the exit
    // lines are printed before the process ends.
    session_.terminator = [this, end = session_.terminator](int exitCode) {
        reportExit(exitCode);
        end(exitCode);
    };
}

// An unattended walk opens no viewer windows on the desktop.
void Autopilot::reportDocumentOpens() {
    session_.processes.openDocument = [this](const QString& path) {
        print(QStringLiteral("open %1").arg(path));
        // Answers as though the document had opened, so the program carries on.
        return true;
    };
}

void Autopilot::watch(WizardPage* page) {
    PageWatch& watch = watches_.emplace_back();
    watch.page = page;
    // The texts the page was built with are known; only what the program
    // writes into them is reported.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (isTextLabel(label)) watch.reportedTexts.insert(label, label->text());
    page->installEventFilter(this);
    connect(page, &WizardPage::progressShown, this, [this, &watch](int percent) {
        // The -1 start value means the first percent, even 0, is always printed; repeats are not.
        if (percent == watch.reportedPercent) return;
        watch.reportedPercent = percent;
        print(QStringLiteral("progress %1").arg(percent));
    });
}

bool Autopilot::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        for (PageWatch& watch : watches_)
            if (watch.page == watched) pageShown(watch);
    // The event is never consumed; the page still handles its own Show.
    return QObject::eventFilter(watched, event);
}

void Autopilot::pageShown(PageWatch& watch) {
    print(QStringLiteral("page %1").arg(watch.page->objectName()));
    // Clearing this lets the same button be pressed again when the page is shown a second time.
    watch.pressed = nullptr;
    watch.settledShotTaken = false;
    watch.lastChangeAt = sinceStart_.elapsed();
    // Using the page as context drops the callback if the page is destroyed first. The visibility
    // check skips the shot if the page was hidden within the delay.
    QTimer::singleShot(kShownShotDelayMs, watch.page, [this, page = watch.page] {
        if (page->isVisible()) takeShot(page, QStringLiteral("shown"));
    });
}

void Autopilot::poll() {
    for (PageWatch& watch : watches_) {
        // Hidden pages are not compared at all. A change made while a page was hidden is reported
        // after it shows again, if the text still differs then.
        if (!watch.page->isVisible()) continue;
        if (reportTextChanges(watch)) {
            watch.lastChangeAt = sinceStart_.elapsed();
            watch.settledShotTaken = false;
        }
        goOnWhenIdle(watch);
    }
}

bool Autopilot::reportTextChanges(PageWatch& watch) {
    bool changed = false;
    for (auto entry = watch.reportedTexts.begin(); entry != watch.reportedTexts.end(); ++entry) {
        QLabel* label = entry.key();
        // An invisible label keeps its old stored text, so its change is reported once it becomes
        // visible.
        if (!label->isVisible() || label->text() == entry.value()) continue;
        entry.value() = label->text();
        print(QStringLiteral("text %1: %2").arg(label->objectName(), oneLine(label->text())));
        closeWhenAsked(watch.page, label->text());
        changed = true;
    }
    return changed;
}

void Autopilot::closeWhenAsked(WizardPage* page, const QString& text) {
    if (options_.closeAtText.isEmpty() || !text.contains(options_.closeAtText)) return;
    // Clearing the option makes the close fire once per run.
    options_.closeAtText.clear();
    print(QStringLiteral("close %1").arg(page->objectName()));
    // The close is deferred to the event loop, so it does not happen while poll is still iterating
    // over the watches.
    QTimer::singleShot(0, page, [page] { page->close(); });
}

void Autopilot::goOnWhenIdle(PageWatch& watch) {
    // Texts unchanged this long count as settled: the page is drawn and done talking.
    if (sinceStart_.elapsed() - watch.lastChangeAt < options_.settleMs) return;
    if (!watch.settledShotTaken) {
        watch.settledShotTaken = true;
        takeShot(watch.page, QStringLiteral("settled"));
    }
    // When the pressFirst button is pressed, this round ends. Its reset of lastChangeAt makes the
    // page settle again before the forward press.
    if (!watch.page->isIdle() || pressFirstWhenShown(watch)) return;
    TImageMEE* next = chooseButton(*watch.page);
    // The same button is never pressed twice while the page stays shown. A different forward
    // button that appears afterwards still gets pressed.
    if (!next || next == watch.pressed || !next->isVisible() || !next->isEnabled()) return;
    watch.pressed = next;
    // The version is chosen just before the press, so the page moves on with that option selected.
    if (!options_.version.isEmpty()) watch.page->selectOption(options_.version);
    press(next);
}

// What the pressed button shows settles before the page goes on.
bool Autopilot::pressFirstWhenShown(PageWatch& watch) {
    if (options_.pressFirst.isEmpty()) return false;
    auto* button = watch.page->findChild<TImageMEE*>(options_.pressFirst);
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    // Cleared before pressing, so the button is pressed only once in the whole run, not once per
    // page.
    options_.pressFirst.clear();
    print(QStringLiteral("press %1").arg(button->objectName()));
    press(button);
    watch.lastChangeAt = sinceStart_.elapsed();
    watch.settledShotTaken = false;
    return true;
}

// The forward button, or the decline button of an offer that holds the cancel text.
TImageMEE* Autopilot::chooseButton(const WizardPage& page) const {
    const auto offer = page.offer();
    // With an empty cancel text, no offer is ever declined.
    if (offer && !options_.cancelText.isEmpty() && offer->question.contains(options_.cancelText))
        return offer->decline;
    return page.forwardButton();
}

void Autopilot::takeShot(WizardPage* page, const QString& moment) {
    if (options_.shotsFolder.isEmpty()) return;
    // The shared counter is padded to three digits, so the seventh shot of a page named "welcome"
    // is 007-welcome-shown.png. Past 999 the number simply grows longer.
    const QString name = QStringLiteral("%1-%2-%3.png")
                             .arg(++shotNumber_, 3, 10, QLatin1Char('0'))
                             .arg(page->objectName(), moment);
    savePagePicture(page, QDir(options_.shotsFolder).filePath(name));
}

void Autopilot::reportLag(qint64 lagMs) {
    // The lag is attributed to the first visible page in watch order, or "-" when none is visible.
    print(QStringLiteral("lag %1 %2").arg(lagMs).arg(visiblePageName()));
}

QString Autopilot::visiblePageName() const {
    for (const PageWatch& watch : watches_)
        if (watch.page->isVisible()) return watch.page->objectName();
    return QStringLiteral("-");
}

void Autopilot::print(const QString& line) { output_(line); }

}  // namespace shell
