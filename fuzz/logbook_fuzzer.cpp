// The logbook readers (ADI, and ADX when the input begins as XML does) and
// the run over a logbook, written back in each form, on any bytes: reading
// ends, each record is readable or says why, no record holds more fields
// than the bound, and what is written is read back whole by the same
// readers, with every record in it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "apps/korvex-lookup/logbook_run.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "fuzz/fuzz_support.hpp"
#include "logbook/adif.hpp"
#include "logbook/records.hpp"

namespace {

using namespace korvex;
using namespace korvex::lookup;
namespace adif = korvex::logbook::adif;
using korvex::fuzz::Require;

// The records of a text: how many there are, and how many are readable.
struct Count {
    std::size_t records = 0, readable = 0;
};

Count Read(const std::string& text) {
    std::istringstream in(text);
    const auto reader = logbook::OpenRecords(*in.rdbuf());
    Count count;
    adif::Record record;
    while (reader->next(record)) {
        ++count.records;
        Require(record.fields.size() <= adif::kMostFields, "no record holds more fields than the bound");
        if (record.error.empty()) ++count.readable;
    }
    Require(reader->header().size() <= adif::kMostFields, "no header holds more fields than the bound");
    return count;
}

LookupResult Found(const std::string& callSign) {
    LookupResult r;
    r.input = callSign;
    r.lblNaam2 =
        "Jos\xE9 M\xFC"
        "ller <&>";
    r.lblWoonplaats2 = "2500AB 'S-GRAVENHAGE";
    r.lblMachtiging2 = "F";
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Count input = Read(text);
    for (const Format format : {Format::Adif, Format::Adx}) {
        std::istringstream in(text);
        std::ostringstream out, err;
        Progress quiet(0, err, false);
        const LogbookRun run{format, false, false, "fuzz", "20240101 000000", Charset::Ascii, AddressLines::One};
        ProcessLogbook(in, run, Found, quiet, out, err);
        const Count written = Read(out.str());
        Require(written.records == written.readable, "what is written is read back whole", out.str());
        Require(written.records == input.readable, "every readable contact is written", out.str());
    }
    return 0;
}
