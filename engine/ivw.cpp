// Licence registry lookup (EZ/AT): licence class and the licence's begin and
// end dates, or the registry's answer that the call sign is not registered.
#include "engine/captions.hpp"
#include "engine/chain.hpp"
#include "engine/percent_encoding.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

// Under the step failure rule.
// clang-format off
void IVW(Form& f) {
    auto& w = f.weergave;
    Number PosFout;
    Number PosNiet;

    /* 1 */ STEP(f.ZoekURL = "http://" + f.sites.ezat +
                             "/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=");
    /* 2 */ STEP(w.txtZoekRoepnaam = "");
    /* 3 */ STEP(f.Pagina = f.Inet1.OpenURL(f.ZoekURL + PercentEncode(f.HuidigeRoepnaam)));
    /* 4 */ STEP(PosFout = Find(1, f.Pagina, "Object not found!"));
    /* 5 */ if (HELD(Or(f.Pagina == "", PosFout != 0))) {
    /* 6 */     STEP(w.Frame1 = kFoutInVerbinding);
    /* 7 */     STEP(w.lblVoortgang = "Zoeken bij KADOLT");
    /* 8 */     STEP(KADOLT(f));
                return;
            }
    /* 9 */ STEP(PosNiet = Find(1, f.Pagina, "niet"));
    /* 10 */ if (HELD(PosNiet < 1)) {
    /* 11 */     STEP(w.lblRoepnaam2 = f.HuidigeRoepnaam);
    /* 12 */     STEP(w.lblMachtiging2 = Mid(f.Pagina, Find(1, f.Pagina, "Vergunning") + 119, 1));
    /* 13 */     if (HELD(w.lblMachtiging2 == "d")) {
    /* 14 */         STEP(w.lblMachtiging2 = "");
                 }
    /* 15 */     STEP(w.lblBeginMachtiging2 = Mid(f.Pagina, Find(1, f.Pagina, "Datum verlening") + 115, 8));
    /* 16 */     if (HELD(Left(w.lblBeginMachtiging2, 5) == "</td>")) {
    /* 17 */         STEP(w.lblBeginMachtiging2 = "");
                 }
    /* 18 */     STEP(f.EindeDatum = Mid(f.Pagina, Find(1, f.Pagina, "Datum einde") + 111, 8));
    /* 19 */     if (HELD(!IsNumeric(Left(f.EindeDatum, 1)))) {
    /* 20 */         STEP(w.lblEindeMachtiging2 = "");
                 } else {
    /* 21 */         STEP(w.lblEindeMachtiging2 = f.EindeDatum);
                 }
                 // The not-registered caption stops the chain only when this
                 // search wrote it; one left over from an earlier search (a
                 // call sign pasted into the box without clearing it) does not.
    /* 22 */     if (HELD(Or(w.Frame1 != kNietGeregistreerd, !f.notRegisteredThisSearch))) {
    /* 23 */         STEP(KADOLT(f));
                 }
                 return;
             }
    /* 24 */ STEP(w.Frame1 = kNietGeregistreerd);
             // 24a: remembered, so that step 22 tells this caption from one left by an earlier search.
    /* 24a */ f.notRegisteredThisSearch = true;
    /* 25 */ STEP(EINDEZOEKEN(f));
}
// clang-format on

}  // namespace korvex
