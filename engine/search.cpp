// Starting, ending and clearing a search.
#include "engine/chain.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

namespace {

// Without a rule of its own.
void TellOfPlaceholderHosts(Form& f) {
    if (!f.tellPlaceholderHosts || f.placeholderHostsTold || PlaceholderSources(f.sites).empty()) return;
    f.placeholderHostsTold = true;
    f.tellPlaceholderHosts();
}

}  // namespace

// Under the step failure rule.
// clang-format off
void STARTZOEKEN(Form& f) {
    auto& w = f.weergave;
    Text EersteTeken;
    Text DerdeTeken;
    ++f.startzoekenRuns;
    // What it starts, down to the callbook's request, is the chain's own code.
    const auto inChain = f.chainRuns();

    /* 1 */ STEP(EersteTeken = Mid(w.txtZoekRoepnaam, 1, 1));
    /* 2 */ if (HELD(EersteTeken != "P")) {
    /* 3 */     STEP(f.dialogs.MsgBox("Een roepnaam begint met een P.", Buttons::OK, ""));
    /* 4 */     STEP(w.txtZoekRoepnaam = "");
    /* 5 */     return;
            }
    /* 6 */ STEP(DerdeTeken = Mid(w.txtZoekRoepnaam, 3, 1));
    /* 7 */ if (HELD(!IsNumeric(DerdeTeken))) {
    /* 8 */     STEP(f.dialogs.MsgBox("Geen cijfer op derde plek", Buttons::OK, ""));
    /* 9 */     STEP(w.txtZoekRoepnaam = "");
    /* 10 */    return;
            }
    // 10a: a search about to ask placeholder hosts is told of, once.
    /* 10a */ STEP(TellOfPlaceholderHosts(f));
    /* 11 */ STEP(w.txtZoekRoepnaamEnabled = false);
    /* 12 */ STEP(w.mnuKladblokEnabled = false);
    /* 13 */ STEP(w.Timer1Enabled = true);
    /* 14 */ STEP(f.HuidigeRoepnaam = w.txtZoekRoepnaam.get());
    // 14a: the bounds on redirects count from this search on.
    /* 14a */ STEP(f.redirects.searchStarted(f.HuidigeRoepnaam, !f.fillingWithNewCall()));
    // 14b: only a not-registered caption of this search stops the chain.
    /* 14b */ f.notRegisteredThisSearch = false;
    // 14c: a typed search opens the budget that its restarts share; a restart is one more search of it.
    /* 14c */ STEP(f.budget.searchStarted(!f.fillingWithNewCall()));
    /* 15 */ STEP(w.lblVoortgang = "Zoeken bij EZ/AT");
    /* 16 */ STEP(IVW(f));
}
// clang-format on

// Without a rule of its own: the first failure ends it and passes on.
// clang-format off
void EINDEZOEKEN(Form& f) {
    auto& w = f.weergave;
    /* 1 */ f.Pagina = "";
    /* 2 */ w.lblVoortgang = "Zoeken gereed";
    /* 3 */ w.mnuKladblokEnabled = true;
    /* 4 */ w.txtZoekRoepnaamEnabled = true;
    /* 5 */ w.txtZoekRoepnaamSetFocus();
    /* 6 */ w.Timer1Enabled = false;
    /* 7 */ w.Timer2Enabled = false;
    /* 8 */ w.lblVoortgangIndicatorVisible = false;
}
// clang-format on

// Without a rule of its own.
void CLEARBOXES(Form& f) {
    auto& w = f.weergave;
    w.lblMachtiging2 = "";
    w.lblBeginMachtiging2 = "";
    w.lblEindeMachtiging2 = "";
    w.lblVoornaam2 = "";
    w.lblEmail2 = "";
    w.lblHomepage2 = "";
    w.lblAX252 = "";
    w.lblNaam2 = "";
    w.lblAdres2 = "";
    w.lblWoonplaats2 = "";
    w.lblLand2 = "";
    w.lblTelefoon2 = "";
    w.lblVoortgang = "";
    w.lblRegio2 = "";
    w.Frame1 = "";
    w.Frame2 = "";
    w.Frame3 = "";
}

}  // namespace korvex
