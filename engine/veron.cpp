// Association callbook lookup (VERON): name, address, city, country and QSL
// region. The request is posted and the search waits for Inet1 to report
// its completion; a "newcall=" answer restarts the search for the replacing
// call sign.
#include "engine/captions.hpp"
#include "engine/chain.hpp"
#include "engine/percent_encoding.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

namespace {

const Text kUserAgentHeader = "user-agent:Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)\r\n";

// The association was not reached: the address panel says so and the search
// ends, instead of waiting for an answer that will not come.
void ConnectionFailed(Form& f) {
    STEP(f.weergave.Frame3 = kFoutInVerbinding);
    STEP(EINDEZOEKEN(f));
}

}  // namespace

// Under the step failure rule.
// clang-format off
void VERON(Form& f) {
    Text URL;
    Text Roepnaam;

    /* 1 */ STEP(URL = "http://" + f.sites.veron + "/cgi-bin/clbk.cgi");
    /* 2 */ STEP(Roepnaam = f.HuidigeRoepnaam);
    /* 3 */ if (!STEP(f.Inet1.Execute(URL, "POST", "call=" + PercentEncode(Roepnaam), kUserAgentHeader))) {
                // 3a: a request that cannot be sent ends the search instead of leaving it waiting.
    /* 3a */    ConnectionFailed(f);
            }
}
// clang-format on

// Under the step failure rule.
// clang-format off
void Inet1_StateChanged(Form& f, int State) {
    auto& w = f.weergave;
    Text Ontvangen;
    Text Stuk;
    bool Klaar = false;
    Number PosRoepnaam;
    Number BeginNaam, EindeNaam;
    Number BeginAdres, EindeAdres;
    Number BeginWoonplaats, EindeWoonplaats;
    Number BeginLand, EindeLand;
    Number BeginRegio, EindeRegio;
    Text NieuweRoepnaam;

    /* 1 */ if (State == icError) {
                // 1a: a failed request ends the search instead of leaving it waiting.
    /* 1a */    ConnectionFailed(f);
                return;
            }
    /* 2 */ if (State != icResponseCompleted) return;

    // Reading the response.
    /* 3 */ STEP(Klaar = false);
    /* 4 */ STEP(Stuk = f.Inet1.GetChunk(1024, icString));
    /* 5 */ STEP(f.events.pump());
    /* 6 */ while (HELD(!Klaar)) {
    /* 7 */     STEP(Ontvangen += Stuk);
                // 7a: a read that fails leaves no chunk to take in again, so the loop ends.
    /* 7a */    Stuk = "";
    /* 8 */     STEP(Stuk = f.Inet1.GetChunk(1024, icString));
    /* 9 */     STEP(f.events.pump());
    /* 10 */    if (HELD(Len(Stuk) == 0)) STEP(Klaar = true);
            }
    /* 11 */ STEP(f.Pagina = Ontvangen);
    /* 12 */ STEP(w.Text1 = f.Pagina);
    /* 13 */ STEP(ReplaceEm(f));

    // Cutting the values.
    /* 14 */ STEP(PosRoepnaam = Find(1, f.Pagina, "Call sign"));
    /* 15 */ STEP(BeginNaam = Find(PosRoepnaam, f.Pagina, "Name") + 13);
    /* 16 */ STEP(EindeNaam = Find(BeginNaam, f.Pagina, "\t"));
    /* 17 */ if (HELD(EindeNaam == 0)) {
    /* 18 */     STEP(EindeNaam = Find(BeginNaam, f.Pagina, "Address"));
             }
    /* 19 */ STEP(w.lblNaam2 = ReplaceAll(Mid(f.Pagina, BeginNaam, EindeNaam - BeginNaam - 1), "-", ""));
    /* 20 */ if (HELD(w.lblNaam2 == "")) {
    /* 21 */     STEP(w.Frame3 = kGeenVermelding);
             }
    /* 22 */ STEP(BeginAdres = Find(1, f.Pagina, "Address") + 13);
    /* 23 */ STEP(EindeAdres = Find(BeginAdres, f.Pagina, "City"));
    /* 24 */ STEP(w.lblAdres2 = ReplaceAll(Mid(f.Pagina, BeginAdres, EindeAdres - BeginAdres - 1), "-", ""));
    /* 25 */ if (HELD(Left(w.lblAdres2, 8) == "newcall=")) {
    /* 26 */     STEP(NieuweRoepnaam = Mid(w.lblAdres2, 9, 6));
    /* 27 */     STEP(CLEARBOXES(f));
    /* 28 */     STEP(EINDEZOEKEN(f));
    /* 29 */     STEP(f.fillSearchBoxWithNewCall(NieuweRoepnaam + " "));
                 return;
             }
    /* 30 */ STEP(BeginWoonplaats = Find(1, f.Pagina, "City") + 13);
    /* 31 */ STEP(EindeWoonplaats = Find(BeginWoonplaats, f.Pagina, "Country"));
    /* 32 */ STEP(w.lblWoonplaats2 = Mid(f.Pagina, BeginWoonplaats, EindeWoonplaats - BeginWoonplaats - 1));
    /* 33 */ if (HELD(Mid(w.lblWoonplaats2, 8, 3) == "S-G")) {
    /* 34 */     STEP(w.lblWoonplaats2 = ReplaceAll(Mid(f.Pagina, BeginWoonplaats, EindeWoonplaats - BeginWoonplaats - 1), "S-G", "'S-G"));
    /* 35 */ } else if (HELD(Mid(w.lblWoonplaats2, 8, 3) == "S-H")) {
    /* 36 */     STEP(w.lblWoonplaats2 = ReplaceAll(Mid(f.Pagina, BeginWoonplaats, EindeWoonplaats - BeginWoonplaats - 1), "S-H", "'S-H"));
             } else {
    /* 37 */     STEP(w.lblWoonplaats2 = ReplaceAll(Mid(f.Pagina, BeginWoonplaats, EindeWoonplaats - BeginWoonplaats - 1), "-", ""));
             }
    /* 38 */ STEP(BeginLand = Find(1, f.Pagina, "Country") + 13);
    /* 39 */ STEP(EindeLand = Find(BeginLand, f.Pagina, "QSL-region"));
    /* 40 */ STEP(w.lblLand2 = ReplaceAll(Mid(f.Pagina, BeginLand, EindeLand - BeginLand - 1), "-", ""));
    /* 41 */ STEP(BeginRegio = Find(1, f.Pagina, "QSL-region") + 13);
    /* 42 */ STEP(EindeRegio = Find(BeginRegio, f.Pagina, "Validation") - 1);
    /* 43 */ STEP(w.lblRegio2 = Left(ReplaceAll(Mid(f.Pagina, BeginRegio, EindeRegio - BeginRegio), "-", ""), 2));
    /* 44 */ STEP(w.lblVoortgang = "Zoeken bij de Telefoongids");
    /* 45 */ STEP(TELEFOON(f));
}
// clang-format on

}  // namespace korvex
