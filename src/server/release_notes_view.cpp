#include "release_notes_view.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <vector>

#include "html_text.h"

namespace {

// Longer blocks take a noticeable time to lay out.
constexpr int kLongBlock = 2000;
// The view lays a table out whole, and a table inside a table by recursion: deep nesting
// overflows the window thread's stack.
constexpr int kLongTable = 20000;
constexpr int kDeepestTable = 8;
// The window's thread adds this much plain text at a time, a chunk in a few milliseconds:
// short lines cost more than their characters, as each is a block.
constexpr qsizetype kChunk = 20000;
constexpr int kChunkLines = 1000;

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

bool hasHeavyTable(const QTextDocument& notes) {
    std::vector<std::pair<QTextFrame*, int>> frames{{notes.rootFrame(), 0}};
    while (!frames.empty()) {
        const auto [frame, depth] = frames.back();
        frames.pop_back();
        for (QTextFrame* table : frame->childFrames()) {
            if (depth == kDeepestTable) return true;
            if (table->lastPosition() - table->firstPosition() > kLongTable) return true;
            frames.emplace_back(table, depth + 1);
        }
    }
    return false;
}

// Where a line longer than a block may be is cut: at its last space before the limit, or
// at the limit in a word that long, never inside a surrogate pair.
qsizetype cutAt(QStringView line) {
    const qsizetype space = line.first(kLongBlock).lastIndexOf(QLatin1Char(' '));
    if (space > 0) return space;
    return line[kLongBlock].isLowSurrogate() ? kLongBlock - 1 : kLongBlock;
}

// Lines end in line feeds only: a carriage return ends a block too, but with a line feed
// after it only one, so a chunk ending between the two would show another text than the whole.
QString cutLongLines(QString text) {
    text.replace(QChar::LineSeparator, QLatin1Char('\n'))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString cut;
    cut.reserve(text.size() + text.size() / kLongBlock);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        while (line.size() > kLongBlock) {
            const qsizetype at = cutAt(line);
            cut += line.first(at);
            cut += QLatin1Char('\n');
            line = line.sliced(line[at] == QLatin1Char(' ') ? at + 1 : at);
        }
        cut += line;
        cut += QLatin1Char('\n');
    }
    cut.chop(1);
    return cut;
}

qsizetype chunkSize(QStringView rest) {
    qsizetype size = std::min(kChunk, rest.size());
    int lines = 0;
    for (qsizetype at = 0; at < size; ++at)
        if (rest[at] == u'\n' && ++lines == kChunkLines) size = at + 1;
    return size;
}

// Reads an HTML page into the document, or says the page's plain text when it has a shape
// too heavy to show as HTML: the view lays a document out block by block as it comes into
// sight, but a block or a table as a whole, and Qt's reader itself slows on some shapes.
QString readHtml(QTextDocument& notes, const QString& html) {
    if (notes::outgrowsQtReader(html)) return notes::plainTextOf(html);
    notes.setHtml(html);
    removeImages(notes);
    if (!hasLongBlock(notes) && !hasHeavyTable(notes)) return {};
    const QString text = notes.toPlainText();
    notes.clear();
    return text;
}

}  // namespace

ReleaseNotesView::ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new SelfContainedDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    adding_.setSingleShot(true);
    adding_.setInterval(0);
    connect(&adding_, &QTimer::timeout, this, &ReleaseNotesView::addChunk);
}

QVariant ReleaseNotesView::loadResource(int type, const QUrl&) { return inertResource(type); }

ReleaseNotesView::Notes ReleaseNotesView::readNotes(const QString& html, QThread* shownIn) {
    auto document = std::make_unique<SelfContainedDocument>();
    document->setUndoRedoEnabled(false);
    const QString text = readHtml(*document, html);
    document->moveToThread(shownIn);
    return {std::move(document), text.isEmpty() ? QString() : cutLongLines(text)};
}

void ReleaseNotesView::showNotes(Notes notes) {
    stopAdding();
    QTextDocument* shown = document();
    notes.document->setParent(this);
    setDocument(notes.document.release());
    delete shown;
    toAdd_ = std::move(notes.plainText);
    if (!showsAllNotes()) addChunk();
}

bool ReleaseNotesView::showsAllNotes() const { return added_ == toAdd_.size(); }

// Appends the next chunk of the plain text. Once the document has been changed otherwise
// (cleared, another text set), the rest is dropped.
void ReleaseNotesView::addChunk() {
    if (document()->characterCount() != added_ + 1) return stopAdding();
    const qsizetype size = chunkSize(QStringView(toAdd_).sliced(added_));
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(toAdd_.sliced(added_, size));
    added_ += size;
    if (showsAllNotes()) return stopAdding();
    adding_.start();
}

void ReleaseNotesView::stopAdding() {
    adding_.stop();
    toAdd_.clear();
    added_ = 0;
}
