#include "html_text.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace notes {
namespace {

// Far above any ordinary notes page, and low enough that Qt reads a page within about a second.
constexpr int kMostTags = 50000;
constexpr int kDeepestNesting = 64;
constexpr int kMostPictures = 500;
constexpr int kMostListItems = 2000;

// Elements without content, or whose end Qt's reader finds by itself: they do not nest.
constexpr QStringView kFlat[] = {u"area", u"base",  u"body",   u"br",    u"col",  u"colgroup",
                                 u"dd",   u"dt",    u"embed",  u"head",  u"hr",   u"html",
                                 u"img",  u"input", u"li",     u"link",  u"meta", u"option",
                                 u"p",    u"param", u"source", u"tbody", u"td",   u"tfoot",
                                 u"th",   u"thead", u"tr",     u"track", u"wbr"};
constexpr QStringView kBlocks[] = {
    u"address", u"article", u"aside",   u"blockquote", u"caption", u"center", u"dd",  u"div",
    u"dl",      u"dt",      u"footer",  u"form",       u"h1",      u"h2",     u"h3",  u"h4",
    u"h5",      u"h6",      u"header",  u"hr",         u"li",      u"main",   u"nav", u"ol",
    u"p",       u"pre",     u"section", u"table",      u"tr",      u"ul"};
constexpr QStringView kCells[] = {u"td", u"th"};
constexpr QStringView kHidden[] = {u"script", u"style", u"title"};

template <std::size_t N>
bool isOneOf(QStringView name, const QStringView (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names), [name](QStringView known) {
        return name.compare(known, Qt::CaseInsensitive) == 0;
    });
}

struct Tag {
    QStringView name;  // empty for comments and declarations
    bool closing = false;
    bool selfClosing = false;
    qsizetype end = 0;  // just past the tag
};

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Just past the '>' that ends a tag, skipping quoted attribute values; the page's end if
// nothing ends it.
qsizetype tagEnd(QStringView html, qsizetype from) {
    QChar quote;
    QChar lastSeen;
    for (qsizetype at = from; at < html.size(); ++at) {
        const QChar c = html[at];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if ((c == u'"' || c == u'\'') && lastSeen == u'=') {
            quote = c;
        } else if (c == u'>') {
            return at + 1;
        }
        if (!c.isSpace()) lastSeen = c;
    }
    return html.size();
}

// The tag that html[at], a '<', opens, or nothing when that '<' is text.
std::optional<Tag> tagAt(QStringView html, qsizetype at) {
    const QStringView rest = html.sliced(at);
    if (rest.startsWith(u"<!--")) {
        const qsizetype close = html.indexOf(u"-->", at + 4);
        return Tag{{}, false, false, close < 0 ? html.size() : close + 3};
    }
    if (rest.size() < 2) return std::nullopt;
    if (rest[1] == u'!' || rest[1] == u'?') return Tag{{}, false, false, tagEnd(html, at + 2)};
    const bool closing = rest[1] == u'/';
    const qsizetype nameAt = at + (closing ? 2 : 1);
    if (nameAt >= html.size() || !isAsciiLetter(html[nameAt])) return std::nullopt;
    qsizetype nameEnd = nameAt;
    while (nameEnd < html.size() && html[nameEnd].isLetterOrNumber()) ++nameEnd;
    const qsizetype end = tagEnd(html, nameEnd);
    const bool selfClosing = html[end - 1] == u'>' && html[end - 2] == u'/';
    return Tag{html.sliced(nameAt, nameEnd - nameAt), closing, selfClosing, end};
}

// Calls onTag for each tag of the page, in order, and onText for the text before it and
// after the last; onTag says where the page goes on.
template <typename OnText, typename OnTag>
void walk(QStringView html, OnText onText, OnTag onTag) {
    qsizetype textFrom = 0;
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at)) {
        const std::optional<Tag> tag = tagAt(html, at);
        if (!tag) {
            ++at;
            continue;
        }
        onText(html.sliced(textFrom, at - textFrom));
        at = textFrom = onTag(*tag);
    }
    onText(html.sliced(textFrom));
}

// What makes Qt's reader slow, counted as the page goes.
class Shape {
  public:
    void add(const Tag& tag) {
        ++tags_;
        const bool nests = !isOneOf(tag.name, kFlat);
        if (tag.closing) {
            if (nests) depth_ = std::max(depth_ - 1, 0);
            return;
        }
        if (nests && !tag.selfClosing) deepest_ = std::max(deepest_, ++depth_);
        if (tag.name.compare(u"img", Qt::CaseInsensitive) == 0) ++pictures_;
        if (tag.name.compare(u"li", Qt::CaseInsensitive) == 0) ++listItems_;
    }
    bool outgrown() const {
        return tags_ > kMostTags || deepest_ > kDeepestNesting || pictures_ > kMostPictures ||
               listItems_ > kMostListItems;
    }

  private:
    int tags_ = 0;
    int depth_ = 0;
    int deepest_ = 0;
    int pictures_ = 0;
    int listItems_ = 0;
};

bool isHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

char32_t numericEntity(QStringView digits) {
    bool ok = false;
    const uint code = digits.startsWith(u'x', Qt::CaseInsensitive)
                          ? digits.sliced(1).toUInt(&ok, 16)
                          : digits.toUInt(&ok, 10);
    const bool valid = ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? code : 0xFFFD;
}

// The character that the entity at text[at], an '&', stands for and the entity's length, or
// nothing when that '&' is text.
std::optional<std::pair<char32_t, qsizetype>> entityAt(QStringView text, qsizetype at) {
    const qsizetype semicolon =
        text.sliced(at, std::min<qsizetype>(12, text.size() - at)).indexOf(u';');
    if (semicolon < 2) return std::nullopt;
    const QStringView name = text.sliced(at + 1, semicolon - 1);
    static constexpr std::pair<QStringView, char32_t> kNamed[] = {
        {u"amp", '&'}, {u"lt", '<'}, {u"gt", '>'}, {u"quot", '"'}, {u"apos", '\''}, {u"nbsp", ' '}};
    for (const auto& [known, character] : kNamed)
        if (name == known) return std::pair{character, semicolon + 1};
    if (name.startsWith(u'#') && name.size() > 1)
        return std::pair{numericEntity(name.sliced(1)), semicolon + 1};
    return std::nullopt;
}

// The plain text as it is written: runs of white space are one space, and none starts or
// ends a line.
class PlainText {
  public:
    explicit PlainText(qsizetype size) { text_.reserve(size); }

    void addText(QStringView text) {
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (isHtmlSpace(text[at])) {
                space_ = true;
            } else if (const auto entity = text[at] == u'&' ? entityAt(text, at) : std::nullopt) {
                add(entity->first);
                at += entity->second - 1;
            } else {
                add(text[at].unicode());
            }
        }
    }
    void addSpace() { space_ = true; }
    // Ends the line unless it is empty.
    void endLine() {
        space_ = false;
        if (!text_.isEmpty() && !text_.endsWith(u'\n')) text_ += u'\n';
    }
    void addLineBreak() {
        space_ = false;
        text_ += u'\n';
    }
    QString take() && {
        while (text_.endsWith(u'\n')) text_.chop(1);
        return std::move(text_);
    }

  private:
    void add(char32_t character) {
        if (space_ && !text_.isEmpty() && !text_.endsWith(u'\n')) text_ += u' ';
        space_ = false;
        if (QChar::requiresSurrogates(character)) {
            text_ += QChar(QChar::highSurrogate(character));
            text_ += QChar(QChar::lowSurrogate(character));
        } else {
            text_ += QChar(static_cast<char16_t>(character));
        }
    }

    QString text_;
    bool space_ = false;
};

// Adds what a tag stands for and says where the page goes on: past the contents of a script
// or style sheet, which are not text.
qsizetype addTag(PlainText& text, QStringView html, const Tag& tag) {
    if (tag.name.compare(u"br", Qt::CaseInsensitive) == 0) text.addLineBreak();
    if (isOneOf(tag.name, kBlocks)) text.endLine();
    if (isOneOf(tag.name, kCells)) text.addSpace();
    if (tag.closing || tag.selfClosing || !isOneOf(tag.name, kHidden)) return tag.end;
    const qsizetype close =
        html.indexOf(QStringLiteral("</") + tag.name.toString(), tag.end, Qt::CaseInsensitive);
    return close < 0 ? html.size() : tagEnd(html, close);
}

}  // namespace

bool outgrowsQtReader(QStringView html) {
    Shape shape;
    bool outgrown = false;
    walk(
        html, [](QStringView) {},
        [&](const Tag& tag) {
            if (!tag.name.isEmpty()) shape.add(tag);
            outgrown = outgrown || shape.outgrown();
            return outgrown ? html.size() : tag.end;
        });
    return outgrown;
}

QString plainTextOf(QStringView html) {
    PlainText text(html.size());
    walk(
        html, [&](QStringView piece) { text.addText(piece); },
        [&](const Tag& tag) { return tag.name.isEmpty() ? tag.end : addTag(text, html, tag); });
    return std::move(text).take();
}

}  // namespace notes
