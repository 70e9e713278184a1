#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>

namespace {

struct ShownBox {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QString caption;
    QString text;
    Qt::TextFormat format;
};

// Runs show with no answerer installed, so that a real box opens; reads the
// box while it is open and presses its OK button.
std::optional<ShownBox> pressOkOnTheBoxOf(const std::function<void()>& show) {
    std::optional<ShownBox> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen) return;
        seen = ShownBox{box->icon(), box->standardButtons(), box->windowTitle(), box->text(),
                        box->textFormat()};
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    show();
    return seen;
}

// A record's model name as a hostile phone could leave it.
const QString kText = QStringLiteral("V1.0<font size=7 color=red>BIG</font><img src=\"/etc/x\">");

TEST(Dialogs, RealBoxesHaveTheirIconAndButtonsAndPlainText) {
    platform::Dialogs dialogs;
    struct Case {
        const char* name;
        std::function<void()> show;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    bool answer = false;
    const Case cases[] = {
        {"question", [&] { answer = dialogs.askOkCancel("在线升级", kText); },
         QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel},
        {"warning", [&] { dialogs.showWarning("在线升级", kText); }, QMessageBox::Warning,
         QMessageBox::Ok},
        {"message", [&] { dialogs.showMessage("在线升级", kText); }, QMessageBox::NoIcon,
         QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ShownBox> box = pressOkOnTheBoxOf(c.show);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->icon, c.icon);
        EXPECT_EQ(box->buttons, c.buttons);
        EXPECT_EQ(box->caption, "在线升级");
        EXPECT_EQ(box->text, kText);
        // What a phone or a server said is shown as it is, never as markup.
        EXPECT_EQ(box->format, Qt::PlainText);
    }
    EXPECT_TRUE(answer);
}

}  // namespace
