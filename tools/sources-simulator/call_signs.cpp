// The fictional call signs: what each source knows about them, and what the
// window shows when their search has ended. Names, addresses, e-mail and
// homepages are made up (example.nl / example.org).
//
// Each call sign walks one ending of the chain:
//
//   PA3XYZ  full record everywhere; "Jan-Willem" is shown as "JanWillem"
//   PA0NIE  not in the registry: "Roepnaam komt niet voor bij EZ/AT."
//   PA0ERR  the registry answers "Object not found!" (404): "Fout in
//           verbinding"; the other sources answer; 's-Hertogenbosch
//   PA0SIL  remarks "Silent Key": the notice, the search ends
//   PA1OLD  remarks "call gewijzigd in PA1NEW": shows PA1NEW
//   PA1NEW  full record; its callbook name line ends in a blank and a TAB
//   PE1ALI  no e-mail in the database; the alias directory gives one
//   PD0NON  no callbook entry: "Geen vermelding gevonden", no phone lookup
//   PA9OLD  callbook address "newcall=PA9NEW": a new search for PA9NEW
//   PA9NEW  full record
//   PA8OLD  "newcall=PA8NU": a new search for "PA8NU " (blank included)
//   PA8NU   full record, known only as "PA8NU " with the blank
//   PA7OLD  "newcall=PA7N": the box gets "PA7N ", no new search
//   PA0QSL  QSL region "00": "Niet opgezocht"; end date "onbepaald" shows
//           as ""; hyphens vanish from its e-mail address and homepage
//   PA3EEE  character references in name and address, one (&#200;) not in
//           the decoding table; "2500AB 'S-GRAVENHAGE"
//   PA2NOP  the phone directory finds nothing: "Niets gevonden"; the
//           city "ETTEN-LEUR" is shown as "ETTENLEUR"
//   PA4AAA / PA4BBB  changed call signs that lead to each other (a cycle)
//   PA5AAA / PA5BBB  "newcall=" answers that lead to each other (a cycle)
//
// The expected values, as the window shows them (licence class, begin and
// end date; first name, e-mail, homepage, AX-25; name, address, city,
// country, region; telephone):
//
//   PA3XYZ  A 12-03-98 31-12-08 | JanWillem jw.devries@example.nl
//           www.pa3xyz.example.nl PA3XYZ@PI8AMS.#NH.NLD.EU | J.W. de Vries,
//           Kerkstraat 12, 1234AB AMSTERDAM, Netherlands, 14 | 020-1234567
//   PA0ERR  (Fout in verbinding) | Erik erik.degroot@example.nl
//           www.example.nl/~pa0err PA0ERR@PI8DBS.#NB.NLD.EU | E. de Groot,
//           Markt 1, 5211AB 'S-HERTOGENBOSCH, Netherlands, 22 | 073-6123456
//   PA0SIL  B 01-04-76 31-12-03 | Hendrik h.sil@example.nl ""
//           PA0SIL@PI8UTR.#UT.NLD.EU | the Silent Key notice
//   PA1NEW  A 02-02-02 01-02-12 | Piet p.jansen@example.nl
//           www.pa1new.example.nl PA1NEW@PI8DFT.#ZH.NLD.EU | P. Jansen,
//           Oude Delft 40, 2611AB DELFT, Netherlands, 26 | 015-2123456
//   PE1ALI  D 20-06-97 19-06-07 | Alie pe1ali@satalias.example.org
//           www.example.org/pe1ali PE1ALI@PI8GRN.#GR.NLD.EU | A. Alink,
//           Dorpsstraat 3, 9711AB GRONINGEN, Netherlands, 05 | 050-3123456
//   PD0NON  N 01-10-01 30-09-11 | Noor noor@example.nl "" "" | (Geen
//           vermelding gevonden) | ""
//   PA9NEW  A 06-05-03 05-05-13 | Gerrit g.bos@example.nl
//           www.pa9new.example.nl PA9NEW@PI8TXL.#NH.NLD.EU | G. Bos,
//           Havenweg 8, 1791AB DEN BURG, Netherlands, 10 | 0222-312345
//   "PA8NU " B 12-11-03 11-11-13 | Klaas k.visser@example.nl
//           www.pa8nu.example.nl PA8NU@PI8ZWL.#OV.NLD.EU | K. Visser,
//           Molenweg 21, 8011AB ZWOLLE, Netherlands, 17 | 038-4123456
//   PA7OLD  everything "", the search box holds "PA7N "
//   PA0QSL  A 10-10-80 "" | Kees kees-qsl@example.nl
//           www.qsl-kaarten.example.nl "" | K. Bakker, Stationsplein 4,
//           3511AB UTRECHT, Netherlands, 00 | Niet opgezocht (red)
//   PA3EEE  C 14-07-01 13-07-11 | José jose@example.nl
//           www.example.nl/~pa3eee "" | José &#200;. Müller, 't Höfje 12,
//           2500AB 'S-GRAVENHAGE, Netherlands, 21 | 070-3123456
//   PA2NOP  B 22-08-00 21-08-10 | Bram bram@example.nl ""
//           PA2NOP@PI8BRD.#NB.NLD.EU | B. Nooitgedagt, Markt 9,
//           4871AB ETTENLEUR, Netherlands, 23 | Niets gevonden (red)
#include <algorithm>
#include <iterator>

#include "tools/sources-simulator/records.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator {

namespace records {

namespace {

const Licence kLicences[] = {
    {"PA3XYZ", "A", "12-03-98", "31-12-08"}, {"PA0SIL", "B", "01-04-76", "31-12-03"},
    {"PA1OLD", "C", "15-09-99", "14-09-09"}, {"PA1NEW", "A", "02-02-02", "01-02-12"},
    {"PE1ALI", "D", "20-06-97", "19-06-07"}, {"PD0NON", "N", "01-10-01", "30-09-11"},
    {"PA9OLD", "B", "05-05-95", "04-05-05"}, {"PA9NEW", "A", "06-05-03", "05-05-13"},
    {"PA8OLD", "C", "11-11-96", "10-11-06"}, {"PA8NU ", "B", "12-11-03", "11-11-13"},
    {"PA7OLD", "A", "03-03-93", "02-03-03"}, {"PA0QSL", "A", "10-10-80", "onbepaald"},
    {"PA3EEE", "C", "14-07-01", "13-07-11"}, {"PA2NOP", "B", "22-08-00", "21-08-10"},
    {"PA4AAA", "A", "01-01-01", "31-12-10"}, {"PA4BBB", "A", "02-01-01", "01-01-11"},
    {"PA5AAA", "A", "03-01-01", "02-01-11"}, {"PA5BBB", "A", "04-01-01", "03-01-11"},
};

const Amateur kAmateurs[] = {
    {"PA3XYZ", "Jan-Willem", "jw.devries@example.nl", "www.pa3xyz.example.nl", "PA3XYZ@PI8AMS.#NH.NLD.EU", "-"},
    {"PA0ERR", "Erik", "erik.degroot@example.nl", "www.example.nl/~pa0err", "PA0ERR@PI8DBS.#NB.NLD.EU", ""},
    {"PA0SIL", "Hendrik", "h.sil@example.nl", "-", "PA0SIL@PI8UTR.#UT.NLD.EU", "Silent Key"},
    {"PA1OLD", "Piet", "piet@example.nl", "", "", "call gewijzigd in PA1NEW"},
    {"PA1NEW", "Piet", "p.jansen@example.nl", "www.pa1new.example.nl", "PA1NEW@PI8DFT.#ZH.NLD.EU", "voorheen PA1OLD"},
    {"PE1ALI", "Alie", "", "www.example.org/pe1ali", "PE1ALI@PI8GRN.#GR.NLD.EU", "satellietwerk"},
    {"PD0NON", "Noor", "noor@example.nl", "", "", ""},
    {"PA9OLD", "Gerrit", "gerrit@example.nl", "", "", ""},
    {"PA9NEW", "Gerrit", "g.bos@example.nl", "www.pa9new.example.nl", "PA9NEW@PI8TXL.#NH.NLD.EU", ""},
    {"PA8OLD", "Klaas", "klaas@example.nl", "", "", ""},
    {"PA8NU ", "Klaas", "k.visser@example.nl", "www.pa8nu.example.nl", "PA8NU@PI8ZWL.#OV.NLD.EU", ""},
    {"PA7OLD", "Willem", "willem@example.nl", "", "", ""},
    {"PA0QSL", "Kees", "kees-qsl@example.nl", "www.qsl-kaarten.example.nl", "-", "QSL via het bureau"},
    {"PA3EEE", "Jos\xE9", "jose@example.nl", "www.example.nl/~pa3eee", "", ""},
    {"PA2NOP", "Bram", "bram@example.nl", "", "PA2NOP@PI8BRD.#NB.NLD.EU", ""},
    {"PA4AAA", "Anton", "anton@example.nl", "", "", "call gewijzigd in PA4BBB"},
    {"PA4BBB", "Anton", "anton@example.nl", "", "", "call gewijzigd in PA4AAA"},
    {"PA5AAA", "Bert", "bert@example.nl", "", "", ""},
    {"PA5BBB", "Bert", "bert@example.nl", "", "", ""},
};

const Alias kAliases[] = {
    {"PE1ALI", "PE1ALI@satalias.example.org"},
};

const Member kMembers[] = {
    {"PA3XYZ", "J.W. de Vries", "Kerkstraat 12", "1234AB AMSTERDAM", "Netherlands", "14", "2004"},
    {"PA0ERR", "E. de Groot", "Markt 1", "5211AB S-HERTOGENBOSCH", "Netherlands", "22", "2004"},
    {"PA0SIL", "H. Sil", "Lindelaan 5", "3581AB UTRECHT", "Netherlands", "18", "2002"},
    {"PA1OLD", "P. Jansen", "Oude Delft 40", "2611AB DELFT", "Netherlands", "26", "2001"},
    {"PA1NEW", "P. Jansen", "Oude Delft 40", "2611AB DELFT", "Netherlands", "26", "2004", true},
    {"PE1ALI", "A. Alink", "Dorpsstraat 3", "9711AB GRONINGEN", "Netherlands", "05", "2004"},
    {"PA9OLD", "G. Bos", "newcall=PA9NEW", "1791AB DEN BURG", "Netherlands", "10", "2003"},
    {"PA9NEW", "G. Bos", "Havenweg 8", "1791AB DEN BURG", "Netherlands", "10", "2004"},
    {"PA8OLD", "K. Visser", "newcall=PA8NU", "8011AB ZWOLLE", "Netherlands", "17", "2003"},
    {"PA8NU ", "K. Visser", "Molenweg 21", "8011AB ZWOLLE", "Netherlands", "17", "2004"},
    {"PA7OLD", "W. Smit", "newcall=PA7N", "6511AB NIJMEGEN", "Netherlands", "20", "2003"},
    {"PA0QSL", "K. Bakker", "Stationsplein 4", "3511AB UTRECHT", "Netherlands", "00", "2004"},
    {"PA3EEE", "Jos&#233; &#200;. M&#252;ller", "&#039;t H&#246;fje 12", "2500AB S-GRAVENHAGE", "Netherlands", "21",
     "2004"},
    {"PA2NOP", "B. Nooitgedagt", "Markt 9", "4871AB ETTEN-LEUR", "Netherlands", "23", "2004"},
    {"PA4AAA", "A. Kok", "Kerkweg 1", "7411AB DEVENTER", "Netherlands", "19", "2004"},
    {"PA4BBB", "A. Kok", "Kerkweg 1", "7411AB DEVENTER", "Netherlands", "19", "2004"},
    {"PA5AAA", "B. Prins", "newcall=PA5BBB", "3011AB ROTTERDAM", "Netherlands", "25", "2004"},
    {"PA5BBB", "B. Prins", "newcall=PA5AAA", "3011AB ROTTERDAM", "Netherlands", "25", "2004"},
};

const Subscriber kSubscribers[] = {
    {"J.W. de Vries", "AMSTERDAM", "K", "Vries, J.W. de", "020-1234567", "Kerkstraat 12", "1234 AB AMSTERDAM"},
    {"E. de Groot", "'S-HERTOGENBOSCH", "M", "Groot, E. de", "073-6123456", "Markt 1", "5211 AB 'S-HERTOGENBOSCH"},
    {"H. Sil", "UTRECHT", "L", "Sil, H.", "030-2123456", "Lindelaan 5", "3581 AB UTRECHT"},
    {"P. Jansen", "DELFT", "O", "Jansen, P.", "015-2123456", "Oude Delft 40", "2611 AB DELFT"},
    {"A. Alink", "GRONINGEN", "D", "Alink, A.", "050-3123456", "Dorpsstraat 3", "9711 AB GRONINGEN"},
    {"G. Bos", "DEN BURG", "H", "Bos, G.", "0222-312345", "Havenweg 8", "1791 AB DEN BURG"},
    {"K. Visser", "ZWOLLE", "M", "Visser, K.", "038-4123456", "Molenweg 21", "8011 AB ZWOLLE"},
    {"K. Bakker", "UTRECHT", "S", "Bakker, K.", "030-2345678", "Stationsplein 4", "3511 AB UTRECHT"},
    {"Jos\xE9 &#200;. M\xFCller", "'S-GRAVENHAGE", "'", "M\xFCller, J.", "070-3123456",
     "'t H\xF6"
     "fje 12",
     "2500 AB 'S-GRAVENHAGE"},
    {"A. Kok", "DEVENTER", "K", "Kok, A.", "0570-612345", "Kerkweg 1", "7411 AB DEVENTER"},
};

template <class Record, std::size_t N>
const Record* FindByCallSign(const Record (&table)[N], const std::string& callSign) {
    const auto found =
        std::find_if(std::begin(table), std::end(table), [&](const Record& r) { return r.callSign == callSign; });
    return found == std::end(table) ? nullptr : found;
}

}  // namespace

const Licence* FindLicence(const std::string& callSign) { return FindByCallSign(kLicences, callSign); }
const Amateur* FindAmateur(const std::string& callSign) { return FindByCallSign(kAmateurs, callSign); }
const Alias* FindAlias(const std::string& callSign) { return FindByCallSign(kAliases, callSign); }
const Member* FindMember(const std::string& callSign) { return FindByCallSign(kMembers, callSign); }

const Subscriber* FindSubscriber(const std::string& name, const std::string& place, const std::string& street) {
    for (const auto& s : kSubscribers) {
        if (s.name == name && s.place == place && (street.empty() || s.street == street)) return &s;
    }
    return nullptr;
}

bool RegistryFails(const std::string& callSign) { return callSign == "PA0ERR"; }

}  // namespace records

namespace {

// Fills a CallSignInfo panel by panel.
class Entry {
public:
    Entry(const char* callSign, const char* description) {
        info_.callSign = callSign;
        info_.description = description;
    }
    // The licence panel: call sign, class, begin and end date.
    Entry& licence(const char* roepnaam, const char* klasse, const char* begin, const char* einde) {
        info_.lblRoepnaam2 = roepnaam;
        info_.lblMachtiging2 = klasse;
        info_.lblBeginMachtiging2 = begin;
        info_.lblEindeMachtiging2 = einde;
        return *this;
    }
    Entry& shownCallSign(const char* roepnaam) {
        info_.lblRoepnaam2 = roepnaam;
        return *this;
    }
    // The personal panel: first name, e-mail, homepage, AX-25.
    Entry& personal(const char* voornaam, const char* email, const char* homepage, const char* ax25) {
        info_.lblVoornaam2 = voornaam;
        info_.lblEmail2 = email;
        info_.lblHomepage2 = homepage;
        info_.lblAX252 = ax25;
        return *this;
    }
    // The address panel: name, address, city, country, QSL region.
    Entry& address(const char* naam, const char* adres, const char* woonplaats, const char* land, const char* regio) {
        info_.lblNaam2 = naam;
        info_.lblAdres2 = adres;
        info_.lblWoonplaats2 = woonplaats;
        info_.lblLand2 = land;
        info_.lblRegio2 = regio;
        return *this;
    }
    Entry& phone(const char* telefoon, bool red = false) {
        info_.lblTelefoon2 = telefoon;
        info_.lblTelefoon2Red = red;
        return *this;
    }
    Entry& frames(const char* frame1, const char* frame2, const char* frame3) {
        info_.Frame1 = frame1;
        info_.Frame2 = frame2;
        info_.Frame3 = frame3;
        return *this;
    }
    Entry& searchBox(const char* text) {
        info_.txtZoekRoepnaam = text;
        return *this;
    }
    Entry& cycle() {
        info_.cycle = true;
        info_.lblVoortgang = "";
        return *this;
    }
    // The same window as another entry's search.
    Entry& showsAs(const CallSignInfo& other) {
        const std::string callSign = info_.callSign, description = info_.description;
        info_ = other;
        info_.callSign = callSign;
        info_.description = description;
        return *this;
    }
    const CallSignInfo& info() const { return info_; }

private:
    CallSignInfo info_;
};

std::vector<CallSignInfo> MakeCallSigns() {
    const CallSignInfo pa1new =
        Entry("PA1NEW",
              "volledige vermelding; de nieuwe roepnaam van PA1OLD (bij VERON eindigt de naam "
              "op een TAB)")
            .licence("PA1NEW", "A", "02-02-02", "01-02-12")
            .personal("Piet", "p.jansen@example.nl", "www.pa1new.example.nl", "PA1NEW@PI8DFT.#ZH.NLD.EU")
            .address("P. Jansen", "Oude Delft 40", "2611AB DELFT", "Netherlands", "26")
            .phone("015-2123456")
            .info();
    const CallSignInfo pa9new =
        Entry("PA9NEW", "volledige vermelding; de nieuwe roepnaam van PA9OLD")
            .licence("PA9NEW", "A", "06-05-03", "05-05-13")
            .personal("Gerrit", "g.bos@example.nl", "www.pa9new.example.nl", "PA9NEW@PI8TXL.#NH.NLD.EU")
            .address("G. Bos", "Havenweg 8", "1791AB DEN BURG", "Netherlands", "10")
            .phone("0222-312345")
            .info();
    const CallSignInfo pa8nu =
        Entry("PA8NU ",
              "volledige vermelding onder \"PA8NU \" (met de spatie); de nieuwe roepnaam "
              "van PA8OLD")
            .licence("PA8NU ", "B", "12-11-03", "11-11-13")
            .personal("Klaas", "k.visser@example.nl", "www.pa8nu.example.nl", "PA8NU@PI8ZWL.#OV.NLD.EU")
            .address("K. Visser", "Molenweg 21", "8011AB ZWOLLE", "Netherlands", "17")
            .phone("038-4123456")
            .info();

    return {
        Entry("PA3XYZ", "volledige vermelding bij elke bron; het streepje in \"Jan-Willem\" verdwijnt")
            .licence("PA3XYZ", "A", "12-03-98", "31-12-08")
            .personal("JanWillem", "jw.devries@example.nl", "www.pa3xyz.example.nl", "PA3XYZ@PI8AMS.#NH.NLD.EU")
            .address("J.W. de Vries", "Kerkstraat 12", "1234AB AMSTERDAM", "Netherlands", "14")
            .phone("020-1234567")
            .info(),
        Entry("PA0NIE", "komt niet voor bij EZ/AT; de zoekactie stopt daar")
            .shownCallSign("PA0NIE")
            .frames("Roepnaam komt niet voor bij EZ/AT.", "", "")
            .info(),
        Entry("PA0ERR",
              "EZ/AT antwoordt met \"Object not found!\"; de andere bronnen antwoorden gewoon; "
              "woonplaats 's-Hertogenbosch")
            .shownCallSign("PA0ERR")
            .personal("Erik", "erik.degroot@example.nl", "www.example.nl/~pa0err", "PA0ERR@PI8DBS.#NB.NLD.EU")
            .address("E. de Groot", "Markt 1", "5211AB 'S-HERTOGENBOSCH", "Netherlands", "22")
            .phone("073-6123456")
            .frames("Fout in verbinding", "", "")
            .info(),
        Entry("PA0SIL", "Silent Key bij KADOLT; de zoekactie stopt daar")
            .licence("PA0SIL", "B", "01-04-76", "31-12-03")
            .personal("Hendrik", "h.sil@example.nl", "", "PA0SIL@PI8UTR.#UT.NLD.EU")
            .address("Zoekactie verder gestaakt, betreft Silent Key", "Als deze gegevens niet juist zijn,",
                     "neem dan kontakt op met KADOLT", "", "")
            .info(),
        Entry("PA1OLD", "KADOLT meldt \"call gewijzigd in PA1NEW\"; getoond wordt PA1NEW").showsAs(pa1new).info(),
        pa1new,
        Entry("PE1ALI", "geen e-mailadres bij KADOLT; SATALIAS geeft het")
            .licence("PE1ALI", "D", "20-06-97", "19-06-07")
            .personal("Alie", "pe1ali@satalias.example.org", "www.example.org/pe1ali", "PE1ALI@PI8GRN.#GR.NLD.EU")
            .address("A. Alink", "Dorpsstraat 3", "9711AB GRONINGEN", "Netherlands", "05")
            .phone("050-3123456")
            .info(),
        Entry("PD0NON", "geen vermelding bij VERON; de Telefoongids wordt niet gevraagd")
            .licence("PD0NON", "N", "01-10-01", "30-09-11")
            .personal("Noor", "noor@example.nl", "", "")
            .frames("", "", "Geen vermelding gevonden")
            .info(),
        Entry("PA9OLD", "VERON meldt \"newcall=PA9NEW\": een nieuwe zoekactie naar PA9NEW").showsAs(pa9new).info(),
        pa9new,
        Entry("PA8OLD", "VERON meldt \"newcall=PA8NU\" (vijf tekens): een nieuwe zoekactie naar \"PA8NU \"")
            .showsAs(pa8nu)
            .info(),
        pa8nu,
        Entry("PA7OLD",
              "VERON meldt \"newcall=PA7N\" (vier tekens): het zoekvak krijgt \"PA7N \", er "
              "start geen nieuwe zoekactie")
            .shownCallSign("PA7OLD")
            .searchBox("PA7N ")
            .info(),
        Entry("PA0QSL",
              "QSL-regio 00: de Telefoongids wordt niet gevraagd; einddatum \"onbepaald\"; "
              "streepjes verdwijnen uit e-mail en homepage")
            .licence("PA0QSL", "A", "10-10-80", "")
            .personal("Kees", "kees-qsl@example.nl", "www.qsl-kaarten.example.nl", "")
            .address("K. Bakker", "Stationsplein 4", "3511AB UTRECHT", "Netherlands", "00")
            .phone("Niet opgezocht", true)
            .info(),
        Entry("PA3EEE",
              "tekenverwijzingen in naam en adres (&#200; blijft staan); woonplaats "
              "'s-Gravenhage")
            .licence("PA3EEE", "C", "14-07-01", "13-07-11")
            .personal("Jos\xE9", "jose@example.nl", "www.example.nl/~pa3eee", "")
            .address("Jos\xE9 &#200;. M\xFCller",
                     "'t H\xF6"
                     "fje 12",
                     "2500AB 'S-GRAVENHAGE", "Netherlands", "21")
            .phone("070-3123456")
            .info(),
        Entry("PA2NOP", "de Telefoongids vindt niets; \"ETTEN-LEUR\" verliest zijn streepje")
            .licence("PA2NOP", "B", "22-08-00", "21-08-10")
            .personal("Bram", "bram@example.nl", "", "PA2NOP@PI8BRD.#NB.NLD.EU")
            .address("B. Nooitgedagt", "Markt 9", "4871AB ETTENLEUR", "Netherlands", "23")
            .phone("Niets gevonden", true)
            .info(),
        Entry("PA4AAA", "KADOLT-kringloop: PA4AAA is gewijzigd in PA4BBB, PA4BBB in PA4AAA").cycle().info(),
        Entry("PA4BBB", "KADOLT-kringloop: PA4BBB is gewijzigd in PA4AAA, PA4AAA in PA4BBB").cycle().info(),
        Entry("PA5AAA", "VERON-kringloop: newcall=PA5BBB, daar newcall=PA5AAA").cycle().info(),
        Entry("PA5BBB", "VERON-kringloop: newcall=PA5AAA, daar newcall=PA5BBB").cycle().info(),
    };
}

}  // namespace

const std::vector<CallSignInfo>& CallSigns() {
    static const std::vector<CallSignInfo> kTable = MakeCallSigns();
    return kTable;
}

const CallSignInfo* FindCallSign(const std::string& callSign) {
    for (const auto& info : CallSigns()) {
        if (info.callSign == callSign) return &info;
    }
    return nullptr;
}

}  // namespace korvex::simulator
