#pragma once

#include <QTextBrowser>

// The release-notes view: shows one HTML page that the page fetched itself.
// It runs no scripts, follows no links and loads nothing else (no picture,
// no style sheet, local or remote), so a notes page can neither read local
// files nor call other servers.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT
  public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
};
