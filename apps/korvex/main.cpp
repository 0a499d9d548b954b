// Korvex: looks up Dutch amateur-radio call signs in one window.
//
//   korvex [--demo] [--follow [ADDRESS:]PORT] [--settle SECONDS]
//          [--forward [ADDRESS:]PORT ...] [--log FILE]
//   korvex --help | --version
//
// The hosts of the web sources and the transfer time-out are read from
// sites.ini; it lives with the window position in korvex.ini and the export
// file where file_places.hpp says; the page cache that following reads is in
// the user's cache directory. With --demo the searches of this run go
// to the demo sources (demo_sources.hpp) instead, and no sites.ini is read
// or written. --follow follows the digital-mode program sending to
// ADDRESS:PORT for this run (otherwise as korvex.ini says).
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cache/cached_curl_transfers.hpp"
#include "cache/cached_searches.hpp"
#include "codec/windows1252.hpp"
#include "desktop/demo_sources.hpp"
#include "desktop/end_signals.hpp"
#include "desktop/file_places.hpp"
#include "desktop/first_run.hpp"
#include "desktop/follow_setting.hpp"
#include "desktop/modFunctions.hpp"
#include "desktop/window_arguments.hpp"
#include "engine/form.hpp"
#include "engine/sites.hpp"
#include "engine/version.hpp"
#include "online/update_download.hpp"
#include "transport/curl_download.hpp"
#include "ui/follow_control.hpp"
#include "ui/frmKorvex.hpp"
#include "ui/qt_dialogs.hpp"
#include "ui/qt_download_dialogs.hpp"
#include "ui/qt_event_loop.hpp"

namespace {

constexpr const char* kUsage =
    "Gebruik: korvex [--demo] [--follow [ADRES:]POORT] [--settle SECONDEN]\n"
    "                [--forward [ADRES:]POORT ...] [--log BESTAND]\n"
    "         korvex --help | --version\n"
    "\n"
    "  --demo                  zoek bij de demobronnen op deze computer (verzonnen\n"
    "                          gegevens; probeer PA3XYZ) in plaats van bij de bronnen\n"
    "                          van sites.ini, zolang het venster open is\n"
    "  --follow [ADRES:]POORT  volg deze keer het digitale-modesprogramma dat naar\n"
    "                          ADRES:POORT zendt (zonder ADRES 127.0.0.1)\n"
    "  --settle SECONDEN       zo lang staat een DX-roepnaam stil voor hij wordt\n"
    "                          opgezocht\n"
    "  --forward [ADRES:]POORT stuur elk bericht door naar POORT (een logboekprogramma;\n"
    "                          tot 8 keer), gelogde verbindingen aangevuld\n"
    "  --log BESTAND           voeg elke gelogde verbinding aangevuld toe aan dit ADI-bestand\n"
    "  --help                  deze tekst\n"
    "  --version               het versienummer\n";

// A wrong command line: said on standard error, and in a box as well when
// there is a display (Korvex started from a launcher has no terminal).
int RefuseArguments(int argc, char** argv, const std::string& error) {
    const std::string line = "korvex: " + korvex::ControlsEscaped(error);
    std::cerr << line << "\n" << kUsage;
    if (korvex::DisplayNamed(korvex::DisplayEnvironment::ofThisProcess(),
                             std::vector<std::string>(argv + 1, argv + argc))) {
        QApplication app(argc, argv);
        korvex::QtDialogs dialogs;
        // The synopsis: the list of options is laid out for a terminal.
        const std::string usage(kUsage);
        const std::string synopsis = usage.substr(0, usage.find("\n\n"));
        dialogs.MsgBox(korvex::Utf8ToWindows1252(line + "\n\n" + synopsis), korvex::Buttons::OK, "");
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before Qt starts: the usage, the version and
    // a wrong argument are told without a display.
    const korvex::WindowArguments arguments =
        korvex::ReadWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.help) {
        std::cout << kUsage;
        return 0;
    }
    if (arguments.version) {
        std::cout << "korvex " << korvex::version::kText << "\n";
        return 0;
    }
    const bool demo = arguments.demo;
    const korvex::FilePlaces places = korvex::FilePlacesOfThisProgram();
    const korvex::FollowSetting stored = korvex::ReadFollowSetting(places.settings.string());
    std::optional<korvex::FollowSetting> followThisRun;
    try {
        followThisRun = korvex::FollowArguments(arguments.following, stored);
    } catch (const std::invalid_argument& error) {
        return RefuseArguments(argc, argv, error.what());
    }

    QApplication app(argc, argv);  // takes Qt's own options out of argv
    // Ties the window to its desktop entry, and so to its icon (on Wayland
    // the application id, on X11 the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVEX_APP_ID));
    QApplication::setFont(korvex::KorvexFont());

    // Qt's own texts (the search box's context menu) in Dutch, where the
    // translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Dutch, QLocale::Netherlands), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    korvex::QtEventLoop events;
    korvex::QtDialogs dialogs;
    korvex::DesktopShell shell(events, dialogs);

    korvex::Sites sites;
    std::optional<korvex::DemoSources> demoSources;
    if (demo) {
        try {
            demoSources.emplace(korvex::FindSimulator(korvex::ProgramDirectory()));
        } catch (const korvex::DemoError& error) {
            const std::string text = std::string("De demobronnen konden niet worden gestart: ") + error.what() + ".";
            std::cerr << "korvex: " << korvex::ControlsEscaped(text) << "\n";
            dialogs.MsgBox(korvex::Utf8ToWindows1252(text), korvex::Buttons::OK, "");
            return 1;
        }
        sites = demoSources->sites();
    } else {
        try {
            sites = korvex::ReadSites(places.sites.string());
        } catch (const korvex::SitesError& error) {
            // The message names the file and the value; the program goes on
            // with the default settings.
            dialogs.MsgBox(korvex::Utf8ToWindows1252(error.what()), korvex::Buttons::OK, "");
            sites = korvex::Sites{};
        }
    }

    korvex::TransferOptions options;
    options.transferTimeoutMs = sites.timeoutSeconds * 1000;
    // The page cache that following reads: in memory for the demo. What
    // goes wrong with it is told on standard error, and in the state line while
    // following.
    std::function<void(korvex::cache::Trouble)> noteInStateLine;
    korvex::cache::CachedCurlTransfers transfers(
        events, options, sites,
        korvex::cache::MakePageStore(
            sites, demo ? std::nullopt : korvex::PageCacheFile(korvex::UserDirectories::ofThisProcess()),
            [&](const korvex::cache::StoreNotice& notice) {
                std::cerr << "korvex: " << notice.text << "\n";
                if (noteInStateLine) noteInStateLine(notice.trouble);
            }));

    // The update download: fails when it stalls for as long as a transfer
    // may take, not when it runs longer.
    korvex::CurlDownload download(events, {options.connectTimeoutMs, options.transferTimeoutMs});
    korvex::QtDownloadDialogs downloadDialogs;
    korvex::UpdateDownloads updateDownloads(download, downloadDialogs, dialogs);

    korvex::Form form(korvex::Ports{transfers.inet1(), transfers.inet(), events, dialogs, shell}, sites);
    korvex::cache::CachedSearches cachedSearches(form, transfers.cache());
    korvex::TellPlaceholderHostsInABox(form, dialogs, places.sites,
                                       korvex::ExampleSitesFile(korvex::ProgramDirectory()));
    korvex::DesktopTextEditor editor(events, dialogs);
    korvex::frmKorvex window(form, editor, places);
    dialogs.setWindow(&window);
    downloadDialogs.setWindow(&window);
    window.setFileDownload(updateDownloads);
    korvex::FollowControl follow(window, form, places.settings,
                                 [&](const korvex::Text& callSign) { cachedSearches.typeReading(callSign); });
    noteInStateLine = [&](korvex::cache::Trouble trouble) {
        follow.setNote(QString::fromStdString(korvex::cache::CaptionNote(trouble)));
    };
    // Ended from outside (kill, the terminal or the session gone, Ctrl+C),
    // the window closes as Sluiten closes it.
    korvex::EndSignals ending(events, [&window] { window.close(); });
    window.show();
    follow.apply(followThisRun.value_or(stored), false);
    const int status = QApplication::exec();
    // The state line goes before the cache, which writes its last answers as it goes.
    noteInStateLine = nullptr;
    return status;
}
