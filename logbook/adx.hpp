// ADIF 3 in its XML form (.adx files): an ADX element with a HEADER of
// fields and RECORDS of RECORD elements, one element per field, named as
// the field (upper case); application-defined fields as APP elements
// (PROGRAMID, FIELDNAME, TYPE), user-defined ones as USERDEF elements
// (defined in the header by FIELDID and TYPE, with ENUM or RANGE; used in a
// record by FIELDNAME). Read with libxml2's SAX parser, fed a piece at a
// time; written as libxml2's text writer writes them, by a small escaping
// writer of our own (Writer), which writes a record in a tenth of the time.
//
// Fields are handed over as the ADI reader hands them: the name as ADI
// writes it (APP_PROGRAMID_FIELDNAME, USERDEFn, the user-defined name),
// the type, the value in UTF-8 and a data specifier made for them, so that
// either reader's records can be written in either form.
#pragma once

#include <memory>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/adif.hpp"

namespace korvex::logbook::adx {

// Whether a logbook that begins with these bytes is XML (a declaration, a
// comment, a document type or an ADX element, after a byte order mark and
// blanks) rather than ADI.
bool LooksLikeXml(std::string_view start);

// Reads an .adx stream record by record. A document that is not well-formed
// XML ends where the parser finds that out: the record being read then (or
// a record of its own) is returned with libxml2's words and the line, and
// nothing after it is read. A document type declaration is not read at all
// (no entities of its own are expanded). A record of more than
// adif::kMostFields fields, or one that holds elements inside a field, is
// returned with an error; reading goes on behind it.
class Reader : public adif::RecordReader {
public:
    // head: what was taken from the stream before, read first.
    explicit Reader(std::streambuf& in, std::string_view head = {});
    ~Reader() override;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool next(adif::Record& record) override;

    struct Parse;

private:
    std::unique_ptr<Parse> parse_;
};

// Writes an .adx document to out: the header, then each record as it comes,
// then the end. What out throws when it cannot write (its exceptions set) is
// thrown from here; a write that fails without a throw throws
// std::runtime_error.
class Writer {
public:
    explicit Writer(std::ostream& out);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The XML declaration, a comment, the ADX element and the header with
    // these fields (USERDEFn fields as USERDEF definitions).
    void header(std::string_view comment, const std::vector<const adif::Field*>& fields);
    // The record's fields, then those added.
    void record(const adif::Record& record, const std::vector<const adif::Field*>& added = {});
    // Each call writes all it has on to out, a long record or header in
    // pieces as it goes: nothing is left to flush.
    void flush();
    // The end of the document.
    void finish();

private:
    void element(const adif::Field& field, bool inHeader);
    void escaped(std::string_view value, bool attribute);
    void put();

    std::ostream& out_;
    std::string text_;                  // written, not yet on out
    bool recordWritten_ = false;        // RECORDS holds a record
    std::set<std::string> userFields_;  // the user-defined names, upper case
};

}  // namespace korvex::logbook::adx
