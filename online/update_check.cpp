// Update check: the description file on the maker's site against the
// program's own version.
#include "online/update_check.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/ascii.hpp"
#include "engine/shown_text.hpp"
#include "engine/transfer.hpp"
#include "engine/version.hpp"

namespace korvex {

namespace {

const Text kGeenUpdate = "Er is geen update beschikbaar!";
const Text kGeenInformatie = "Er is geen update informatie gevonden.";
const Text kOnbekendeFout = "Er is onbekende fout opgetreden.";

[[noreturn]] void NotANumber(const Text& value) { throw StepFailure(kTypeMismatch, "not a whole number: " + value); }

}  // namespace

// clang-format off
UpdateDescription CutUpdateDescription(const Text& page) {
    // Each length is the next marker's position less this marker's position and width. With
    // "MIN=7MAJ=2TXT=", MIN= is at 1 and MAJ= at 6, so one character (6 - 4 - 1) is taken from
    // position 5: "7". Markers in the wrong order make the length negative, which fails the cut.
    // The 7 for MINUPD and MAJUPD is their six letters and the character behind them.
    UpdateDescription d;
    /* 3 */ const Number pMIN = Find(1, page, "MIN=");
    /* 4 */ const Number pMAJ = Find(1, page, "MAJ=");
    /* 5 */ const Number pTXT = Find(1, page, "TXT=");
    /* 6 */ const Number pMAJUPD = Find(1, page, "MAJUPD");
    /* 7 */ const Number pMINUPD = Find(1, page, "MINUPD");
    /* 8 */ const Number pURL = Find(1, page, "URL=");
    /* 9 */ const Number pEOF = Find(1, page, "EOF");
    /* 10 */ d.newestRevision = Mid(page, pMIN + 4, pMAJ - 4 - pMIN);
    /* 11 */ d.newestMajor = Mid(page, pMAJ + 4, pTXT - 4 - pMAJ);
    /* 12 */ d.text1 = Mid(page, pTXT + 4, pMINUPD - 4 - pTXT);
    /* 13 */ d.text2 = Mid(page, pMINUPD + 7, pMAJUPD - 7 - pMINUPD);
    /* 14 */ d.text3 = Mid(page, pMAJUPD + 7, pURL - 7 - pMAJUPD);
    /* 15 */ d.UpdateURL = Mid(page, pURL + 4, pEOF - 4 - pURL);
    return d;
}
// clang-format on

std::int64_t DescriptionNumber(const Text& value) {
    std::string_view digits = TrimBlanks(value);
    const bool negative = !digits.empty() && digits.front() == '-';
    // Only one sign is taken off, so "+-5" leaves "-5" and fails the digit test below.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // Testing for digits first keeps the two failures apart: "12a" stops here as no number, and
    // what from_chars still refuses is a number too large.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) NotANumber(value);
    const char* const end = digits.data() + digits.size();
    std::uint64_t magnitude = 0;
    const auto [last, error] = std::from_chars(digits.data(), end, magnitude);
    // The negative side reaches one further: 2^63 is allowed behind a minus, but only 2^63 - 1
    // without one.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (error != std::errc() || last != end || magnitude > limit) {
        throw StepFailure(kOverflow, "number beyond 64 bits: " + value);
    }
    // The subtraction is done unsigned, where it wraps: 5 becomes 2^64 - 5, which converts to -5.
    // Negating a signed value instead would overflow for 2^63.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// When the user accepts the offer, this failure lands in the catch of mnuHelpUpdate_Click and is
// shown as an unknown error.
void NoFileDownload::DoFileDownload(const Text&) { throw StepFailure(transfer_failure::kOther, "no download routine"); }

// Not under the step failure rule: the first step that fails ends the normal
// course, and R reports the failure.
// clang-format off
void mnuHelpUpdate_Click(Form& f, FileDownload& download) {
    // Both numbers are parsed before either comparison counts, so an unreadable revision ends the
    // check even when the major number alone would bring an offer. f.UpdateURL is set before that,
    // and so holds the cut address even when no update is offered or a number fails.
    Text page;
    UpdateDescription d;
    Text offer;
    Answer answer = Answer::No;

    /* 1 */ try {
    /* 2 */     page = f.Inet.OpenURL("http://" + f.sites.mervik + "/software/korvex/korvexupd.txt");
    /* 3-15 */  d = CutUpdateDescription(page);
    /* 15 */    f.UpdateURL = d.UpdateURL;
                // 16: both conditions are worked out, the revision first.
    /* 16 */    const bool newerRevision = version::kRevision < DescriptionNumber(d.newestRevision);
    /* 16 */    const bool newerMajor = version::kMajor < DescriptionNumber(d.newestMajor);
    /* 16 */    if (newerMajor || newerRevision) {
                    // 16a: each text only as far as a box shows it, so that the offer fits the screen.
    /* 16a */       for (Text* text : {&d.text1, &d.text2, &d.text3}) *text = ShownCut(*text);
    /* 17 */        offer = "Je maakt nu gebruik van versie " + Str(version::kMajor) + "." + Str(version::kMinor) +
                            "." + Str(version::kRevision) + "." + kCrLf + kCrLf + d.text1 + d.text2 + d.text3;
    /* 18 */        answer = f.dialogs.MsgBox(offer, Buttons::YesNo, kKorvexUpdate);
    /* 19 */        if (answer == Answer::Yes) download.DoFileDownload(f.UpdateURL);
                } else {
    /* 20 */        f.dialogs.MsgBox(kGeenUpdate, Buttons::OK, kKorvexUpdate);
                }
            } catch (const StepFailure& failure) {
    /* R */     const Text& what = failure.number() == kInvalidArgument ? kGeenInformatie : kOnbekendeFout;
                // The catch covers the dialogs and DoFileDownload as well as the fetch. A page
                // whose markers are out of order fails with 5 and is reported as missing update
                // information; a value that is no number fails with 13 and is reported as an
                // unknown error.
                f.dialogs.MsgBox(what + kCrLf + kProbeerLater, Buttons::OK, "");
            }
}
// clang-format on

}  // namespace korvex
