#include "apps/korvex-lookup/adx.hpp"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "codec/windows1252.hpp"

namespace korvex::lookup::adx {

namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    return upper;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && adif::SameName(text.substr(0, start.size()), start);
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names written as elements: ASCII XML names.
bool IsXmlName(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// An application-defined field's name, APP_PROGRAMID_FIELDNAME, split at
// the first underscore behind the program's id; false for another name.
bool SplitApp(std::string_view name, std::string_view& programId, std::string_view& fieldName) {
    if (!StartsWithNoCase(name, "APP_")) return false;
    const auto underscore = name.find('_', 4);
    if (underscore == std::string_view::npos || underscore == 4 || underscore + 1 == name.size()) return false;
    programId = name.substr(4, underscore - 4);
    fieldName = name.substr(underscore + 1);
    return true;
}

// A value as XML can carry it: UTF-8 (a value that is not UTF-8 is taken
// for Windows-1252, as older logbook programs wrote it), the characters that
// XML 1.0 does not allow (control characters other than tab, line feed and
// carriage return; U+FFFE, U+FFFF) as "?".
std::string XmlText(const std::string& value) {
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c <= '~'; })) return value;
    std::string text = IsUtf8(value) ? value : Windows1252ToUtf8(value);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') text[i] = '?';
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = Utf8SequenceAt(text, i, cp);
        if (cp == 0xFFFE || cp == 0xFFFF) text.replace(i, length, "?");
        i += cp == 0xFFFE || cp == 0xFFFF ? 1 : length;
    }
    return text;
}

}  // namespace

bool LooksLikeXml(std::string_view start) {
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    const auto begin = start.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return false;
    start.remove_prefix(begin);
    if (start.substr(0, 5) == "<?xml" || start.substr(0, 4) == "<!--" || StartsWithNoCase(start, "<!DOCTYPE")) {
        return true;
    }
    return StartsWithNoCase(start, "<ADX") && start.size() > 4 && std::strchr(" \t\r\n/>", start[4]) != nullptr;
}

// ---------------------------------------------------------------------------
// Reading.

struct Reader::Parse {
    Parse(std::streambuf& in, Reader& reader) : in(in), reader(reader) {}
    ~Parse() {
        if (ctxt != nullptr) xmlFreeParserCtxt(ctxt);
    }

    std::streambuf& in;
    Reader& reader;
    xmlParserCtxtPtr ctxt = nullptr;
    std::deque<adif::Record> ready;  // records read, not yet handed over
    bool ended = false;
    std::string failure;  // why reading stops: a fatal error of the parser, or ours

    // Where the parser is.
    int depth = 0;            // of the element open now; 1 for the root
    int skipBelow = 0;        // while > 0: inside an element whose content is ignored
    bool inHeader = false;    // inside HEADER
    bool inRecord = false;    // inside a RECORD
    bool inField = false;     // inside a field element of either
    adif::Record record;      // the record being read
    bool keeping = true;      // its fields are kept
    adif::Field field;        // the field being read
    std::string fieldError;   // why it is not one
    std::string rangeOrEnum;  // a USERDEF definition's ENUM or RANGE
    std::size_t next = 1;     // the number of the next record

    void Fail(const std::string& why) {
        if (failure.empty()) failure = why;
        xmlStopParser(ctxt);
    }

    void NoteRecord(const std::string& error) {
        if (record.error.empty()) record.error = error;
    }

    void NoteHeader(const std::string& error) {
        if (reader.headerError_.empty()) reader.headerError_ = error;
    }

    void Note(const std::string& error) { inHeader ? NoteHeader(error) : NoteRecord(error); }

    // From here on the fields of the record (or the header) are not kept.
    void Drop(const std::string& why) {
        if (inHeader) {
            NoteHeader(why + "; velden van de kop weggelaten");
        } else {
            std::vector<adif::Field>().swap(record.fields);
            NoteRecord(why);
        }
        keeping = false;
    }

    void StartElement(std::string_view name, int attributeCount, const xmlChar** attributes) {
        ++depth;
        if (skipBelow > 0) return;
        if (depth == 1) {
            if (name != "ADX") Fail("geen ADX: het hoofdelement is <" + std::string(name) + ">");
            return;
        }
        if (depth == 2) {
            inHeader = name == "HEADER";
            keeping = true;
            if (!inHeader && name != "RECORDS") skipBelow = depth;  // not ADIF's
            return;
        }
        if (depth == 3 && !inHeader) {
            if (name != "RECORD") {
                skipBelow = depth;
                return;
            }
            inRecord = true;
            keeping = true;
            record.number = next;
            record.fields.clear();
            record.error.clear();
            return;
        }
        if (inField) {
            Note("<" + std::string(name) + "> binnen veld " + field.name);
            skipBelow = depth;
            return;
        }
        StartField(name, attributeCount, attributes);
    }

    // A field element: its name and type from the element and its
    // attributes, as ADI names it.
    void StartField(std::string_view name, int attributeCount, const xmlChar** attributes) {
        inField = true;
        field = adif::Field{};
        fieldError.clear();
        rangeOrEnum.clear();
        std::string programId, fieldName, fieldId, type;
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** a = attributes + 5 * i;  // local name, prefix, URI, value, end
            const std::string_view attribute = C(a[0]);
            const std::string value(C(a[3]), static_cast<std::size_t>(a[4] - a[3]));
            if (attribute == "PROGRAMID") programId = value;
            if (attribute == "FIELDNAME") fieldName = value;
            if (attribute == "FIELDID") fieldId = value;
            if (attribute == "TYPE") type = value;
            if (attribute == "ENUM" || attribute == "RANGE") rangeOrEnum = value;
        }
        if (name == "APP") {
            field.name = "APP_" + programId + "_" + fieldName;
            field.type = type;
            if (programId.empty() || fieldName.empty()) fieldError = "APP zonder PROGRAMID of FIELDNAME";
        } else if (name == "USERDEF" && inHeader) {
            field.name = "USERDEF" + fieldId;
            field.type = type;
            if (!IsDigits(fieldId)) fieldError = "USERDEF zonder FIELDID";
        } else if (name == "USERDEF") {
            field.name = fieldName;
            if (fieldName.empty()) fieldError = "USERDEF zonder FIELDNAME";
        } else {
            field.name = std::string(name);
        }
        if (fieldError.empty() && !adif::IsFieldName(field.name)) {
            fieldError = "\"" + adif::Printable(field.name) + "\" is geen veldnaam";
        }
        if (fieldError.empty() && field.type.find_first_of(":<>") != std::string::npos) {
            fieldError = "\"" + adif::Printable(field.type) + "\" is geen type";
        }
    }

    void EndElement() {
        const int closing = depth--;
        if (skipBelow > 0) {
            if (closing == skipBelow) skipBelow = 0;
            return;
        }
        if (inField) {
            inField = false;
            EndField();
        } else if (inRecord && closing == 3) {
            inRecord = false;
            if (record.fields.empty() && record.error.empty()) return;  // no record at all
            ready.push_back(std::move(record));
            ++next;
        } else if (closing == 2) {
            inHeader = false;
        }
    }

    void EndField() {
        if (!fieldError.empty()) {
            Note(fieldError);
            return;
        }
        if (!keeping) return;
        std::vector<adif::Field>& fields = inHeader ? reader.header_ : record.fields;
        if (fields.size() == adif::kMostFields) {
            Drop("meer dan " + std::to_string(adif::kMostFields) + " velden");
            return;
        }
        if (!rangeOrEnum.empty()) field.value += "," + rangeOrEnum;
        field.tag = adif::Specifier(field.name, field.value.size(), field.type);
        fields.push_back(std::move(field));
    }

    void Text(const char* text, int length) {
        if (!inField || skipBelow > 0 || !keeping || !fieldError.empty()) return;
        field.value.append(text, static_cast<std::size_t>(length));
    }

    // Runs a callback's work; memory that runs out ends only the record.
    template <typename Work>
    static void Guarded(void* context, Work work) {
        auto* parse = static_cast<Parse*>(context);
        try {
            work(*parse);
        } catch (const std::bad_alloc&) {
            parse->field.value = std::string();
            parse->Drop("onvoldoende geheugen om het record te lezen");
        }
    }

    static void OnStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                        int attributeCount, int, const xmlChar** attributes) {
        Guarded(context, [&](Parse& p) { p.StartElement(C(localName), attributeCount, attributes); });
    }
    static void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        Guarded(context, [](Parse& p) { p.EndElement(); });
    }
    static void OnText(void* context, const xmlChar* text, int length) {
        Guarded(context, [&](Parse& p) { p.Text(C(text), length); });
    }
    // A document type may declare entities; none are read.
    static void OnDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<Parse*>(context)->Fail("ADX met een documenttype (<!DOCTYPE>) wordt niet gelezen");
    }
    static void OnError(void* context, xmlErrorPtr error) {
        if (error == nullptr || error->level < XML_ERR_ERROR) return;
        auto* parse = static_cast<Parse*>(context);
        std::string message = error->message == nullptr ? "" : error->message;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        if (parse->failure.empty()) {
            parse->failure =
                "geen geldige XML (regel " + std::to_string(error->line) + "): " + adif::Printable(message);
        }
    }

    void Start() {
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = OnStart;
        sax.endElementNs = OnEnd;
        sax.characters = OnText;
        sax.cdataBlock = OnText;
        sax.ignorableWhitespace = OnText;
        sax.internalSubset = OnDocumentType;
        sax.serror = OnError;
        ctxt = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
        if (ctxt == nullptr) throw std::bad_alloc();
        // Nothing from the network; names kept to a megabyte in all.
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
        xmlDictSetLimit(ctxt->dict, 1 << 20);
    }

    // Feeds the parser the next piece of the input, or tells it the input
    // has ended. A failure ends reading: the record being read gets it, or a
    // record of its own does.
    void Feed() {
        char piece[1 << 14];
        const std::streamsize got = in.sgetn(piece, sizeof piece);
        if (got > 0) {
            xmlParseChunk(ctxt, piece, static_cast<int>(got), 0);
        } else {
            xmlParseChunk(ctxt, nullptr, 0, 1);
            ended = true;
        }
        if (failure.empty() && ctxt->wellFormed == 0) failure = "geen geldige XML";
        if (failure.empty()) return;
        ended = true;
        if (!inRecord) {
            record.number = next;
            record.fields.clear();
            record.error.clear();
        }
        NoteRecord(failure);
        ready.push_back(std::move(record));
    }
};

Reader::Reader(std::streambuf& in) : parse_(std::make_unique<Parse>(in, *this)) { parse_->Start(); }

Reader::~Reader() = default;

bool Reader::Next(adif::Record& record) {
    while (parse_->ready.empty() && !parse_->ended) parse_->Feed();
    if (parse_->ready.empty()) return false;
    record = std::move(parse_->ready.front());
    parse_->ready.pop_front();
    return true;
}

// ---------------------------------------------------------------------------
// Writing.

struct Writer::Output {
    explicit Output(std::ostream& out) : out(out) {}

    std::ostream& out;
    std::exception_ptr failure;  // what out threw
    xmlTextWriterPtr writer = nullptr;

    static int Write(void* context, const char* buffer, int length) {
        auto* output = static_cast<Output*>(context);
        if (output->failure) return -1;
        try {
            output->out.write(buffer, length);
            if (!output->out) throw std::runtime_error("ADX niet geschreven");
            return length;
        } catch (...) {
            output->failure = std::current_exception();
            return -1;
        }
    }
    static int Close(void*) { return 0; }
};

Writer::Writer(std::ostream& out) : output_(std::make_unique<Output>(out)) {
    // A failed write is told by what out throws; libxml2 says nothing of
    // its own on standard error.
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(Output::Write, Output::Close, output_.get(), nullptr);
    if (buffer == nullptr) throw std::bad_alloc();
    output_->writer = xmlNewTextWriter(buffer);
    if (output_->writer == nullptr) throw std::bad_alloc();
    xmlTextWriterSetIndent(output_->writer, 1);
    xmlTextWriterSetIndentString(output_->writer, X("  "));
}

Writer::~Writer() {
    if (output_->writer != nullptr) xmlFreeTextWriter(output_->writer);
}

void Writer::Check(int result) {
    if (output_->failure) std::rethrow_exception(output_->failure);
    if (result < 0) throw std::bad_alloc();  // libxml2 fails only for want of memory here
}

void Writer::Header(std::string_view comment, const std::vector<adif::Field>& fields) {
    xmlTextWriterPtr w = output_->writer;
    Check(xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr));
    Check(xmlTextWriterWriteComment(w, X((" " + XmlText(std::string(comment)) + " ").c_str())));
    Check(xmlTextWriterStartElement(w, X("ADX")));
    Check(xmlTextWriterStartElement(w, X("HEADER")));
    for (const auto& field : fields) {
        if (StartsWithNoCase(field.name, "USERDEF") && IsDigits(std::string_view(field.name).substr(7))) {
            userFields_.insert(Upper(field.value.substr(0, field.value.find(','))));
        }
        Element(field, true);
    }
    Check(xmlTextWriterEndElement(w));
    Check(xmlTextWriterStartElement(w, X("RECORDS")));
}

void Writer::Record(const adif::Record& record) {
    Check(xmlTextWriterStartElement(output_->writer, X("RECORD")));
    for (const auto& field : record.fields) Element(field, false);
    Check(xmlTextWriterEndElement(output_->writer));
}

// One field as its element: APP_ fields as APP, the header's USERDEFn as a
// definition, user-defined fields (and names that cannot be an element's)
// as USERDEF, every other one by its name in upper case.
void Writer::Element(const adif::Field& field, bool inHeader) {
    xmlTextWriterPtr w = output_->writer;
    std::string text = XmlText(field.value);
    std::string_view programId, fieldName;
    const auto attribute = [&](const char* name, const std::string& value) {
        Check(xmlTextWriterWriteAttribute(w, X(name), X(XmlText(value).c_str())));
    };
    if (SplitApp(field.name, programId, fieldName)) {
        Check(xmlTextWriterStartElement(w, X("APP")));
        attribute("PROGRAMID", std::string(programId));
        attribute("FIELDNAME", std::string(fieldName));
        if (!field.type.empty()) attribute("TYPE", field.type);
    } else if (inHeader && StartsWithNoCase(field.name, "USERDEF") &&
               IsDigits(std::string_view(field.name).substr(7))) {
        Check(xmlTextWriterStartElement(w, X("USERDEF")));
        attribute("FIELDID", field.name.substr(7));
        if (!field.type.empty()) attribute("TYPE", field.type);
        const auto comma = text.find(',');
        if (comma != std::string::npos) {
            const std::string values = text.substr(comma + 1);
            attribute(values.find(':') != std::string::npos ? "RANGE" : "ENUM", values);
            text.erase(comma);
        }
    } else if ((!inHeader && userFields_.count(Upper(field.name)) > 0) || !IsXmlName(field.name) ||
               adif::SameName(field.name, "APP") || adif::SameName(field.name, "USERDEF")) {
        Check(xmlTextWriterStartElement(w, X("USERDEF")));
        attribute("FIELDNAME", field.name);
    } else {
        Check(xmlTextWriterStartElement(w, X(Upper(field.name).c_str())));
    }
    Check(xmlTextWriterWriteString(w, X(text.c_str())));
    Check(xmlTextWriterEndElement(w));
}

void Writer::Flush() { Check(xmlTextWriterFlush(output_->writer)); }

void Writer::Finish() {
    Check(xmlTextWriterEndDocument(output_->writer));  // closes RECORDS and ADX
    Flush();
}

}  // namespace korvex::lookup::adx
