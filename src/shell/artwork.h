#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QString>

// The pages' pictures, drawn by code so that they scale with the design and
// need no binary resources.
namespace artwork {

inline constexpr int kPageWidth = 439;
inline constexpr int kTitleHeight = 38;
inline constexpr int kBodyHeight = 268;

// The label colour of the pages (7692879 as a blue-green-red value).
QColor labelColor();

// The label face, falling back through fontconfig to an installed CJK face.
QFont labelFont(int pixelSize, bool bold = false);

// Registers the fallback faces for the label face; call once at start.
void installFontFallbacks();

QPixmap titleBar(const QString& caption);
QPixmap pageBackground();

enum class ButtonState { Normal, Hot };
QPixmap button(QSize size, const QString& caption, ButtonState state);
QPixmap minimiseButton(ButtonState state);
QPixmap closeButton(ButtonState state);

enum class Icon { Warning, Star, Notice, Success, Failure };
QPixmap icon(Icon kind, int size = 16);

QPixmap checkBox(bool checked);
QPixmap progressFrame(QSize size);
QPixmap progressBar(QSize size);
// The bar that replaces the progress when a download has failed for good.
QPixmap lostBar(QSize size);
QPixmap phonePicture(QSize size);

// One frame of the busy marquee; frames repeat after frameCount().
int marqueeFrameCount();
QPixmap marqueeFrame(QSize size, int frame);

}  // namespace artwork
