// The Web menu, the About box and Close.
#include "desktop/desktop_services.hpp"

namespace korvex {

namespace {

// Fourteen lines joined by CR LF, none after the last; several end in a
// blank that belongs to the text.
const Text kAboutText =
    "Korvex maakt gebruik van de databases van \r\n"
    "KADOLT, VERON, EZ/AT, SATALIAS en de Telefoongids.\r\n"
    "\r\n"
    "De maker van Korvex of de hiervoor genoemde personen \r\n"
    "en/of instanties kunnen niet verantwoordelijk worden \r\n"
    "gehouden voor het (niet) juist vermelden van de gegevens. \r\n"
    "\r\n"
    " \r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "Groeten Flimo\r\n"
    "\r\n"
    "MERVIK";

// The root page of a site, over plain HTTP.
// clang-format off
void OpenSite(Desktop& d, const std::string& host) {
    /* 1 */ d.form.shell.Open("http://" + host + "/");
}
// clang-format on

}  // namespace

void mnuEZAT_Click(Desktop& d) { OpenSite(d, d.form.sites.ezat); }
void mnuKADOLTHome_Click(Desktop& d) { OpenSite(d, d.form.sites.kadolt); }
void mnuMERVIK_Click(Desktop& d) { OpenSite(d, d.form.sites.mervik); }
void mnuVeron_Click(Desktop& d) { OpenSite(d, d.form.sites.veron); }
void mnuVRZA_Click(Desktop& d) { OpenSite(d, d.form.sites.vrza); }

// clang-format off
void mnuHelpOver_Click(Desktop& d) {
    /* 1 */ d.form.dialogs.MsgBox(kAboutText, Buttons::OK, "Korvex Over");
}

void mnuSluiten_Click(Desktop& d) {
    /* 1 */ d.window.Unload();
}
// clang-format on

}  // namespace korvex
