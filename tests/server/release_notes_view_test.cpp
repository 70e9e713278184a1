#include "server/release_notes_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

#include "support/event_wait.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// A block this long is a frozen window, whatever the machine.
constexpr qint64 kLongestBlockMs = 2000;
// What the window's thread adds of plain-text notes at a time, at most: a few milliseconds.
constexpr qsizetype kLargestChunk = 20000;
constexpr qsizetype kMostChunkLines = 1000;
// Any page is read and shown within about a second. Qt's HTML reader crawls for half a minute
// and more through deep nesting or thousands of pictures or list items: such a page reached it.
constexpr qint64 kShownWithinMs = 15000;

// Files a page may name: a FIFO, which holds whoever opens it for reading until someone
// writes, and a picture. Opening either is seen; a reader stuck on the FIFO is let go, so a
// page that opens it fails the test instead of hanging it.
class Tripwires {
  public:
    Tripwires() {
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo()).constData(), 0600), 0);
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        EXPECT_TRUE(red.save(picture(), "PNG"));
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(::inotify_add_watch(watch_, QFile::encodeName(folder_.path()).constData(),
                                      IN_OPEN | IN_ACCESS),
                  0);
        releaser_ = std::thread([this] { releaseFifoReaders(); });
    }
    ~Tripwires() {
        stop_ = true;
        releaser_.join();
        ::close(watch_);
    }

    QString fifo() const { return folder_.file("fifo.png"); }
    QString picture() const { return folder_.file("picture.png"); }

    // The names of the watched files opened so far.
    QStringList opened() const {
        QStringList names;
        alignas(inotify_event) char events[4096];
        ssize_t length;
        while ((length = ::read(watch_, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                names << QString::fromLocal8Bit(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (fifoOpened_) names << QStringLiteral("fifo.png (read)");
        return names;
    }

  private:
    // Opening a FIFO to write, without waiting, works only while someone has it open to read.
    void releaseFifoReaders() {
        const QByteArray path = QFile::encodeName(fifo());
        while (!stop_) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fifoOpened_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    TempFolder folder_;
    int watch_ = -1;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> fifoOpened_ = false;
    std::thread releaser_;
};

struct Shown {
    QImage firstScreen;
    QString text;
    qint64 longestBlockMs = 0;
    bool laidOutToTheEnd = false;
};

bool laidOutToTheEnd(const QTextBrowser& view) {
    return view.document()->lastBlock().layout()->lineCount() > 0;
}

bool shownToTheEnd(const ReleaseNotesView& view) {
    return view.showsAllNotes() && laidOutToTheEnd(view);
}

// Reads the page aside as the phone check page does, shows it in a view of the page's size,
// and scrolls and paints until the view has laid it out to the end, timing each step the
// window's thread takes.
Shown show(const QString& html) {
    ReleaseNotesView view;
    view.resize(270, 160);
    view.show();
    Shown shown;
    const auto timed = [&shown](const auto& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        shown.longestBlockMs = std::max(shown.longestBlockMs, timer.elapsed());
    };
    const auto processEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
    QElapsedTimer sinceStart;
    sinceStart.start();
    auto reading = std::async(std::launch::async, [html, shownIn = QThread::currentThread()] {
        return ReleaseNotesView::readNotes(html, shownIn);
    });
    while (reading.wait_for(5ms) != std::future_status::ready) {
        if (sinceStart.elapsed() > kShownWithinMs) return shown;
        timed(processEvents);
    }
    timed([&] { view.showNotes(reading.get()); });
    timed([&] { shown.firstScreen = view.grab().toImage(); });
    while (!shownToTheEnd(view) && sinceStart.elapsed() < kShownWithinMs) {
        timed([&] {
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
            view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
            view.grab();
        });
        timed(processEvents);
    }
    shown.laidOutToTheEnd = shownToTheEnd(view);
    shown.text = view.toPlainText();
    return shown;
}

QString repeatedTo(const QString& piece, qsizetype size) {
    return piece.repeated(size / piece.size());
}

QString redDataUrl() {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    red.save(&png, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.data().toBase64());
}

// A page an outside server might send. %fifo and %picture stand for the tripwires.
struct HostilePage {
    const char* what;
    QString html;
    // A harmless page that must look the same once shown, if any.
    QString looksLike;
};

void PrintTo(const HostilePage& page, std::ostream* out) { *out << page.what; }

const QString kOnePicture = QStringLiteral("<p>前<img src=\"%1\">完</p>");
const QString kNoPicture = QStringLiteral("<p>前完</p>");

std::vector<HostilePage> hostilePages() {
    const QString fifoFirst = QStringLiteral("<p><img src=\"%fifo\"></p>");
    return {
        {"a picture naming a FIFO", kOnePicture.arg("%fifo"), kNoPicture},
        {"a picture naming a device", kOnePicture.arg("/dev/zero"), kNoPicture},
        {"a picture naming a missing file", kOnePicture.arg("/nonexistent/notes.png"), kNoPicture},
        {"a picture naming a file URL", kOnePicture.arg("file://%picture"), kNoPicture},
        {"a picture naming a share", kOnePicture.arg(R"(\\host\share\x.png)"), kNoPicture},
        {"a picture in a data URL", kOnePicture.arg(redDataUrl()), kNoPicture},
        {"a picture of 100000 by 100000",
         QStringLiteral("<p>前<img src=\"%picture\" width=\"100000\" height=\"100000\">完</p>"),
         kNoPicture},
        {"a page background", QStringLiteral("<body background=\"%picture\"><p>前完</p></body>"),
         kNoPicture},
        {"a table background",
         QStringLiteral("<table background=\"%picture\"><tr><td>前完</td></tr></table>"),
         QStringLiteral("<table><tr><td>前完</td></tr></table>")},
        {"a style sheet background",
         QStringLiteral("<p style=\"background-image: url(%picture)\">前完</p>"), kNoPicture},
        {"tables nested 10000 deep",
         fifoFirst + QStringLiteral("<table><tr><td>").repeated(10000) + "完" +
             QStringLiteral("</td></tr></table>").repeated(10000),
         {}},
        {"tags nested 50000 deep",
         fifoFirst + QStringLiteral("<b>").repeated(50000) + "完" +
             QStringLiteral("</b>").repeated(50000),
         {}},
        {"a table of 1 MiB",
         fifoFirst + "<table>" +
             repeatedTo(QStringLiteral("<tr><td>通话质量</td><td>改进</td></tr>"), 1024 * 1024) +
             "</table><p>完</p>",
         {}},
        {"1 MiB of pictures",
         repeatedTo(QStringLiteral("<p><img src=\"%picture\" width=\"20\" height=\"20\"></p>"),
                    1024 * 1024) +
             "完",
         {}},
        {"20000 pictures in one paragraph",
         "<p>" + QStringLiteral("<img src=\"%picture\">").repeated(20000) + "完</p>",
         {}},
        {"a list of 40000 items",
         fifoFirst + "<ul>" + QStringLiteral("<li>通话</li>").repeated(40000) + "</ul><p>完</p>",
         {}},
        {"1 MB in one paragraph",
         fifoFirst + "<p>" +
             repeatedTo(QStringLiteral("Call quality improved, battery lasts longer. "), 1000000) +
             "完</p>",
         {}},
        {"1 MB of one word",
         fifoFirst + "<p>" + repeatedTo(QStringLiteral("x"), 1000000) + "完</p>",
         {}},
        {"1 MiB of entities",
         fifoFirst + "<p>" +
             repeatedTo(QStringLiteral("&amp;&lt;&gt;&quot;&nbsp;&#x4e2d;"), 1024 * 1024) +
             "完</p>",
         {}},
    };
}

QString withTripwires(QString html, const Tripwires& tripwires) {
    return html.replace("%fifo", tripwires.fifo()).replace("%picture", tripwires.picture());
}

class HostileNotes : public testing::TestWithParam<HostilePage> {};

// Whatever an outside page holds, showing it opens no file it names, draws nothing it names,
// and never holds the window.
TEST_P(HostileNotes, AreShownWithoutOpeningFilesOrHoldingTheWindow) {
    const HostilePage& page = GetParam();
    const Tripwires tripwires;
    const Shown shown = show(withTripwires(page.html, tripwires));
    EXPECT_EQ(tripwires.opened().join(", ").toStdString(), "");
    ASSERT_TRUE(shown.laidOutToTheEnd);
    EXPECT_TRUE(shown.text.trimmed().endsWith("完"));
    EXPECT_LT(shown.longestBlockMs, kLongestBlockMs);
    if (!page.looksLike.isEmpty()) {
        EXPECT_TRUE(shown.firstScreen == show(page.looksLike).firstScreen);
    }
    RecordProperty("longest_block_ms", std::to_string(shown.longestBlockMs));
}

QString ordinaryNotes() {
    QString html = QStringLiteral(
        "<html><body><h2>V2.0 更新说明</h2><table border=\"1\">"
        "<tr><th>项目</th><th>说明</th></tr>"
        "<tr><td>通话</td><td>质量改进</td></tr></table><ul>");
    for (int line = 0; line < 300; ++line)
        html +=
            QStringLiteral("<li><b>第%1条</b>：通话质量改进，<i>续航时间</i>更长。</li>").arg(line);
    return html + QStringLiteral("</ul><p>完</p></body></html>");
}

QImage screenAtEnd(QTextBrowser& view) {
    view.resize(270, 160);
    view.show();
    processEventsUntil([&] { return laidOutToTheEnd(view); });
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    return view.grab().toImage();
}

// An ordinary notes page looks as Qt's own browser shows it, to its last line.
TEST(ReleaseNotesView, OrdinaryNotesKeepTheirLook) {
    ReleaseNotesView view;
    view.showNotes(ReleaseNotesView::readNotes(ordinaryNotes(), QThread::currentThread()));
    QTextBrowser browser;
    browser.setFrameShape(QFrame::NoFrame);
    browser.setHtml(ordinaryNotes());
    // A view may be drawn before it has laid out what it shows: alike once both have settled.
    EXPECT_TRUE(
        processEventsUntil([&] { return screenAtEnd(view) == screenAtEnd(browser); }, 5000));
}

QString shownText(const QString& html) {
    ReleaseNotesView view;
    view.showNotes(ReleaseNotesView::readNotes(html, QThread::currentThread()));
    processEventsUntil([&] { return view.showsAllNotes(); });
    return view.toPlainText();
}

// A page too heavy for Qt's HTML reader, whatever makes it so, is shown as the text a browser
// would show, without what is not text.
TEST(ReleaseNotesView, PagesTooHeavyToReadAsHtmlAreShownAsTheirText) {
    const std::pair<const char*, QString> heavyShapes[] = {
        {"deep nesting", QStringLiteral("<span>").repeated(100)},
        {"many pictures", QStringLiteral("<img src=\"x.png\">").repeated(1000)},
        {"a long list", QStringLiteral("<li>").repeated(3000)},
        {"many tags", QStringLiteral("<p></p>").repeated(30000)},
    };
    const std::tuple<const char*, QString, QString> pages[] = {
        {"entities",
         QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&#39;f&apos;g&nbsp;h&#x4E2D;&#20013;&#128512;"),
         QStringLiteral("a&b<c>d\"e'f'g h中中😀")},
        {"what only looks like an entity", QStringLiteral("AT&T &copy; &#xD800; &#; & x"),
         QStringLiteral("AT&T &copy; \uFFFD &#; & x")},
        {"scripts, style sheets and titles",
         QStringLiteral("<title>t</title><SCRIPT>if (a<b) x();</SCRIPT>前<style>p>b{}</style>完"),
         QStringLiteral("前完")},
        {"comments and declarations", QStringLiteral("<!DOCTYPE html><?xml?>a<!-- <p>b</p> -->c"),
         QStringLiteral("ac")},
        {"blocks and line breaks",
         QStringLiteral("<p>one</p><P>two<br>three<BR><br/>four</P><div>five</div>"
                        "<ul><li>six<li>seven</ul><h1>eight</h1>"),
         QStringLiteral("one\ntwo\nthree\n\nfour\nfive\nsix\nseven\neight")},
        {"table cells",
         QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>"),
         QStringLiteral("a b\nc")},
        {"white space", QStringLiteral("  a \n\t b  <p>  c  </p>"), QStringLiteral("a b\nc")},
        {"'>' and '<' in attributes and text",
         QStringLiteral("<a title=\"x>y\" href='>'>link</a> 1 < 2 > 0"),
         QStringLiteral("link 1 < 2 > 0")},
    };
    for (const auto& [shape, heavy] : heavyShapes) {
        for (const auto& [what, html, text] : pages) {
            SCOPED_TRACE(std::string(shape) + ", " + what);
            EXPECT_EQ(shownText(heavy + html).toStdString(), text.toStdString());
        }
    }
}

// Pages whose plain text is added chunk by chunk, with what could fall at a chunk's end.
const std::pair<const char*, QString> kPagesShownInChunks[] = {
    {"a paragraph of 1 MB",
     "<p>" + repeatedTo(QStringLiteral("Call quality improved, battery lasts longer. "), 1000000) +
         "完</p>"},
    {"1 MB of one word in surrogate pairs",
     "<p>" + repeatedTo(QStringLiteral("😀"), 1000000) + "</p>"},
    // 20001 is 59 * 339: the 20000th character is a carriage return, the next a line feed.
    {"lines ending in a carriage return and a line feed",
     QStringLiteral("<li>").repeated(3000) +
         QStringLiteral("%1&#13;&#10;").arg(QString(57, u'x')).repeated(2000)},
};

QString atOnce(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    return document.toPlainText();
}

// Plain text added chunk by chunk ends as it would have been shown at once, and its start
// is shown at once, one chunk of it.
TEST(ReleaseNotesView, PlainTextShownInChunksIsTheWholeText) {
    for (const auto& [what, html] : kPagesShownInChunks) {
        SCOPED_TRACE(what);
        ReleaseNotesView::Notes notes = ReleaseNotesView::readNotes(html, QThread::currentThread());
        const QString whole = atOnce(notes.plainText);
        ReleaseNotesView view;
        view.showNotes(std::move(notes));
        const QString first = view.toPlainText();
        EXPECT_FALSE(first.isEmpty());
        EXPECT_LE(first.size(), kLargestChunk);
        EXPECT_LE(first.count(u'\n'), kMostChunkLines);
        EXPECT_TRUE(whole.startsWith(first));
        ASSERT_TRUE(processEventsUntil([&] { return view.showsAllNotes(); }));
        EXPECT_TRUE(view.toPlainText() == whole);
    }
}

// Notes replaced or cleared before they are all shown are shown no further.
TEST(ReleaseNotesView, NotesReplacedWhileShownInChunksAreShownNoFurther) {
    const QString other = QStringLiteral("<p>V2.1 更新说明</p>");
    const std::tuple<const char*, std::function<void(ReleaseNotesView&)>, QString> cases[] = {
        {"other notes shown",
         [&](ReleaseNotesView& view) {
             view.showNotes(ReleaseNotesView::readNotes(other, QThread::currentThread()));
         },
         QStringLiteral("V2.1 更新说明")},
        {"other long notes shown",
         [](ReleaseNotesView& view) {
             view.showNotes(ReleaseNotesView::readNotes(std::get<1>(kPagesShownInChunks[1]),
                                                        QThread::currentThread()));
         },
         atOnce(ReleaseNotesView::readNotes(std::get<1>(kPagesShownInChunks[1]),
                                            QThread::currentThread())
                    .plainText)},
        {"view cleared", [](ReleaseNotesView& view) { view.clear(); }, QString()},
        {"other text set", [](ReleaseNotesView& view) { view.setPlainText("其他"); },
         QStringLiteral("其他")},
    };
    for (const auto& [what, replace, shown] : cases) {
        SCOPED_TRACE(what);
        ReleaseNotesView view;
        view.showNotes(ReleaseNotesView::readNotes(std::get<1>(kPagesShownInChunks[0]),
                                                   QThread::currentThread()));
        replace(view);
        processEventsUntil([&] { return view.showsAllNotes(); });
        // Chunks of the replaced notes would come one each time round the event loop.
        EXPECT_FALSE(processEventsUntil([&] { return view.toPlainText() != shown; }, 200));
        EXPECT_TRUE(view.toPlainText() == shown);
    }
}

// The view's own document, filled by other means than readNotes, loads no picture either.
TEST(ReleaseNotesView, PicturesOfNotesSetDirectlyAreNotLoaded) {
    const Tripwires tripwires;
    ReleaseNotesView view;
    view.resize(270, 160);
    view.show();
    view.setHtml(kOnePicture.arg(tripwires.fifo()) + kOnePicture.arg(tripwires.picture()));
    view.grab();
    EXPECT_EQ(tripwires.opened().join(", ").toStdString(), "");
}

// Asked for a resource itself, as Qt's own parts may ask, the view reads no file either.
TEST(ReleaseNotesView, ResourcesAskedOfTheViewReadNoFile) {
    const Tripwires tripwires;
    ReleaseNotesView view;
    for (const QString& file : {tripwires.picture(), tripwires.fifo()})
        for (const int type : {QTextDocument::ImageResource, QTextDocument::StyleSheetResource,
                               QTextDocument::HtmlResource, QTextDocument::MarkdownResource})
            view.loadResource(type, QUrl::fromLocalFile(file));
    EXPECT_EQ(tripwires.opened().join(", ").toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Pages, HostileNotes, testing::ValuesIn(hostilePages()),
                         [](const testing::TestParamInfo<HostilePage>& info) {
                             return QString::fromLatin1(info.param.what)
                                 .replace(QRegularExpression("[^A-Za-z0-9]+"), "_")
                                 .toStdString();
                         });

}  // namespace
