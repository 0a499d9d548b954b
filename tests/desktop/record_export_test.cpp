// The export "Kladblok": the exact bytes of return.txt, the "Niets
// gevonden" rule, the editor, and the file's removal at unload.
#include <gtest/gtest.h>

#include "desktop/desktop_services.hpp"
#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

using testing::FakeDesktop;
using testing::FileBytes;
using testing::WriteBytes;

// The parameters follow the order of the lines in the export. Fields of the record that are not
// named here keep their value.
void Fill(Weergave& w, const Text& naam, const Text& adres, const Text& woonplaats, const Text& telefoon,
          const Text& email, const Text& homepage) {
    w.lblNaam2 = naam;
    w.lblAdres2 = adres;
    w.lblWoonplaats2 = woonplaats;
    w.lblTelefoon2 = telefoon;
    w.lblEmail2 = email;
    w.lblHomepage2 = homepage;
}

// Every field ends in CR LF, the last one too, so a blank record gives exactly twelve bytes and no
// field is skipped for being empty.
TEST(Export, AnEmptyRecordGivesSixEmptyLines) {
    FakeDesktop f;
    mnuKladblok_Click(f.desktop);
    EXPECT_EQ(FileBytes(f.desktop.places.exportFile), "\r\n\r\n\r\n\r\n\r\n\r\n");
    // Stops the test here if nothing was opened, since the next line indexes the list.
    ASSERT_EQ(f.editor.opened.size(), 1u);
    EXPECT_EQ(f.editor.opened[0], f.dir / "return.txt");
}

// The six fields in their order; the other fields of the record stay out.
TEST(Export, WritesTheSixFieldsInOrder) {
    FakeDesktop f;
    Fill(f.w(), "Jan de Vries", "Dorpsstraat 1", "1234 AB 's-Hertogenbosch", "073-1234567", "pa3xyz@example.nl",
         "www.example.nl/~pa3xyz");
    // Filled so that either text would turn up in the exact bytes below if it were exported.
    f.w().lblRoepnaam2 = "PA3XYZ";
    f.w().lblLand2 = "Nederland";
    mnuKladblok_Click(f.desktop);
    EXPECT_EQ(FileBytes(f.desktop.places.exportFile),
              "Jan de Vries\r\nDorpsstraat 1\r\n1234 AB 's-Hertogenbosch\r\n073-1234567\r\n"
              "pa3xyz@example.nl\r\nwww.example.nl/~pa3xyz\r\n");
}

struct Encoded {
    const char* name;
    Text value;         // as the record holds it, in Windows-1252
    std::string bytes;  // in the file: UTF-8, no byte order mark
    // Prints the case by name, because the value holds Windows-1252 bytes that need not be valid
    // UTF-8 on a terminal.
    friend void PrintTo(const Encoded& e, std::ostream* os) { *os << e.name; }
};

class ExportEncoding : public ::testing::TestWithParam<Encoded> {};

// The file is UTF-8, as the desktop's text editors read it, whatever field
// the character stands in.
TEST_P(ExportEncoding, IsUtf8) {
    FakeDesktop f;
    const Text& v = GetParam().value;
    const std::string& u = GetParam().bytes;
    // The same value goes into all six fields, so one case checks the conversion of every line.
    Fill(f.w(), v, v, v, v, v, v);
    mnuKladblok_Click(f.desktop);
    EXPECT_EQ(FileBytes(f.desktop.places.exportFile),
              u + "\r\n" + u + "\r\n" + u + "\r\n" + u + "\r\n" + u + "\r\n" + u + "\r\n");
}

// An accent such as E9 becomes two bytes, C3 A9. In Windows-1252 the code 80 is the euro sign
// U+20AC, which takes three: E2 82 AC; reading it as Latin-1 would give a control character
// instead. Some literals are split because a following letter from a to f would be read as part of
// the hex escape, as with DF before the "e" of "Straße".
INSTANTIATE_TEST_SUITE_P(Characters, ExportEncoding,
                         ::testing::Values(Encoded{"Ascii", "Jan de Vries", "Jan de Vries"},
                                           Encoded{"Accents", "J\xE9r\xF4me Fran\xE7ois M\xFCller",
                                                   "J\xC3\xA9r\xC3\xB4me Fran\xC3\xA7ois M\xC3\xBCller"},
                                           Encoded{"SharpSAndLigature",
                                                   "Stra\xDF"
                                                   "e \x8Cuvre",
                                                   "Stra\xC3\x9F"
                                                   "e \xC5\x92uvre"},
                                           // The codes that Windows-1252 gives to characters beyond Latin-1.
                                           Encoded{"QuotesAndEuro", "\x93't Hofje\x94 \x80 5",
                                                   "\xE2\x80\x9C't Hofje\xE2\x80\x9D \xE2\x82\xAC 5"},
                                           Encoded{"NoBreakSpace",
                                                   "1234\xA0"
                                                   "AB",
                                                   "1234\xC2\xA0"
                                                   "AB"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first export is the longer one, so any of its bytes left behind after the short record would
// show. The editor is opened for each export, also when the file already existed.
TEST(Export, ASecondExportReplacesTheFirst) {
    FakeDesktop f;
    Fill(f.w(), "Een heel lange naam van iemand", "Lange Laan 1000", "Ergens", "0123-456789", "a@b.nl", "c.nl");
    mnuKladblok_Click(f.desktop);
    Fill(f.w(), "Kort", "", "", "", "", "");
    mnuKladblok_Click(f.desktop);
    EXPECT_EQ(FileBytes(f.desktop.places.exportFile), "Kort\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(f.editor.opened.size(), 2u);
}

// A caption of the phone field and what the export makes of it. Both columns are equal except
// where the text is exactly "Niets gevonden".
struct PhoneCaption {
    const char* name;
    Text caption;
    Text exported;  // the fourth line, and the caption afterwards
    friend void PrintTo(const PhoneCaption& t, std::ostream* os) { *os << t.name; }
};

class PhoneLine : public ::testing::TestWithParam<PhoneCaption> {};

TEST_P(PhoneLine, OnlyExactlyNietsGevondenIsEmptied) {
    FakeDesktop f;
    f.w().lblTelefoon2 = GetParam().caption;
    // Every case is red, so the colour can't be what decides: a red 010-1234567 is still exported.
    f.w().lblTelefoon2ForeColor = ForeColor::Red;
    mnuKladblok_Click(f.desktop);
    // Three empty fields come before the phone number and two after it; an emptied caption still
    // leaves its line, so the file keeps six.
    EXPECT_EQ(FileBytes(f.desktop.places.exportFile), "\r\n\r\n\r\n" + GetParam().exported + "\r\n\r\n\r\n");
    // The export also changes the record itself: the label loses "Niets gevonden", not just the
    // file.
    EXPECT_EQ(f.w().lblTelefoon2.get(), GetParam().exported);
}

// The match is on the whole text and on case. One trailing blank, other capitals or further words
// are enough to leave the caption alone.
INSTANTIATE_TEST_SUITE_P(Captions, PhoneLine,
                         ::testing::Values(PhoneCaption{"NietsGevonden", "Niets gevonden", ""},
                                           PhoneCaption{"ANumber", "010-1234567", "010-1234567"},
                                           PhoneCaption{"WithinALongerText", "Niets gevonden voor PA3XYZ",
                                                        "Niets gevonden voor PA3XYZ"},
                                           PhoneCaption{"WithATrailingBlank", "Niets gevonden ", "Niets gevonden "},
                                           PhoneCaption{"InAnotherCase", "niets gevonden", "niets gevonden"},
                                           PhoneCaption{"AllUpperCase", "NIETS GEVONDEN", "NIETS GEVONDEN"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Our choice where writing fails: a message naming the file, no editor.
TEST(Export, AFileThatCannotBeWrittenIsReportedAndNotOpened) {
    FakeDesktop f;
    // A regular file stands where the directory should be, so creating plain/return.txt fails for
    // root as well, whom permission bits would not stop.
    WriteBytes(f.dir / "plain", "");
    // A second Desktop on the same form, window and editor, so that f still records the dialogs
    // and the opened files; the places lie below the plain file.
    Desktop d{f.fake.form, f.window, f.editor, testing::PlacesIn(f.dir / "plain"), {}};
    mnuKladblok_Click(d);
    ASSERT_EQ(f.fake.dialogs.shown.size(), 1u);
    const auto& box = f.fake.dialogs.shown[0];
    EXPECT_EQ(box.prompt, "Het bestand " + (f.dir / "plain" / "return.txt").string() + " kan niet worden geschreven.");
    EXPECT_EQ(box.buttons, Buttons::OK);
    EXPECT_EQ(box.title, "");
    EXPECT_TRUE(f.editor.opened.empty());
}

TEST(Unload, DeletesTheExportFileAndUnloadsTheOtherWindows) {
    FakeDesktop f;
    mnuKladblok_Click(f.desktop);
    // Without this check the test would also pass if the export had written nothing, as there
    // would be no file to delete.
    ASSERT_TRUE(FileBytes(f.desktop.places.exportFile));
    Form_Unload(f.desktop);
    EXPECT_FALSE(std::filesystem::exists(f.desktop.places.exportFile));
    EXPECT_EQ(f.window.otherWindowsUnloads, 1);
}

// A file left by an earlier run goes too; a delete that fails (no file, or
// something there that is no file) is skipped and the unload goes on.
TEST(Unload, AFailingDeleteIsSkipped) {
    {
        // Each block has its own FakeDesktop, so the count of unloads starts again and the
        // expected value stays 1.
        FakeDesktop f;
        // Nothing is exported in this run: the file goes because of its name, not because the
        // program remembers writing it.
        WriteBytes(f.desktop.places.exportFile, "from a run that was killed\r\n");
        Form_Unload(f.desktop);
        EXPECT_FALSE(std::filesystem::exists(f.desktop.places.exportFile));
    }
    {
        FakeDesktop f;
        EXPECT_NO_THROW(Form_Unload(f.desktop));
        EXPECT_EQ(f.window.otherWindowsUnloads, 1);
    }
    {
        FakeDesktop f;
        // The directory is empty, and std::filesystem::remove would delete an empty directory just
        // as it does a file. The unload has to leave it in place and still reach the other
        // windows.
        std::filesystem::create_directory(f.desktop.places.exportFile);
        EXPECT_NO_THROW(Form_Unload(f.desktop));
        EXPECT_TRUE(std::filesystem::is_directory(f.desktop.places.exportFile));
        EXPECT_EQ(f.window.otherWindowsUnloads, 1);
    }
}

}  // namespace
}  // namespace korvex
