// The pictures of the main window as 16-colour indexed PNG files:
//
//   draw-resources DIRECTORY
//
// draws DIRECTORY/hand.png, the hand pointer (32 x 32, hot spot at column
// 12, row 1; transparent around the hand); run it by hand to redraw it.
//
//   draw-resources --index PICTURE.png OUT.png
//
// writes a picture drawn in the 16 colours (the window's icon, as
// rsvg-convert renders ui/resources/korvex.svg at build time) as an
// indexed PNG of those colours; a pixel of any other colour fails.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVector>
#include <cstdio>
#include <string_view>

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
    if (argc == 4 && std::string_view(argv[1]) == "--index") {
        const QImage picture(QString::fromLocal8Bit(argv[2]));
        QImage indexed;
        if (picture.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        if (!ToIndexed(picture.convertToFormat(QImage::Format_ARGB32), kPalette16, indexed)) return 1;
        if (!indexed.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-resources DIRECTORY | draw-resources --index PICTURE.png OUT.png\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    // The pointer's palette: transparent in place of silver.
    QVector<QRgb> pointerPalette = kPalette16;
    pointerPalette[7] = qRgba(0, 0, 0, 0);
    QImage hand;
    if (!ToIndexed(DrawHand(), pointerPalette, hand)) return 1;

    if (!hand.save(dir.filePath(QStringLiteral("hand.png")), "PNG")) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
