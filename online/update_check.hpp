// The update check of the Help menu: asks the maker's site whether a newer
// version of the program exists and offers its download.
#pragma once

#include <cstdint>

#include "engine/form.hpp"

namespace korvex {

// The title of the update check's own boxes and of the download's.
inline const Text kKorvexUpdate = "Korvex Update";
// The line behind every report of a failed check or download.
inline const Text kProbeerLater = "Probeer het een andere keer nog eens";

// A value of the description that is not a whole decimal number.
inline constexpr int kTypeMismatch = 13;

// The six values of an update description (korvexupd.txt), as cut.
struct UpdateDescription {
    Text newestRevision;  // behind "MIN=", up to "MAJ="
    Text newestMajor;     // behind "MAJ=", up to "TXT="
    Text text1;           // behind "TXT=", up to "MINUPD"
    Text text2;           // one character behind "MINUPD", up to "MAJUPD"
    Text text3;           // one character behind "MAJUPD", up to "URL="
    Text UpdateURL;       // behind "URL=", up to "EOF"
};

// Cuts the six values out of page, each marker found by its first
// occurrence from position 1, with exact case. A marker that is missing or
// stands before the one it follows fails with 5.
UpdateDescription CutUpdateDescription(const Text& page);

// A value of the description as a number: a whole decimal number, with an
// optional sign, between blanks, tabs and line ends. Anything else fails
// with kTypeMismatch; a number beyond 64 bits with kOverflow.
std::int64_t DescriptionNumber(const Text& value);

// Whatever lets the user fetch and save the file at an address.
class FileDownload {
public:
    virtual ~FileDownload() = default;
    // Takes the download over and returns; raises StepFailure (never with
    // 5) when it cannot.
    virtual void DoFileDownload(const Text& url) = 0;
};

// A download routine that cannot be called: fails with
// transfer_failure::kOther.
class NoFileDownload final : public FileDownload {
public:
    void DoFileDownload(const Text& url) override;
};

// The click on mnuHelpUpdate. Not under the step failure rule: the first
// failure ends the check with a report that tells 5 from every other
// number. Returns once every box it shows has been closed; a download
// accepted by the user goes on after that.
void mnuHelpUpdate_Click(Form& f, FileDownload& download);

}  // namespace korvex
