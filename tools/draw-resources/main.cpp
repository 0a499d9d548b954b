// Draws the window icon and the hand pointer of the main window as
// 16-colour indexed PNG files:
//
//   draw-resources DIRECTORY
//
// writes DIRECTORY/korvex.png (48 x 48) and DIRECTORY/hand.png (32 x 32,
// hot spot at column 12, row 1; transparent around the hand).
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVector>
#include <cstdio>

namespace {

// The 16 colours of a classic 16-colour palette.
const QVector<QRgb> kPalette16 = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// Maps every pixel of a drawing to the palette entry of exactly its colour.
bool ToIndexed(const QImage& drawing, const QVector<QRgb>& palette, QImage& out) {
    out = QImage(drawing.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb pixel = drawing.pixel(x, y);
            const int index = palette.indexOf(qAlpha(pixel) == 0 ? qRgba(0, 0, 0, 0) : pixel);
            if (index < 0) {
                std::fprintf(stderr, "colour %08x at %d,%d is not in the palette\n", pixel, x, y);
                return false;
            }
            out.setPixel(x, y, static_cast<uint>(index));
        }
    }
    return true;
}

// The icon: yellow, blue, red and white rectangles divided by black bars.
QImage DrawIcon() {
    QImage drawing(48, 48, QImage::Format_RGB32);
    drawing.fill(Qt::black);
    QPainter p(&drawing);
    const QColor yellow(255, 255, 0), blue(0, 0, 255), red(255, 0, 0), white(255, 255, 255);
    // Columns at x 2-25, 29-45 and rows at y 2-21, 25-34, 38-45, with bars of
    // three pixels between them and a border of two.
    p.fillRect(2, 2, 24, 20, yellow);
    p.fillRect(29, 2, 17, 9, white);
    p.fillRect(29, 14, 17, 8, blue);
    p.fillRect(2, 25, 11, 21, blue);
    p.fillRect(16, 25, 10, 10, white);
    p.fillRect(16, 38, 10, 8, yellow);
    p.fillRect(29, 25, 17, 21, red);
    p.end();
    return drawing;
}

// The hand: white with a black outline, the index finger up. '.' is
// transparent, 'X' black, 'o' white.
const char* const kHand[32] = {
    "................................", "............XX..................", "...........XooX.................",
    "...........XooX.................", "...........XooX.................", "...........XooX.................",
    "...........XooXXX...............", "...........XooXooXXX............", "...........XooXooXooXX..........",
    "...........XooXooXooXoX.........", "......XX...XooXooXooXooX........", ".....XooX..XoooooooooooX........",
    "......XooX.XoooooooooooX........", ".......XoooooooooooooooX........", "........XooooooooooooooX........",
    "........XooooooooooooooX........", ".........XoooooooooooooX........", ".........XoooooooooooooX........",
    "..........XooooooooooooX........", "..........XoooooooooooX.........", "...........XooooooooooX.........",
    "...........XooooooooooX.........", "...........XXXXXXXXXXXX.........", "................................",
    "................................", "................................", "................................",
    "................................", "................................", "................................",
    "................................", "................................",
};

QImage DrawHand() {
    QImage drawing(32, 32, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    QPainter p(&drawing);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const char c = kHand[y][x];
            if (c == 'X') p.fillRect(x, y, 1, 1, Qt::black);
            if (c == 'o') p.fillRect(x, y, 1, 1, Qt::white);
        }
    }
    p.end();
    return drawing;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-resources DIRECTORY\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    QImage icon;
    if (!ToIndexed(DrawIcon(), kPalette16, icon)) return 1;

    // The pointer's palette: transparent in place of silver.
    QVector<QRgb> pointerPalette = kPalette16;
    pointerPalette[7] = qRgba(0, 0, 0, 0);
    QImage hand;
    if (!ToIndexed(DrawHand(), pointerPalette, hand)) return 1;

    if (!icon.save(dir.filePath(QStringLiteral("korvex.png")), "PNG") ||
        !hand.save(dir.filePath(QStringLiteral("hand.png")), "PNG")) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
