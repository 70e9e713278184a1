#include "release_notes_view.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

namespace {

// Longer blocks take a noticeable time to lay out.
constexpr int kLongBlock = 2000;

// A document that loads no resource by itself: the text document's own
// fallback would read local files.
class SelfContainedDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

bool hasLongBlock(const QTextDocument& notes) {
    for (QTextBlock block = notes.begin(); block.isValid(); block = block.next())
        if (block.length() > kLongBlock) return true;
    return false;
}

}  // namespace

ReleaseNotesView::ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new SelfContainedDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

QVariant ReleaseNotesView::loadResource(int, const QUrl&) { return {}; }

std::unique_ptr<QTextDocument> ReleaseNotesView::readNotes(const QString& html, QThread* shownIn) {
    auto notes = std::make_unique<SelfContainedDocument>();
    notes->setHtml(html);
    // The view lays a document out block by block as it comes into sight, but a block as
    // a whole: notes with thousands of lines in one paragraph are shown as their plain
    // text, one block per line, so that showing them never holds the window.
    if (hasLongBlock(*notes))
        notes->setPlainText(notes->toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')));
    notes->moveToThread(shownIn);
    return notes;
}

void ReleaseNotesView::showNotes(std::unique_ptr<QTextDocument> notes) {
    QTextDocument* shown = document();
    notes->setParent(this);
    setDocument(notes.release());
    delete shown;
}
