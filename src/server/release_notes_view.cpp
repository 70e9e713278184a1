#include "release_notes_view.h"

#include <QTextDocument>
#include <QThread>

namespace {

// A document that loads no resource by itself: the text document's own
// fallback would read local files.
class SelfContainedDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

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
    notes->moveToThread(shownIn);
    return notes;
}

void ReleaseNotesView::showNotes(std::unique_ptr<QTextDocument> notes) {
    QTextDocument* shown = document();
    notes->setParent(this);
    setDocument(notes.release());
    delete shown;
}
