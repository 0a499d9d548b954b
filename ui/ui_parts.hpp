// The window's own kinds of control: the frames with their status caption
// and the search box that passes its keys through the engine first.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

#include "engine/text.hpp"

class QKeyEvent;

namespace korvex {

QString FromEngine(const Text& text);

// font, narrowed as far as needed (a condensed stretch, down to three
// quarters of its width) for text to fit into room pixels; font itself when
// the text fits as it is.
QFont FittingFont(const QFont& font, const QString& text, int room);

// A framed group whose caption stands in its top border. The caption is
// plain text ('&' is no mnemonic), drawn in captionColor when one is given.
// A caption wider than the frame allows is drawn narrower (a condensed
// stretch of the same font) so that it fits.
class FrameBox : public QGroupBox {
    Q_OBJECT

public:
    FrameBox(QWidget* parent, const char* name, const QRect& geometry, const QColor& captionColor = {});

    void setCaption(const QString& caption);
    const QString& caption() const { return caption_; }
    const QColor& captionColor() const { return captionColor_; }

    // Room for the caption, and the font it is drawn in.
    int captionRoom() const;
    QFont captionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor captionColor_;
};

// The Windows-1252 character code a key press gives to a KeyPress handler:
// the code of the key's character, control codes included (Backspace 8,
// Enter 13, Escape 27, Ctrl+letter 1 to 26); nothing for a key without a
// character (arrows, Delete, function keys), for Tab and Shift+Tab, which
// move the focus, and for one whose character has no Windows-1252 code.
std::optional<int> KeyAsciiOf(const QKeyEvent& event);

// A single-line text box whose keys go through keyPress before the box
// sees them: keyPress may change the code (the box then receives the
// changed character) or set it to 0 (the key is swallowed).
class SearchBox : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchBox(QWidget* parent) : QLineEdit(parent) {}

    std::function<void(int& KeyAscii)> keyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // The code after keyPress: 0 when the key is swallowed.
    int filtered(int KeyAscii);
};

}  // namespace korvex
