// The record as text for the clipboard: caption and value of every value
// the window shows, one per line, in the window's order.
#include "desktop/record_copy.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Compares the text RecordText makes of a Weergave with exact strings. One test fills a whole
// record to pin the captions and their order; the table behind it varies just name and telephone
// to show what becomes of empty values, line ends and blanks. RecordText needs nothing but the
// record, so no fake desktop is involved. Its lines are separated by LF, with none after the last.
TEST(RecordText, HoldsEveryValueBehindItsCaptionInTheWindowsOrder) {
    // The fields are set in the reverse of the expected order, so the order of the text cannot
    // come from that of the assignments.
    Weergave w;
    w.lblRegio2 = "21";
    w.lblTelefoon2 = "073-1234567";
    w.lblLand2 = "Nederland";
    w.lblWoonplaats2 = "1234 AB 's-Hertogenbosch";
    w.lblAdres2 = "Dorpsstraat 1";
    // The accented letters are single Windows-1252 bytes and come out unchanged, not turned into
    // UTF-8.
    w.lblNaam2 = "J\xE9r\xF4me Jansen";
    w.lblAX252 = "PA3XYZ@PI8ABC";
    w.lblHomepage2 = "www.example.nl/~pa3xyz";
    w.lblEmail2 = "pa3xyz@example.nl";
    w.lblVoornaam2 = "J\xE9r\xF4me";
    w.lblEindeMachtiging2 = "01-01-30";
    w.lblBeginMachtiging2 = "01-01-90";
    w.lblMachtiging2 = "F";
    w.lblRoepnaam2 = "PA3XYZ";
    w.Frame1 = "Roepnaam komt niet voor bij EZ/AT.";  // a panel's status is no value
    w.lblVoortgang = "Zoeken gereed";
    EXPECT_EQ(RecordText(w),
              "Roepnaam: PA3XYZ\n"
              "Machtiging: F\n"
              "Begin Machtiging: 01-01-90\n"
              "Einde Machtiging: 01-01-30\n"
              "Voornaam: J\xE9r\xF4me\n"
              "E-mail: pa3xyz@example.nl\n"
              "Homepage: www.example.nl/~pa3xyz\n"
              "AX-25: PA3XYZ@PI8ABC\n"
              "Naam: J\xE9r\xF4me Jansen\n"
              "Adres: Dorpsstraat 1\n"
              "Woonplaats: 1234 AB 's-Hertogenbosch\n"
              "Land: Nederland\n"
              "Telefoon: 073-1234567\n"
              "Regio: 21");
}

struct Shown {
    const char* name;
    Text naam, telefoon;
    Text text;
    friend void PrintTo(const Shown& s, std::ostream* os) { *os << s.name; }
};

class RecordTextOf : public ::testing::TestWithParam<Shown> {};

TEST_P(RecordTextOf, ShowsWhatTheWindowShows) {
    Weergave w;
    w.lblNaam2 = GetParam().naam;
    w.lblTelefoon2 = GetParam().telefoon;
    EXPECT_EQ(RecordText(w), GetParam().text);
}

// An empty value takes its caption with it, so an empty record gives an empty text without line
// ends. A CR LF pair becomes one blank, as does a lone CR or LF, so each value stays on one line.
// A value of one blank is not empty: its line is kept, with two blanks behind the colon.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordTextOf,
    ::testing::Values(Shown{"NothingShown", "", "", ""}, Shown{"EmptyValuesLeftOut", "Jansen", "", "Naam: Jansen"},
                      Shown{"AStatusTextAsShown", "Zoekactie verder gestaakt, betreft Silent Key", "Niets gevonden",
                            "Naam: Zoekactie verder gestaakt, betreft Silent Key\nTelefoon: Niets gevonden"},
                      Shown{"LineEndsInsideAValueBecomeBlanks", "Jan\r\nJansen\nPA3XYZ\r", "",
                            "Naam: Jan Jansen PA3XYZ "},
                      Shown{"BlanksKept", " ", "073 1234567 ", "Naam:  \nTelefoon: 073 1234567 "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
