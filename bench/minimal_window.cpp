// The baseline of the window benchmarks: the least a Qt 6 Widgets program
// with a window and a menu bar costs. The menu bar holds the entries of
// Korvex's own; the window has nothing else but a label.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    QMenuBar* bar = window.menuBar();
    bar->addAction(QStringLiteral("Sluiten"));
    bar->addAction(QStringLiteral("Kladblok"));
    QMenu* web = bar->addMenu(QStringLiteral("Web"));
    for (const char* site : {"EZ/AT", "KADOLT", "MERVIK", "VERON", "VRZA"}) web->addAction(QString::fromLatin1(site));
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    for (const char* entry : {"Nieuws", "Over", "Update"}) help->addAction(QString::fromLatin1(entry));
    window.setCentralWidget(new QLabel(QStringLiteral("Roepnaam")));
    window.setFixedSize(560, 420);
    window.show();
    return QApplication::exec();
}
