// Phone directory lookup (de Telefoongids): the telephone number of the name
// and address found in the callbook. Ends the search in every case.
#include "engine/captions.hpp"
#include "engine/chain.hpp"
#include "engine/percent_encoding.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

namespace {

// The white pages' query: name, place (the city from its 8th character),
// the first character of the street address.
Text TelefoonURL(const Form& f) {
    const auto& w = f.weergave;
    return "http://" + f.sites.telefoongids + "/wit/scripts/dtgi.dll/white?iname=" + PercentEncode(w.lblNaam2) +
           "&initials=&city=" + PercentEncode(Mid(w.lblWoonplaats2, 8)) +
           "&street=" + PercentEncode(Left(w.lblAdres2, 1)) + "&region=0";
}

}  // namespace

// Under the step failure rule.
// clang-format off
void TELEFOON(Form& f) {
    auto& w = f.weergave;
    Number BeginBlok;
    Number EindeBlok;
    Number PosAdres;
    Number PosNummer;

    /* 1 */ if (HELD(w.lblNaam2 == "")) {
                // Nobody to look up.
    /* 2 */ } else if (HELD(Right(w.lblRegio2, 2) == "00")) {
    /* 3 */     STEP(w.lblTelefoon2ForeColor = ForeColor::Red);
    /* 4 */     STEP(w.lblTelefoon2 = kNietOpgezocht);
            } else {
    /* 5 */     STEP(w.lblTelefoon2ForeColor = ForeColor::Black);
    /* 6 */     STEP(f.ZoekURL = TelefoonURL(f));
    /* 7 */     STEP(f.Pagina = f.Inet.OpenURL(f.ZoekURL));
    /* 8 */     STEP(BeginBlok = Find(1, f.Pagina, "<!-- BLOK UITGELEZEN WAARDEN  -->"));
    /* 9 */     STEP(EindeBlok = Find(BeginBlok, f.Pagina, "<!-- EINDE BLOK UITGELEZEN WAARDEN -->"));
    /* 10 */    STEP(f.Pagina = Mid(f.Pagina, BeginBlok, EindeBlok - BeginBlok));
    /* 11 */    STEP(PosAdres = Find(1, f.Pagina, w.lblAdres2));
                // The number stands behind the first number mark from 600
                // characters before the address on. Without such a mark (or
                // without the address far enough into the block) the
                // directory has no number: that is shown as nothing found,
                // rather than page text near the block's start or the number
                // of an earlier search.
    /* 11a */   STEP(PosNummer = Find(PosAdres - 600, f.Pagina, "number>"));
    /* 12 */    STEP(w.lblTelefoon2 = PosNummer == 0 ? Text() : Mid(f.Pagina, PosNummer + 7, 11));
    /* 13 */    if (HELD(w.lblTelefoon2 == "")) {
    /* 14 */        STEP(w.lblTelefoon2 = kNietsGevonden);
    /* 15 */        STEP(w.lblTelefoon2ForeColor = ForeColor::Red);
                }
            }
    /* 16 */ STEP(EINDEZOEKEN(f));
}
// clang-format on

}  // namespace korvex
