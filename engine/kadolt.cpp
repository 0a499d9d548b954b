// Amateur database lookup (KADOLT): first name, e-mail address, homepage and
// packet-radio address, with the satellite-amateur alias directory as a
// second source for the e-mail address. The remarks can report a changed
// call sign (the chain follows it) or a Silent Key (the search ends).
#include "engine/captions.hpp"
#include "engine/chain.hpp"
#include "engine/percent_encoding.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

namespace {

// An e-mail address or homepage is handed to the mail program or browser as
// shown, so it keeps its hyphens: without them it would name another mailbox
// or site. A value of nothing but hyphens is the database's way of saying
// there is none.
Text ContactAddress(const Text& value) { return value.find_first_not_of('-') == Text::npos ? Text() : value; }

}  // namespace

// Under the step failure rule.
// clang-format off
void KADOLT(Form& f) {
    auto& w = f.weergave;
    Text Zoekterm;
    Number PosVermelding;
    Number BeginVoornaam, EindeVoornaam;
    Number BeginEmail, EindeEmail;
    Number BeginHomepage, EindeHomepage;
    Number BeginAX25, EindeAX25;
    Number BeginOpmerkingen, EindeOpmerkingen;
    Text Opmerkingen;
    Number PosSorry;
    Number BeginAlias, EindeAlias;
    Text Alias;

    // The database's record.
    /* 1 */ STEP(w.lblVoortgang = "Zoeken bij KADOLT");
    /* 2 */ STEP(Zoekterm = f.HuidigeRoepnaam);
    /* 3 */ STEP(f.ZoekURL = "http://" + f.sites.kadolt +
                             "/cgi-bin//fse/free-search.cgi?template=free-search-detail.html"
                             "&dbname=hamdb.txt&action=searchdbdisplay&wordmatch-keywords=yes&keywords=");
    /* 4 */ STEP(f.Pagina = f.Inet1.OpenURL(f.ZoekURL + PercentEncode(Zoekterm)));
    /* 5 */ STEP(PosVermelding = Find(1, f.Pagina, Zoekterm));
    /* 6 */ STEP(BeginVoornaam = Find(PosVermelding, f.Pagina, "Naam:") + 53);
    /* 7 */ STEP(EindeVoornaam = Find(BeginVoornaam, f.Pagina, "</font>"));
    /* 8 */ STEP(w.lblVoornaam2 = ReplaceAll(Mid(f.Pagina, BeginVoornaam, EindeVoornaam - BeginVoornaam), "-", ""));
    /* 9 */ STEP(BeginEmail = Find(EindeVoornaam, f.Pagina, "e-mail:") + 55);
    /* 10 */ STEP(EindeEmail = Find(BeginEmail, f.Pagina, "</font>"));
    /* 11 */ STEP(w.lblEmail2 = ContactAddress(Mid(f.Pagina, BeginEmail, EindeEmail - BeginEmail)));
    /* 12 */ STEP(BeginHomepage = Find(EindeEmail, f.Pagina, "website:") + 56);
    /* 13 */ STEP(EindeHomepage = Find(BeginHomepage, f.Pagina, "</font>"));
    /* 14 */ STEP(w.lblHomepage2 = ContactAddress(Mid(f.Pagina, BeginHomepage, EindeHomepage - BeginHomepage)));
    /* 15 */ STEP(BeginAX25 = Find(EindeHomepage, f.Pagina, "packet radio:") + 61);
    /* 16 */ STEP(EindeAX25 = Find(BeginAX25, f.Pagina, "</font>"));
    /* 17 */ STEP(w.lblAX252 = ReplaceAll(Mid(f.Pagina, BeginAX25, EindeAX25 - BeginAX25), "-", ""));
    /* 18 */ STEP(BeginOpmerkingen = Find(EindeAX25, f.Pagina, "opmerkingen:") + 60);
    /* 19 */ STEP(EindeOpmerkingen = Find(BeginOpmerkingen, f.Pagina, "</font>"));
    /* 20 */ STEP(Opmerkingen = ReplaceAll(Mid(f.Pagina, BeginOpmerkingen, EindeOpmerkingen - BeginOpmerkingen), "-", ""));

    // No usable page.
    /* 21 */ if (HELD(Left(w.lblVoornaam2, 11) == "<style type")) {
    /* 22 */     STEP(w.lblVoornaam2 = "");
    /* 23 */     STEP(w.lblEmail2 = "");
    /* 24 */     STEP(w.lblHomepage2 = "");
    /* 25 */     STEP(w.lblAX252 = "");
    /* 26 */     STEP(w.Frame2 = kGeenReactie);
    /* 27 */     STEP(VERON(f));
                 return;
             }

    // Changed call sign.
    /* 28 */ if (HELD(Left(Opmerkingen, 18) == "call gewijzigd in ")) {
                 // 28a: a change to no call sign, back into this search or one too many is not followed: an ordinary record.
    /* 28a */    if (HELD(And(IsCallSignText(Mid(Opmerkingen, 19, 6)),
                              f.redirects.mayFollowChange(Mid(Opmerkingen, 19, 6))))) {
                     // 28b: a change is one more search of the typed search's budget: once that is spent, an ordinary record.
    /* 28b */        if (HELD(f.budget.mayStartAnother())) {
    /* 29 */             STEP(f.HuidigeRoepnaam = Mid(Opmerkingen, 19, 6));
                         // 29a: counted, so that the next change meets the bound.
    /* 29a */            STEP(f.redirects.changeFollowed(f.HuidigeRoepnaam));
                         // 29b: counted in the budget too.
    /* 29b */            STEP(f.budget.searchStarted(false));
    /* 30 */             STEP(IVW(f));
                         return;
                     }
                 }
             }

    // Silent Key, or the rest of the lookup.
    /* 31 */ if (HELD(Upper(Opmerkingen) != Upper("silent key"))) {
    /* 32 */     if (HELD(w.lblEmail2 == "")) {
    /* 33 */         STEP(w.lblVoortgang = "Zoeken bij SATALIAS");
    /* 34 */         STEP(f.ZoekURL = "http://" + f.sites.satalias + "/cgi-bin/testalias?callsign=" +
                                      PercentEncode(f.HuidigeRoepnaam));
    /* 35 */         STEP(f.Pagina = f.Inet.OpenURL(f.ZoekURL));
    /* 36 */         STEP(PosSorry = Find(1, f.Pagina, "Sorry, no."));
    /* 37 */         if (HELD(PosSorry < 1)) {
    /* 38 */             STEP(BeginAlias = Find(1, f.Pagina, f.HuidigeRoepnaam));
    /* 39 */             STEP(EindeAlias = Find(BeginAlias, f.Pagina, "\">"));
    /* 40 */             STEP(Alias = Lower(Upper(Mid(f.Pagina, BeginAlias, EindeAlias - BeginAlias))));
                     }
    /* 41 */         STEP(w.lblEmail2 = Alias);
                 }
    /* 42 */     if (HELD(And(w.lblVoornaam2 == "", w.lblEmail2 == "", w.lblHomepage2 == ""))) {
    /* 43 */         STEP(w.Frame2 = kGeenGegevens);
                 }
    /* 44 */     STEP(w.lblVoortgang = "Zoeken bij VERON");
    /* 45 */     STEP(VERON(f));
                 return;
             }
    /* 46 */ STEP(w.lblNaam2 = kZoekactieGestaakt);
    /* 47 */ STEP(w.lblAdres2 = kGegevensNietJuist);
    /* 48 */ STEP(w.lblWoonplaats2 = kKontaktMetKADOLT);
    /* 49 */ STEP(EINDEZOEKEN(f));
}
// clang-format on

}  // namespace korvex
