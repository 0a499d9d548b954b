/*
 * Paints the captioned frames and filters what is typed into the search box, converting between
 * Qt's Unicode and the engine's Windows-1252 codes. A key press becomes a code, passes through the
 * keyPress handler, which may change it or drop it by making it 0, and only then reaches
 * QLineEdit. Text committed by an input method takes the same path one character at a time. Keys
 * and characters without a code bypass the handler.
 */
#include "ui/ui_parts.hpp"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

#include "codec/windows1252.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

QString FromEngine(const Text& text) { return QString::fromStdString(Windows1252ToUtf8(text)); }

// Tries ever narrower stretches and stops at the first that fits. When even 75 is too wide it
// still returns that font, so the caller has to cut the text itself.
QFont FittingFont(const QFont& font, const QString& text, int room) {
    if (QFontMetrics(font).horizontalAdvance(text) <= room) return font;
    QFont narrowed = font;
    for (const int stretch : {95, 90, 87, 84, 81, 78, 75}) {
        narrowed.setStretch(stretch);
        if (QFontMetrics(narrowed).horizontalAdvance(text) <= room) break;
    }
    return narrowed;
}

namespace {

// Where the caption begins in the top border, and the gap on either side.
constexpr int kCaptionLeft = 6;
constexpr int kCaptionPad = 2;

QString FromCodePoint(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

QString CharacterOf(int KeyAscii) {
    return FromCodePoint(Windows1252ToCodePoint(static_cast<unsigned char>(KeyAscii)));
}

// The Windows-1252 code of a character, or nothing when it has none.
std::optional<int> Windows1252CodeOf(char32_t codePoint) {
    // The conversion answers '?' for a character it cannot map, so '?' counts as a code only when
    // it was the character given.
    const auto code = static_cast<unsigned char>(CodePointToWindows1252(codePoint));
    if (code == '?' && codePoint != U'?') return std::nullopt;
    return code;
}

}  // namespace

FrameBox::FrameBox(QWidget* parent, const char* name, const QRect& geometry, const QColor& captionColor)
    : QGroupBox(parent), captionColor_(captionColor) {
    setObjectName(QString::fromLatin1(name));
    setGeometry(geometry);
    setFlat(false);
}

void FrameBox::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    QString title = caption;
    setTitle(title.replace(QLatin1Char('&'), QStringLiteral("&&")));  // for accessibility; no mnemonic
    update();
}

// Inset and padding come off both sides: a box 100 wide leaves 84 for the text, and the strip
// cleared for it runs from 6 to 94.
int FrameBox::captionRoom() const { return width() - 2 * (kCaptionLeft + kCaptionPad); }

QFont FrameBox::captionFont() const { return FittingFont(font(), caption_, captionRoom()); }

void FrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int top = metrics.height() / 2;
    const int w = width();
    const int h = height();

    // An etched border: a shadow line with a light line beside it.
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline reaches one pixel beyond the size given: this one ends at w - 2 and the
    // light one at w - 1, the last column of the widget.
    painter.drawRect(0, top, w - 2, h - top - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(1, top + 1, w - 2, h - top - 2);

    if (caption_.isEmpty()) return;
    const QFont font = captionFont();
    const QFontMetrics captionMetrics(font);
    const int textWidth = qMin(captionMetrics.horizontalAdvance(caption_), captionRoom());
    const QRect back(kCaptionLeft, 0, textWidth + 2 * kCaptionPad, metrics.height());
    painter.fillRect(back, palette().color(QPalette::Window));
    painter.setFont(font);
    painter.setPen(captionColor_.isValid() ? captionColor_ : palette().color(QPalette::WindowText));
    // Cuts a caption that is too wide even at the narrowest stretch, before it runs over the
    // border.
    painter.setClipRect(back);
    painter.drawText(back.adjusted(kCaptionPad, 0, -kCaptionPad, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

std::optional<int> KeyAsciiOf(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return 13;
    if (key == Qt::Key_Backspace) return 8;
    if (key == Qt::Key_Escape) return 27;
    if (key == Qt::Key_Delete) return std::nullopt;  // no character, as the arrows
    // Tab moves the focus: it is no character typed into the box.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return std::nullopt;
    // Ctrl+A to Ctrl+Z give 1 to 26, so Ctrl+C is 3. Ctrl with Alt is left out because AltGr can
    // arrive as that pair; its character is taken from the text below.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        return key - Qt::Key_A + 1;
    }
    const QString text = event.text();
    const auto codePoints = text.toUcs4();
    if (codePoints.size() != 1) return std::nullopt;
    return Windows1252CodeOf(codePoints.front());
}

int SearchBox::filtered(int KeyAscii) {
    if (!keyPress) return KeyAscii;
    // A handler that stopped at a failure lets the key go no further.
    if (!RunToFirstFailure([&] { keyPress(KeyAscii); })) return 0;
    return KeyAscii;
}

void SearchBox::keyPressEvent(QKeyEvent* event) {
    const std::optional<int> code = KeyAsciiOf(*event);
    if (!code) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int KeyAscii = filtered(*code);
    if (KeyAscii == 0) {
        // Accepted although dropped, so that the key does not travel on to the parent widget.
        event->accept();
        return;
    }
    // An unchanged key goes on as the original event, so editing keys and shortcuts keep working.
    if (KeyAscii == *code) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The handler changed the character: the box receives the changed one.
    QKeyEvent changed(event->type(), event->key(), event->modifiers(), CharacterOf(KeyAscii), event->isAutoRepeat(),
                      event->count());
    QLineEdit::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

void SearchBox::inputMethodEvent(QInputMethodEvent* event) {
    // A character composed by an input method is a typed key as well.
    const QString commit = event->commitString();
    if (commit.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QString passed;
    for (const char32_t codePoint : commit.toUcs4()) {
        const std::optional<int> code = Windows1252CodeOf(codePoint);
        if (!code) {
            passed += FromCodePoint(codePoint);
            continue;
        }
        const int KeyAscii = filtered(*code);
        // Codes below 32 are control codes, and 0 means dropped: neither may end up as text in the
        // box.
        if (KeyAscii >= 32) passed += CharacterOf(KeyAscii);
    }
    QInputMethodEvent changed(event->preeditString(), event->attributes());
    // The replacement range is kept even when every character was dropped, so the input method's
    // edit of the surrounding text still takes place.
    changed.setCommitString(passed, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

}  // namespace korvex
