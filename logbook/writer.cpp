/*
 * Turns header fields and records into ADI text or ADX behind one interface, with the form picked
 * once by WriterFor. The ADI side puts its text into the stream's buffer itself, while the ADX
 * side passes everything on to an adx::Writer. Both keep a reference to the caller's stream, which
 * must outlive them. OurHeaderFields and HeaderFields prepare the list that header takes; it holds
 * pointers, so both field vectors must stay alive and unchanged until header has returned.
 */
#include "logbook/writer.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "engine/version.hpp"
#include "logbook/adx.hpp"

namespace korvex::logbook {

namespace {

class AdiWriter : public LogbookWriter {
public:
    explicit AdiWriter(std::ostream& out) : out_(out) {}
    void header(const std::string& freeText, const std::vector<const adif::Field*>& fields) override {
        std::streambuf& to = *out_.rdbuf();
        const auto put = [&to](std::string_view text) {
            to.sputn(text.data(), static_cast<std::streamsize>(text.size()));
        };
        put(freeText);
        put("\n");
        for (const adif::Field* field : fields) {
            // Nothing is put between tag and value, so the tag must already be complete, with its
            // brackets and length.
            put(field->tag);
            put(field->value);
            put("\n");
        }
        put("<EOH>\n");
    }
    void record(const adif::Record& record, const std::vector<const adif::Field*>& added) override {
        // Straight to the stream's buffer, a record of the usual size in
        // one piece (a long one is not held twice): what it throws comes
        // through.
        constexpr std::size_t kInOnePiece = 1 << 16;
        // A size of exactly 65536 still goes in one piece; from 65537 on, WriteRecord writes to
        // the stream and text_ does not grow.
        if (adif::RecordSize(record, added) > kInOnePiece) {
            adif::WriteRecord(out_, record, added);
            return;
        }
        adif::SetRecordText(text_, record, added);
        out_.rdbuf()->sputn(text_.data(), static_cast<std::streamsize>(text_.size()));
    }
    void flush() override { out_.flush(); }

private:
    std::ostream& out_;
    std::string text_;  // a record's, in the storage of the one before
};

class AdxWriter : public LogbookWriter {
public:
    explicit AdxWriter(std::ostream& out) : out_(out), writer_(out) {}
    void header(const std::string& freeText, const std::vector<const adif::Field*>& fields) override {
        writer_.header(freeText, fields);
    }
    void record(const adif::Record& record, const std::vector<const adif::Field*>& added) override {
        writer_.record(record, added);
    }
    void flush() override {
        // The writer goes first, so that whatever it passes to out_ here is covered by the
        // stream's own flush.
        writer_.flush();
        out_.flush();
    }
    // XML has elements to close at the end, so the inherited finish, a mere flush, would not do
    // here; AdiWriter keeps it.
    void finish() override {
        writer_.finish();
        out_.flush();
    }

private:
    std::ostream& out_;
    adx::Writer writer_;
};

}  // namespace

std::unique_ptr<LogbookWriter> WriterFor(FileFormat format, std::ostream& out) {
    if (format == FileFormat::Adx) return std::make_unique<AdxWriter>(out);
    return std::make_unique<AdiWriter>(out);
}

std::vector<adif::Field> OurHeaderFields(const std::string& createdTimestamp) {
    return {
        adif::MakeField("ADIF_VER", "3.1.4"),
        adif::MakeField("CREATED_TIMESTAMP", createdTimestamp),
        adif::MakeField("PROGRAMID", "Korvex"),
        adif::MakeField("PROGRAMVERSION", version::kText),
    };
}

std::vector<const adif::Field*> HeaderFields(const std::vector<adif::Field>& ours,
                                             const std::vector<adif::Field>& input) {
    std::vector<const adif::Field*> fields;
    fields.reserve(ours.size() + input.size());
    for (const auto& field : ours) fields.push_back(&field);
    for (const auto& field : input) {
        // Only names in ours push a field out: with ADIF_VER in both, the input's is dropped and
        // its USERDEF1 kept. Names repeated within input all stay, in their order.
        const bool replaced = std::any_of(ours.begin(), ours.end(),
                                          [&](const adif::Field& f) { return adif::SameName(f.name, field.name); });
        if (!replaced) fields.push_back(&field);
    }
    return fields;
}

}  // namespace korvex::logbook
