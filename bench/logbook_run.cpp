// korvex-logbook-run: the logbook run of korvex-lookup on a made-up log,
// with the searches answered from a table (no sources asked), and its
// baseline, a plain copy:
//
//   korvex-logbook-run make CONTACTS STATIONS FILE   writes an .adi log
//   korvex-logbook-run fill adif|adx IN OUT          reads, fills, writes
//   korvex-logbook-run convert IN OUT                writes IN as ADX, nothing found
//   korvex-logbook-run copy IN OUT                   copies IN to OUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "apps/korvex-lookup/logbook_run.hpp"
#include "apps/korvex-lookup/output.hpp"
#include "apps/korvex-lookup/report.hpp"

namespace {

using namespace korvex;
using namespace korvex::lookup;

// Station i: two of three Dutch, the others foreign.
std::string Station(long i) {
    char call[16];
    const char* prefixes[] = {"PA", "PD", "PE", "DL", "ON", "G"};
    // 7919 shares no factor with 26³ = 17576, so the letters repeat only after 17576 stations.
    // Station 1 has letters 7919, which split into 11, 18 and 15: PD1LSP.
    const long letters = i * 7919 % (26 * 26 * 26);
    std::snprintf(call, sizeof call, "%s%ld%c%c%c", prefixes[i % 6], i % 10, static_cast<char>('A' + letters / 676),
                  static_cast<char>('A' + letters / 26 % 26), static_cast<char>('A' + letters % 26));
    return call;
}

// The length is counted in bytes, as in <BAND:3>20m, so a value may itself hold < and >, as the
// COMMENT of each contact does.
std::string Field(const char* name, const std::string& value) {
    return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + value + " ";
}

int Make(long contacts, long stations, const char* file) {
    std::FILE* out = std::fopen(file, "wb");
    if (out == nullptr) return 1;
    // The lengths in this header are written by hand: 3.1.4 and bench are both 5 bytes.
    std::fputs("Logboek voor de benchmark\n<ADIF_VER:5>3.1.4 <PROGRAMID:5>bench <EOH>\n", out);
    for (long i = 0; i < contacts; ++i) {
        char date[16], time[16], freq[16];
        // Days stay within 1 to 28, so the date exists in each month. Contact 30 gets month 30 /
        // 28 + 1 = 2 and day 3: 20240203.
        std::snprintf(date, sizeof date, "2024%02ld%02ld", i / 28 % 12 + 1, i % 28 + 1);
        std::snprintf(time, sizeof time, "%02ld%02ld%02ld", i % 24, i * 7 % 60, i * 13 % 60);
        std::snprintf(freq, sizeof freq, "14.%06ld", 70000 + i % 9000);
        // stations must be above 0 because of the remainder. With 3000 stations the factor 104729
        // visits them all before one returns, in scattered order: contact 1 is with station 2729.
        std::string record = Field("CALL", Station(i * 104729 % stations)) + Field("QSO_DATE", date) +
                             Field("TIME_ON", time) + Field("BAND", "20m") + Field("FREQ", freq) +
                             Field("MODE", i % 3 ? "FT8" : "SSB") + Field("RST_SENT", "-10") +
                             Field("RST_RCVD", "-12") + Field("STATION_CALLSIGN", "PA3ABC") +
                             Field("MY_GRIDSQUARE", "JO22AB") +
                             Field("COMMENT", "QSO " + std::to_string(i) + " <73> tnx fer the contact") + "<EOR>\n";
        std::fputs(record.c_str(), out);
    }
    // fclose still has buffered records to write, so its result decides the exit code too.
    return std::fclose(out) == 0 ? 0 : 1;
}

LookupResult NothingFound(const std::string& callSign) {
    LookupResult r;
    r.input = callSign;
    return r;
}

// Only the name and the homepage vary with the call sign. The accented letters are single
// Windows-1252 bytes, not UTF-8.
LookupResult FromTable(const std::string& callSign) {
    LookupResult r = NothingFound(callSign);
    r.lblNaam2 = "Jos\xE9 M\xFCller " + callSign;
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the f
    // of fje would become part of \xF6.
    r.lblAdres2 =
        "'t H\xF6"
        "fje 12";
    r.lblWoonplaats2 = "2500AB 'S-GRAVENHAGE";
    r.lblLand2 = "Netherlands";
    r.lblEmail2 = "op@example.nl";
    r.lblHomepage2 = "www.example.nl/" + callSign;
    r.lblMachtiging2 = "F";
    r.lblVoornaam2 = "Jos\xE9";
    return r;
}

int Fill(Format format, bool found, const char* in, const char* out) {
    const int input = open(in, O_RDONLY);
    // O_TRUNC empties OUT before anything is read, so IN and OUT must be different files.
    const int output = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) return 1;
    OutputBuffer written(output, out);
    std::ostream stream(&written);
    // A failed write that sets badbit now throws instead of passing unnoticed.
    stream.exceptions(std::ios::badbit);
    InputFile read(input, "logboek niet te lezen", [&stream] { stream.flush(); });
    std::istream logbook(&read);
    Progress quiet(0, std::cerr, false);
    const LogbookRun run{format, false, false, in, "20240101 000000"};
    // The lambda answers each search at once, from the table for fill and with only the call sign
    // for convert.
    const int status = ProcessLogbook(
        logbook, run, [&](const std::string& c) { return found ? FromTable(c) : NothingFound(c); }, quiet, stream,
        std::cerr);
    // Buffered output still needs the descriptor, so the flush comes before the close.
    stream.flush();
    return close(output) == 0 ? status : 1;
}

int Copy(const char* in, const char* out) {
    const int input = open(in, O_RDONLY);
    const int output = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) return 1;
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(input, buffer, sizeof buffer)) > 0) {
        // A short write is not continued but counts as a failure.
        if (write(output, buffer, static_cast<std::size_t>(got)) != got) return 1;
    }
    // After the loop got is 0 at the end of the file and -1 on a read error, so only a complete
    // copy returns 0.
    return close(output) == 0 && got == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "make" && argc == 5) return Make(std::stol(argv[2]), std::stol(argv[3]), argv[4]);
    if (what == "fill" && argc == 5) {
        // Any form other than adx is taken as ADIF.
        return Fill(std::strcmp(argv[2], "adx") == 0 ? Format::Adx : Format::Adif, true, argv[3], argv[4]);
    }
    if (what == "convert" && argc == 4) return Fill(Format::Adx, false, argv[2], argv[3]);
    if (what == "copy" && argc == 4) return Copy(argv[2], argv[3]);
    std::cerr << "Gebruik: korvex-logbook-run make|fill|convert|copy ...\n";
    return 2;
}
