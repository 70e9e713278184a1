/*
 * Tests deliverReportingExceptions on its own: it runs one delivery, passes each escaping
 * exception's text to the reporter, and returns the delivery's result otherwise.
 */
#include "app/guarded_application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include "failing_once.h"

namespace {

TEST(EscapedException, IsReportedAndTheNextEventIsHandled) {
    FailingOnce receiver;
    QStringList reported;
    const auto deliver = [&] {
        return shell::deliverReportingExceptions(
            [&] {
                QEvent event(QEvent::User);
                return QCoreApplication::sendEvent(&receiver, &event);
            },
            [&](const QString& text) { reported.append(text); });
    };

    // The throwing delivery yields false and one report.
    EXPECT_FALSE(deliver());
    EXPECT_EQ(reported, QStringList{"配置文件损坏"});
    // The next delivery passes sendEvent's true through and adds no report.
    EXPECT_TRUE(deliver());
    EXPECT_EQ(receiver.events, 2);
    EXPECT_EQ(reported.size(), 1);
}

TEST(EscapedException, OfAnyTypeIsReported) {
    QStringList reported;
    // A non-standard exception, here an int, is still reported, with no assertion on its text.
    shell::deliverReportingExceptions([]() -> bool { throw 42; },
                                      [&](const QString& text) { reported.append(text); });
    EXPECT_EQ(reported.size(), 1);
}

}  // namespace
