/*
 * Sets up each flash test. It points the program-home environment variable at a fresh temporary
 * folder, plugs a phone on the traced virtual bus, and creates the session. It also installs a
 * dialog answerer that records each box as "caption: text" and answers true.
 */
#include "flashsettings_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

FlashSettingsTest::FlashSettingsTest() {
    // Set before the session is created, and unset in the destructor so it cannot leak into the
    // next test.
    qputenv("KESTRUP_HOME", home_.path().toUtf8());
    bus_.plugPhone();
    session_ = std::make_unique<shell::Session>();
    session_->dialogs.setAnswerer([this](const platform::DialogRequest& request) {
        // Flags any box raised off the main thread; the threading test expects this never to
        // happen.
        if (QThread::currentThread() != qApp->thread()) boxOffMainThread_ = true;
        boxes_.append(request.caption + QStringLiteral(": ") + request.text);
        return true;
    });
}

FlashSettingsTest::~FlashSettingsTest() { qunsetenv("KESTRUP_HOME"); }

void FlashSettingsTest::writeSettings(const QString& text) const {
    home_.write(QStringLiteral("Kestrup.ini"), text.toUtf8());
}

void FlashSettingsTest::writePackage(const phonesim::PackageOptions& options) const {
    ASSERT_TRUE(QDir().mkpath(home(QStringLiteral("Temp"))));
    ASSERT_EQ(phonesim::writePackageTree(home(QStringLiteral("Temp")), options), QString());
}

// Keeps trace lines whose first word is "brom" and whose second word is one of the ordinals,
// dropping the five-character "brom " prefix.
QStringList FlashSettingsTest::calls(const QStringList& ordinals) const {
    QStringList found;
    for (const QString& line : bus_.trace()) {
        const QStringList words = line.split(' ');
        if (words.size() > 1 && words[0] == QLatin1String("brom") && ordinals.contains(words[1]))
            found.append(line.mid(5));
    }
    return found;
}

// Waits in 10 ms slices while processing events, so boxes the worker sends to the main thread are
// answered rather than left blocking it.
void FlashSettingsTest::runOnPreparationThread(const std::function<void()>& work) const {
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    while (!thread->wait(10)) QCoreApplication::processEvents();
}
