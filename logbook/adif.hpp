// ADIF 3 in its tagged-text form (.adi files), as logbook programs write it:
// an optional header ended by <EOH>, then records of fields ended by <EOR>.
// A field is a data specifier <NAME:LENGTH> or <NAME:LENGTH:TYPE> followed by
// exactly LENGTH bytes of value. Names are compared without regard to case;
// text between fields is ignored. Values are kept as the bytes they are:
// nothing is converted on reading, and a field read is written back byte
// for byte.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ascii.hpp"

namespace korvex::logbook::adif {

struct Field {
    std::string tag;    // the data specifier as it stood, e.g. "<call:6:S>"
    std::string name;   // as written
    std::string type;   // the type indicator, "" when there is none
    std::string value;  // the LENGTH bytes behind the data specifier
};

// Whether a text can be a field's name: anything but a comma, a colon,
// angle brackets, curly brackets and control characters, and neither
// beginning nor ending with a blank.
bool IsFieldName(std::string_view name);

// Whether two field names are the same name: ASCII letters compared without
// regard to case.
inline bool SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

struct Record {
    std::size_t number = 0;  // 1 for the first record of the file
    std::vector<Field> fields;
    // Why the record cannot be taken as it stands (a data specifier that is
    // not one, a value that runs past the end of the input, no <EOR>), in
    // Dutch; "" for a readable record.
    std::string error;

    // The first field of that name, or nullptr.
    const Field* find(std::string_view name) const;
};

// The most fields a record (or the header) is read with: a logbook program
// writes a few dozen. The fields of a record beyond it are read past, not
// kept. Besides them a record keeps one field of each name that a filled
// logbook is written with (kWrittenNames), so that a record of kMostFields
// fields, filled, is read back whole.
constexpr std::size_t kMostFields = 10000;

// The names of the fields that a filled logbook is written with: those of
// our header (HeaderFields), then the found values of its contacts in the
// order they are added (FoundFields).
extern const std::string_view kWrittenNames[19];

// Whether a record (or a header) that holds these fields can keep one more
// of this name: while it holds fewer than kMostFields, not counting the
// first field of each name of kWrittenNames, or when the name is one of
// those that it does not hold yet.
bool RoomFor(std::span<const Field> fields, std::string_view name);

// The records of a logbook, read one at a time, so that a long logbook is
// never held whole: an .adi file (Reader) or an .adx file (adx::Reader).
class RecordReader {
public:
    virtual ~RecordReader() = default;

    // The next record, readable or not; false at the end of the input.
    virtual bool next(Record& record) = 0;

    // The header's fields, in order; complete once Next has been called.
    const std::vector<Field>& header() const { return header_; }
    // Lets the header's fields go, once they are written.
    void forgetHeader() { std::vector<Field>().swap(header_); }
    // Why fields of the header were left out, in Dutch; "" when none were.
    const std::string& headerError() const { return headerError_; }
    // Whether a value read so far had its length counted in characters
    // (UTF-8) rather than bytes, as some programs write ADI.
    bool charactersCounted() const { return charactersCounted_; }

protected:
    std::vector<Field> header_;
    std::string headerError_;
    bool charactersCounted_ = false;
};

// Reads an .adi stream record by record.
//
// The fields before the first <EOH> form the header, unless an <EOR> comes
// first: then they are the first record, and the text before them was just
// text between fields. An <EOR> with no field before it ends no record and
// is not counted. A record with an error is still returned, with the
// fields read and the first error; reading goes on with the next record.
// Input with text but no <EOH> and no <EOR> at all is not ADIF: it is
// returned as record 1 with an error. A tag without a length between two
// records (a confirmation service ends its downloads with <APP_LoTW_EOF>)
// ends the input when no field follows it; before a field it is an error
// of that field's record. A record of more than kMostFields fields, or one
// for which memory runs out, is read to its end and returned with an error;
// of a header that long the first kMostFields fields are kept.
//
// LENGTH counts bytes. Programs that write UTF-8 into ADI count characters
// instead (PyQSO, CQRLOG after an import in UTF-8): where a value's length
// in bytes ends inside a UTF-8 character, or leaves text other than blanks
// before the next "<", and the same length in UTF-8 characters ends it
// cleanly (at blanks and "<", or the end of the input), the value is read
// so, and charactersCounted() tells it. A value in a single-byte encoding
// (Windows-1252) is no UTF-8 and stays as its bytes.
//
// The stream is read in pieces of what it has at hand, never waiting for
// more than the next byte, into a buffer of the reader's own; head is what
// was taken from the stream before (to see what it holds), read first.
// The fields of the record given to Next are used again for the next
// one's, so that their storage is kept.
class Reader : public RecordReader {
public:
    explicit Reader(std::istream& in);
    explicit Reader(std::streambuf& in, std::string_view head = {});

    bool next(Record& record) override;

private:
    enum class Tag { EndOfHeader, EndOfRecord, Field, Marker, NotATag };
    bool refill();
    bool skipToTag();
    Tag readTag(Field& field, std::size_t& length);
    Field* readUsualSpecifier(Record& record, std::size_t& length);
    Tag classify(Field& field, std::string_view inside, std::size_t& length);
    std::size_t readValue(std::string* value, std::size_t length);
    void countCharacters(std::string& value, std::size_t length);
    int ahead(std::size_t i);
    bool blanksToTag(std::size_t i);
    Field& slot(Record& record);
    bool take(Record& record, Field& field, std::size_t length);
    bool endOfHeader(Record& record);
    void drop(Record& record, const std::string& why);
    bool ended(Record& record);

    static constexpr std::size_t kBuffer = 1 << 16;
    std::streambuf* in_;
    std::unique_ptr<char[]> buffer_;
    const char* next_;            // the next byte of the buffer to read
    const char* end_;             // behind the last one
    std::size_t used_ = 0;        // the fields of the record being read so far
    bool separatorSeen_ = false;  // an <EOH> or <EOR> has been read
    bool textSeen_ = false;       // text other than blanks before it
    bool ended_ = false;
    bool keeping_ = true;  // the fields of the record being read are kept
    std::string dropped_;  // why they are not
    std::string marker_;   // a tag without a length between two records
    std::size_t number_ = 1;
    Field scratch_;  // a data specifier read that may be no field
};

// Input text as a terminal may show it: printable ASCII, any other byte as
// "?".
std::string Printable(std::string_view text);

// The data specifier "<NAME:LENGTH>" or "<NAME:LENGTH:TYPE>".
std::string Specifier(std::string_view name, std::size_t length, std::string_view type);
// The same into tag, in the storage it has.
void SetSpecifier(std::string& tag, std::string_view name, std::size_t length, std::string_view type);

// A field of our own: the data specifier "<NAME:LENGTH>" (or
// "<NAME:LENGTH:TYPE>"), LENGTH the value's number of bytes.
Field MakeField(std::string_view name, std::string_view value, std::string_view type = "");

// The record's fields as they stand, in order, then those added, one blank
// between them, ended by <EOR> and a line end: written to out's buffer a
// piece at a time (what it throws comes through), or set as text, of the
// size RecordSize tells.
void WriteRecord(std::ostream& out, const Record& record, const std::vector<const Field*>& added = {});
void SetRecordText(std::string& text, const Record& record, const std::vector<const Field*>& added);
std::size_t RecordSize(const Record& record, const std::vector<const Field*>& added);
std::string RecordText(const Record& record);

}  // namespace korvex::logbook::adif
