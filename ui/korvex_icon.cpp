#include "ui/korvex_icon.hpp"

#include <QDirIterator>

namespace korvex {

QIcon KorvexIcon() {
    // The build renders ui/resources/korvex.svg into :/korvex/korvex-SIZE.png.
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/korvex"), {QStringLiteral("korvex-*.png")}, QDir::Files);
    while (sizes.hasNext()) icon.addFile(sizes.next());
    return icon;
}

}  // namespace korvex
