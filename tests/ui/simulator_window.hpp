// The program as main puts it together, on the libcurl transfer and the
// sources simulator's sites, for the window tests that search for real.
#pragma once

#include <memory>

#include "tests/ui/qt_window.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex {

// The program as main puts it together, on the simulator's sites.
class SimulatorWindow {
public:
    explicit SimulatorWindow(simulator::SourcesSimulator& sim)
        : SimulatorWindow(ParseSites(sim.sitesIni(2), "sites.ini")) {}
    explicit SimulatorWindow(const Sites& sites)
        : inet1(loop, kOptions),
          inet(loop, kOptions),
          form(Ports{inet1, inet, loop, dialogs, shell}, sites),
          window(form, editor, testing::PlacesIn(dir.path())) {
        dialogs.setWindow(&window);
    }

    // Types the call sign as a user does; Enter when typing did not start
    // the search by itself. Then waits until no search runs.
    bool search(const Text& callSign) {
        bool started = false;
        bool seen = false;
        const Subscription progress = form.weergave.lblVoortgang.observe([&seen](const Text& text) {
            if (text == "Zoeken bij EZ/AT") seen = true;
        });
        QLineEdit* box = window.findChild<QLineEdit*>("txtZoekRoepnaam");
        QTest::keyClicks(box, FromEngine(callSign));
        started = seen;
        if (!started) QTest::keyClick(box, Qt::Key_Return);
        return testing::RunUntil([&] { return !form.searching(); }, 10000);
    }

    QString shown(const char* name) { return window.findChild<QLabel*>(name)->text(); }
    QString caption(const char* name) { return window.findChild<FrameBox*>(name)->caption(); }

    static constexpr TransferOptions kOptions{1000, 5000};
    testing::TempDirectory dir;
    testing::RecordingEditor editor;
    QtEventLoop loop;
    QtDialogs dialogs;
    testing::RecordingShell shell;
    CurlTransfer inet1;
    CurlTransfer inet;
    Form form;
    frmKorvex window;
};

}  // namespace korvex
