// A logbook written back in either of ADIF's forms: our header, then each
// record as it comes.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "logbook/adif.hpp"
#include "logbook/style.hpp"

namespace korvex::logbook {

// What a logbook is written back as. What out throws when it cannot write
// comes through.
class LogbookWriter {
public:
    virtual ~LogbookWriter() = default;
    // A line of free text (a comment in ADX), then the header's fields,
    // written as they come (a long header is not held twice).
    virtual void header(const std::string& freeText, const std::vector<const adif::Field*>& fields) = 0;
    // The record's fields, then those added.
    virtual void record(const adif::Record& record, const std::vector<const adif::Field*>& added) = 0;
    // What is written so far, on to out and flushed.
    virtual void flush() = 0;
    // The end of the logbook, flushed.
    virtual void finish() { flush(); }
};

std::unique_ptr<LogbookWriter> WriterFor(FileFormat format, std::ostream& out);

// The fields that say what wrote the file: ADIF_VER, CREATED_TIMESTAMP,
// PROGRAMID Korvex and PROGRAMVERSION. createdTimestamp: "YYYYMMDD
// HHMMSS", UTC.
std::vector<adif::Field> OurHeaderFields(const std::string& createdTimestamp);

// Our header: our fields, then the input header's fields other than those,
// unchanged (they may define user fields that its contacts use); pointing
// into both.
std::vector<const adif::Field*> HeaderFields(const std::vector<adif::Field>& ours,
                                             const std::vector<adif::Field>& input);

}  // namespace korvex::logbook
