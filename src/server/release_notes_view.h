#pragma once

#include <QTextBrowser>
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

    // A long page takes seconds to read in: this runs on any thread, and the
    // document it gives belongs to the thread shownIn.
    static std::unique_ptr<QTextDocument> readNotes(const QString& html, QThread* shownIn);
    // Shows a document read by readNotes in place of the one shown.
    void showNotes(std::unique_ptr<QTextDocument> notes);
};
