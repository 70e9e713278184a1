#pragma once

#include <QTextBrowser>
#include <QTimer>
#include <memory>

// The release-notes view: shows one HTML page that the page fetched itself.
// It runs no scripts, follows no links and loads nothing else (no picture,
// no style sheet, local or remote), so a notes page can neither read local
// files nor call other servers.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT
  public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // Notes as read: a page of ordinary shape in the document, any other as
    // plain text, which the view adds to the (empty) document chunk by chunk.
    struct Notes {
        std::unique_ptr<QTextDocument> document;
        QString plainText;
    };

    // A long page takes seconds to read in: this runs on any thread, and the
    // document it gives belongs to the thread shownIn.
    static Notes readNotes(const QString& html, QThread* shownIn);
    // Shows notes read by readNotes in place of those shown, and stops adding
    // theirs.
    void showNotes(Notes notes);
    // Whether all of the notes last given are in the view.
    bool showsAllNotes() const;

  private:
    void addChunk();
    void stopAdding();

    QString toAdd_;
    qsizetype added_ = 0;
    QTimer adding_;
};
