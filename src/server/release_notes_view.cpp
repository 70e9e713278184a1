#include "release_notes_view.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <vector>

namespace {

// Longer blocks take a noticeable time to lay out.
constexpr int kLongBlock = 2000;

// Qt's image handler reads an image's name as a file when no image comes back for it.
QVariant inertResource(int type) {
    if (type != QTextDocument::ImageResource) return {};
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
}

// A document that loads no resource by itself: the text document's own fallback would read
// local files.
class SelfContainedDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int type, const QUrl&) override { return inertResource(type); }
};

// Even before it asks the document, the image handler looks for high-resolution variants
// of the image's name on disk.
void removeImages(QTextDocument& notes) {
    std::vector<std::pair<int, int>> images;
    for (QTextBlock block = notes.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().isImageFormat())
                images.emplace_back(fragment.fragment().position(), fragment.fragment().length());
    QTextCursor cursor(&notes);
    cursor.beginEditBlock();
    for (auto image = images.rbegin(); image != images.rend(); ++image) {
        cursor.setPosition(image->first);
        cursor.setPosition(image->first + image->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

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

QVariant ReleaseNotesView::loadResource(int type, const QUrl&) { return inertResource(type); }

std::unique_ptr<QTextDocument> ReleaseNotesView::readNotes(const QString& html, QThread* shownIn) {
    auto notes = std::make_unique<SelfContainedDocument>();
    notes->setUndoRedoEnabled(false);
    notes->setHtml(html);
    removeImages(*notes);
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
