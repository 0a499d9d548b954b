#include "logbook/adx.hpp"

#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>

#include "codec/windows1252.hpp"
#include "engine/ascii.hpp"

namespace korvex::logbook::adx {

namespace {

const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

char UpperChar(char c) { return AsciiUpper(c); }

void AppendUpper(std::string& out, std::string_view text) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return UpperChar(c) != c; })) {
        out += text;  // as a rule
        return;
    }
    for (const char c : text) out += AsciiUpper(c);
}

bool IsDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit); }

// The names written as elements: ASCII XML names.
bool IsXmlName(std::string_view name) {
    const auto letter = [](char c) { return IsLetter(c) || c == '_'; };
    if (name.empty() || !letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || IsDigit(c) || c == '-' || c == '.'; });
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
// carriage return; U+FFFE, U+FFFF) as "?". The value itself when it is that
// already, else the text made in scratch.
std::string_view XmlText(std::string_view value, std::string& scratch) {
    bool utf8 = true, allowed = true;
    for (std::size_t i = 0; i < value.size() && utf8;) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x80) {
            allowed = allowed && (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r');
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = Utf8SequenceAt(value, i, cp);
        utf8 = length > 0;
        allowed = allowed && cp != 0xFFFE && cp != 0xFFFF;
        i += length;
    }
    if (utf8 && allowed) return value;
    scratch = utf8 ? std::string(value) : Windows1252ToUtf8(std::string(value));
    std::string& text = scratch;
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

// The characters escaped in text, and those escaped in an attribute's value
// besides (its blanks, which a reader would make spaces of).
constexpr std::array<const char*, 128> kEscapes = [] {
    std::array<const char*, 128> e{};
    e['&'] = "&amp;";
    e['<'] = "&lt;";
    e['>'] = "&gt;";
    e['"'] = "&quot;";
    e['\r'] = "&#13;";
    return e;
}();
constexpr std::array<const char*, 128> kAttributeEscapes = [] {
    std::array<const char*, 128> e = kEscapes;
    e['\n'] = "&#10;";
    e['\t'] = "&#9;";
    return e;
}();

// Text written in pieces of at most this much.
constexpr std::size_t kPiece = 1 << 16;

// The bytes that a value holds as they are written: printable ASCII but
// those escaped.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = ' '; c <= '~'; ++c) plain[c] = kEscapes[c] == nullptr;
    return plain;
}();

// Whether a value is written as it is: printable ASCII, nothing to escape.
bool IsPlain(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return kPlain[static_cast<unsigned char>(c)]; });
}

// A value that is XML text as it is (XmlText would leave it as it is)
// escaped behind out, in one pass; false, and out as it was, for another.
bool EscapedAsItIs(std::string& out, std::string_view value, const std::array<const char*, 128>& escapes) {
    const std::size_t before = out.size();
    std::size_t plain = 0;  // the start of the bytes not escaped
    for (std::size_t i = 0; i < value.size();) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte >= 0x80) {
            char32_t cp = 0;
            const std::size_t length = Utf8SequenceAt(value, i, cp);
            if (length == 0 || cp == 0xFFFE || cp == 0xFFFF) {
                out.resize(before);
                return false;
            }
            i += length;
            continue;
        }
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            out.resize(before);
            return false;
        }
        if (escapes[byte] != nullptr) {
            out.append(value, plain, i - plain);
            out += escapes[byte];
            plain = i + 1;
        }
        ++i;
    }
    out.append(value, plain);
    return true;
}

// Text that is XML text already (XmlText) escaped behind out.
void AppendEscaped(std::string& out, std::string_view text, const std::array<const char*, 128>& escapes) {
    std::size_t plain = 0;  // the start of the bytes not escaped
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || escapes[byte] == nullptr) continue;
        out.append(text, plain, i - plain);
        out += escapes[byte];
        plain = i + 1;
    }
    out.append(text, plain);
}

// The start tags of a document, checked as its bytes come and before
// libxml2 sees them: libxml2 compares each attribute of an element with
// each other one, so that a tag of 200,000 attributes (1.6 MB) took it 8 s,
// and it holds a tag whole until its ">" comes. A field element carries a
// handful of attributes (APP three, USERDEF four), in a few kilobytes.
class StartTags {
public:
    static constexpr std::size_t kMostAttributes = 16;
    static constexpr std::size_t kLongest = 1 << 16;  // bytes, "<" and ">" included

    // How many bytes of the next piece may go to the parser: all of them,
    // or those before the start tag refused (which may have begun in a
    // piece before: then none), and refused() then says why.
    std::size_t passed(std::string_view piece) {
        std::size_t i = 0;
        while (i < piece.size() && refused_.empty()) {
            if (state_ == State::Text) {
                const auto* angle = static_cast<const char*>(std::memchr(piece.data() + i, '<', piece.size() - i));
                if (angle == nullptr) break;
                i = static_cast<std::size_t>(angle - piece.data()) + 1;
                countLines(piece, i - 1);
                state_ = State::Open;
                tagLine_ = line_;
                tagBegin_ = i - 1;
                continue;
            }
            take(piece[i++]);
        }
        countLines(piece, piece.size());
        countedTo_ = 0;
        if (!refused_.empty()) return tagBegin_ == kBeforeThisPiece ? 0 : tagBegin_;
        tagBegin_ = kBeforeThisPiece;  // a tag still open goes on in the next piece
        return piece.size();
    }

    const std::string& refused() const { return refused_; }

private:
    enum class State { Text, Open, Markup, Comment, CData, Declaration, Instruction, EndTag, StartTag };
    static constexpr std::size_t kBeforeThisPiece = std::size_t(-1);

    void countLines(std::string_view piece, std::size_t to) {
        if (to <= countedTo_) return;
        line_ += static_cast<std::size_t>(std::count(piece.begin() + countedTo_, piece.begin() + to, '\n'));
        countedTo_ = to;
    }

    // One byte after the "<" of a tag, in the state it leaves.
    void take(char c) {
        switch (state_) {
            case State::Open:
                markup_.clear();
                state_ = c == '!'   ? State::Markup
                         : c == '?' ? State::Instruction
                         : c == '/' ? State::EndTag
                                    : State::StartTag;
                if (state_ == State::StartTag) {
                    attributes_ = 0;
                    quote_ = 0;
                    length_ = 1;
                    name_.clear();
                    naming_ = true;
                    startTag(c);
                }
                return;
            case State::Markup:
                markup_ += c;
                if (markup_ == "--") state_ = State::Comment;
                if (markup_ == "[CDATA[") state_ = State::CData;
                if (std::string_view("--").substr(0, markup_.size()) != markup_ &&
                    std::string_view("[CDATA[").substr(0, markup_.size()) != markup_) {
                    state_ = State::Declaration;
                    quote_ = 0;
                    declaration(c);
                }
                ends_ = 0;
                return;
            case State::Comment:
                closes(c, '-');
                return;
            case State::CData:
                closes(c, ']');
                return;
            case State::Instruction:
                if (c == '>' && ends_ > 0) state_ = State::Text;
                ends_ = c == '?' ? 1 : 0;
                return;
            case State::EndTag:
                if (c == '>') state_ = State::Text;
                return;
            case State::Declaration:
                declaration(c);
                return;
            case State::StartTag:
                startTag(c);
                return;
            case State::Text:
                return;
        }
    }

    // Inside a comment or a CDATA section: ended by two of end and ">".
    void closes(char c, char end) {
        if (c == '>' && ends_ >= 2) state_ = State::Text;
        ends_ = c == end ? ends_ + 1 : 0;
    }

    void declaration(char c) {
        if (quote_ != 0) {
            if (c == quote_) quote_ = 0;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '>') {
            state_ = State::Text;
        }
    }

    void startTag(char c) {
        if (++length_ > kLongest) {
            refuse("langer dan " + std::to_string(kLongest) + " bytes");
            return;
        }
        naming_ = naming_ && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>' && c != '/';
        if (naming_ && name_.size() < 40) name_ += c;
        if (quote_ != 0) {
            if (c == quote_) quote_ = 0;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '=' && ++attributes_ > kMostAttributes) {
            refuse("met meer dan " + std::to_string(kMostAttributes) + " attributen");
        } else if (c == '>') {
            state_ = State::Text;
        }
    }

    void refuse(const std::string& why) {
        refused_ = "element <" + adif::Printable(name_) + "> " + why + " (regel " + std::to_string(tagLine_ + 1) + ")";
    }

    State state_ = State::Text;
    std::size_t line_ = 0;       // the line ends before the piece's counted bytes
    std::size_t countedTo_ = 0;  // in the piece
    std::size_t tagLine_ = 0;    // the line ends before the tag's "<"
    std::size_t tagBegin_ = kBeforeThisPiece;
    std::string markup_;  // behind "<!", until it tells what it begins
    int ends_ = 0;        // the closing characters of a comment, CDATA section or instruction seen
    char quote_ = 0;      // the quote of an attribute's value the tag is in, or 0
    std::size_t attributes_ = 0, length_ = 0;
    std::string name_;
    bool naming_ = false;
    std::string refused_;
};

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
    Parse(std::streambuf& in, std::string_view head, Reader& reader) : in(in), head(head), reader(reader) {}
    ~Parse() {
        if (ctxt != nullptr) xmlFreeParserCtxt(ctxt);
    }

    std::streambuf& in;
    std::string head;  // fed first
    Reader& reader;
    xmlParserCtxtPtr ctxt = nullptr;
    std::deque<adif::Record> ready;   // records read, not yet handed over
    std::vector<adif::Record> spare;  // records handed over and given back, to be read into again
    bool ended = false;
    std::string failure;  // why reading stops: a fatal error of the parser, or ours
    std::string said;     // what libxml2 said through its generic handler
    StartTags tags;       // of what the parser is given

    // Where the parser is.
    int depth = 0;                  // of the element open now; 1 for the root
    int skipBelow = 0;              // while > 0: inside an element whose content is ignored
    bool inHeader = false;          // inside HEADER
    bool inRecord = false;          // inside a RECORD
    bool inField = false;           // inside a field element of either
    adif::Record record;            // the record being read
    std::size_t used = 0;           // its fields so far (those behind are spare)
    bool keeping = true;            // its fields are kept
    adif::Field scratch;            // a field read that is not one of a record's
    adif::Field* field = &scratch;  // the field being read: the record's next one, or scratch
    std::string fieldError;         // why it is not one
    std::string rangeOrEnum;        // a USERDEF definition's ENUM or RANGE
    std::size_t next = 1;           // the number of the next record

    void fail(const std::string& why) {
        if (failure.empty()) failure = why;
        xmlStopParser(ctxt);
    }

    void noteRecord(const std::string& error) {
        if (record.error.empty()) record.error = error;
    }

    void noteHeader(const std::string& error) {
        if (reader.headerError_.empty()) reader.headerError_ = error;
    }

    void note(const std::string& error) { inHeader ? noteHeader(error) : noteRecord(error); }

    // From here on the fields of the record (or the header) are not kept.
    void drop(const std::string& why) {
        if (inHeader) {
            noteHeader(why + "; velden van de kop weggelaten");
        } else {
            std::vector<adif::Field>().swap(record.fields);
            used = 0;
            field = &scratch;
            noteRecord(why);
        }
        keeping = false;
    }

    void startElement(std::string_view name, int attributeCount, const xmlChar** attributes) {
        ++depth;
        if (skipBelow > 0) return;
        if (depth == 1) {
            if (name != "ADX") fail("geen ADX: het hoofdelement is <" + std::string(name) + ">");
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
            if (!spare.empty()) {
                record = std::move(spare.back());
                spare.pop_back();
            }
            record.number = next;
            record.error.clear();
            used = 0;
            return;
        }
        if (inField) {
            note("<" + std::string(name) + "> binnen veld " + field->name);
            skipBelow = depth;
            return;
        }
        startField(name, attributeCount, attributes);
    }

    // A field element: its name and type from the element and its
    // attributes, as ADI names it.
    void startField(std::string_view name, int attributeCount, const xmlChar** attributes) {
        inField = true;
        // Into the record's next field, in the storage it had; a large
        // value's storage is not kept.
        field = &scratch;
        if (inRecord && keeping) {
            if (used == record.fields.size()) record.fields.emplace_back();
            field = &record.fields[used];
            constexpr std::size_t kKept = 1 << 16;
            if (field->value.capacity() > kKept) std::string().swap(field->value);
        }
        field->value.clear();
        field->type.clear();
        fieldError.clear();
        rangeOrEnum.clear();
        if (attributeCount == 0 && name != "APP" && name != "USERDEF") {
            // As a rule a field of its own name.
            if (field->name != name) field->name.assign(name);
            if (!adif::IsFieldName(field->name))
                fieldError = "\"" + adif::Printable(field->name) + "\" is geen veldnaam";
            return;
        }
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
            field->name = "APP_" + programId + "_" + fieldName;
            field->type = type;
            if (programId.empty() || fieldName.empty()) fieldError = "APP zonder PROGRAMID of FIELDNAME";
        } else if (name == "USERDEF" && inHeader) {
            field->name = "USERDEF" + fieldId;
            field->type = type;
            if (!IsDigits(fieldId)) fieldError = "USERDEF zonder FIELDID";
        } else if (name == "USERDEF") {
            field->name = fieldName;
            if (fieldName.empty()) fieldError = "USERDEF zonder FIELDNAME";
        } else {
            field->name = std::string(name);
        }
        if (fieldError.empty() && !adif::IsFieldName(field->name)) {
            fieldError = "\"" + adif::Printable(field->name) + "\" is geen veldnaam";
        }
        if (fieldError.empty() && field->type.find_first_of(":<>") != std::string::npos) {
            fieldError = "\"" + adif::Printable(field->type) + "\" is geen type";
        }
    }

    void endElement() {
        const int closing = depth--;
        if (skipBelow > 0) {
            if (closing == skipBelow) skipBelow = 0;
            return;
        }
        if (inField) {
            inField = false;
            endField();
        } else if (inRecord && closing == 3) {
            inRecord = false;
            record.fields.resize(used);
            if (used == 0 && record.error.empty()) return;  // no record at all
            ready.push_back(std::move(record));
            ++next;
        } else if (closing == 2) {
            inHeader = false;
        }
    }

    void endField() {
        if (!fieldError.empty()) {
            note(fieldError);
            return;
        }
        if (!keeping) return;
        const std::span<const adif::Field> held =
            inHeader ? std::span<const adif::Field>(reader.header_) : std::span(record.fields.data(), used);
        if (held.size() >= adif::kMostFields && !adif::RoomFor(held, field->name)) {
            drop("meer dan " + std::to_string(adif::kMostFields) + " velden");
            return;
        }
        if (!rangeOrEnum.empty()) field->value += "," + rangeOrEnum;
        adif::SetSpecifier(field->tag, field->name, field->value.size(), field->type);
        if (inHeader) {
            reader.header_.push_back(std::move(*field));
        } else {
            ++used;
        }
    }

    void characters(const char* text, int length) {
        if (!inField || skipBelow > 0 || !keeping || !fieldError.empty()) return;
        field->value.append(text, static_cast<std::size_t>(length));
    }

    // Runs a callback's work; memory that runs out ends only the record.
    template <typename Work>
    static void guarded(void* context, Work work) {
        auto* parse = static_cast<Parse*>(context);
        try {
            work(*parse);
        } catch (const std::bad_alloc&) {
            parse->field->value = std::string();
            parse->drop("onvoldoende geheugen om het record te lezen");
        }
    }

    static void onStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                        int attributeCount, int, const xmlChar** attributes) {
        guarded(context, [&](Parse& p) { p.startElement(C(localName), attributeCount, attributes); });
    }
    static void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        guarded(context, [](Parse& p) { p.endElement(); });
    }
    static void onText(void* context, const xmlChar* text, int length) {
        guarded(context, [&](Parse& p) { p.characters(C(text), length); });
    }
    // A document type may declare entities; none are read.
    static void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<Parse*>(context)->fail("ADX met een documenttype (<!DOCTYPE>) wordt niet gelezen");
    }
    // libxml2 2.12 and later hand the error over as const; the template
    // takes the form that the handler's type asks for.
    template <typename XmlError>
    static void onError(void* context, XmlError* error) {
        if (error == nullptr || error->level < XML_ERR_ERROR) return;
        auto* parse = static_cast<Parse*>(context);
        std::string message = error->message == nullptr ? "" : error->message;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        // What is said outside the parser's context has no line.
        const std::string line = error->line > 0 ? " (regel " + std::to_string(error->line) + ")" : "";
        if (parse->failure.empty()) parse->failure = "geen geldige XML" + line + ": " + adif::Printable(message);
    }

    // What libxml2 says outside the parser's context (the conversion of an
    // encoding, its input) goes to its global handlers, which write to
    // standard error: while it parses, they tell this parse instead.
    int parseChunk(const char* bytes, std::size_t size, bool last) {
        struct OwnMessages {
            explicit OwnMessages(Parse* parse) {
                xmlSetStructuredErrorFunc(parse, &onError);
                xmlSetGenericErrorFunc(parse, &onMessage);
            }
            ~OwnMessages() {
                xmlSetStructuredErrorFunc(nullptr, nullptr);
                xmlSetGenericErrorFunc(nullptr, nullptr);
            }
            OwnMessages(const OwnMessages&) = delete;
            OwnMessages& operator=(const OwnMessages&) = delete;
        } own(this);
        return xmlParseChunk(ctxt, bytes, static_cast<int>(size), last ? 1 : 0);
    }

    // The piece up to a start tag that libxml2 is not given (StartTags):
    // reading ends there, as at a fatal error of the parser.
    int parseChecked(std::string_view piece) {
        const std::size_t passed = tags.passed(piece);
        const int refused = passed > 0 ? parseChunk(piece.data(), passed, false) : 0;
        if (!tags.refused().empty() && failure.empty()) failure = tags.refused();
        return refused;
    }

    // A message through the generic handler, in pieces as printf writes
    // them; kept to a line's length.
    static void onMessage(void* context, const char* format, ...) {
        auto* parse = static_cast<Parse*>(context);
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        if (written <= 0 || parse->said.size() > sizeof text) return;
        try {
            parse->said.append(text, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof text - 1));
        } catch (const std::bad_alloc&) {
        }
    }

    void start() {
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = onStart;
        sax.endElementNs = onEnd;
        sax.characters = onText;
        sax.cdataBlock = onText;
        sax.ignorableWhitespace = onText;
        sax.internalSubset = onDocumentType;
        sax.serror = &onError;
        ctxt = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
        if (ctxt == nullptr) throw std::bad_alloc();
        // Nothing from the network; names kept to a megabyte in all.
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
        xmlDictSetLimit(ctxt->dict, 1 << 20);
    }

    // Feeds the parser the next piece of the input, or tells it the input
    // has ended. A failure ends reading: the record being read gets it, or a
    // record of its own does.
    void feed() {
        char piece[1 << 14];
        int refused = 0;
        if (!head.empty()) {
            refused = parseChecked(head);
            std::string().swap(head);
        } else if (const std::streamsize got = in.sgetn(piece, sizeof piece); got > 0) {
            refused = parseChecked(std::string_view(piece, static_cast<std::size_t>(got)));
        } else {
            refused = parseChunk(nullptr, 0, true);
            ended = true;
        }
        if (failure.empty() && !said.empty()) {
            while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
            failure = "geen geldige XML: " + adif::Printable(said);
        }
        if (failure.empty() && (ctxt->wellFormed == 0 || refused != 0)) failure = "geen geldige XML";
        if (failure.empty()) return;
        ended = true;
        if (inHeader) {  // the header's, not a record's
            noteHeader(failure + "; niets daarna gelezen");
            return;
        }
        if (!inRecord) {
            record.number = next;
            record.error.clear();
            used = 0;
        }
        record.fields.resize(used);
        noteRecord(failure);
        ready.push_back(std::move(record));
    }
};

Reader::Reader(std::streambuf& in, std::string_view head) : parse_(std::make_unique<Parse>(in, head, *this)) {
    parse_->start();
}

Reader::~Reader() = default;

bool Reader::next(adif::Record& record) {
    while (parse_->ready.empty() && !parse_->ended) parse_->feed();
    if (parse_->ready.empty()) return false;
    // The record given is read into again.
    std::swap(record, parse_->ready.front());
    parse_->spare.push_back(std::move(parse_->ready.front()));
    parse_->ready.pop_front();
    return true;
}

// ---------------------------------------------------------------------------
// Writing.

// What libxml2's text writer writes (with indenting by two blanks) for the
// same elements, byte for byte: each element on a line of its own, indented
// by its depth, a field's text escaped as libxml2 escapes it ("&", "<",
// ">", '"' and CR as references; in attributes tab and line feed too), an
// element without content closed as "<NAME/>". Written straight to the
// stream, a record at a time.

Writer::Writer(std::ostream& out) : out_(out) {}

Writer::~Writer() = default;

// A value as XML text (or an attribute's value), escaped; a long one on to
// the stream a piece at a time, so that it is not held twice.
void Writer::escaped(std::string_view value, bool attribute) {
    const auto& escapes = attribute ? kAttributeEscapes : kEscapes;
    if (value.size() < kPiece && EscapedAsItIs(text_, value, escapes)) return;  // as a rule
    std::string scratch;
    const std::string_view text = XmlText(value, scratch);
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        AppendEscaped(text_, text.substr(at, kPiece), escapes);
        if (text_.size() >= kPiece) put();
    }
}

// The text of what was written so far on to the stream.
void Writer::put() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
    if (!out_) throw std::runtime_error("ADX niet geschreven");
}

void Writer::header(std::string_view comment, const std::vector<const adif::Field*>& fields) {
    text_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- ";
    std::string scratch;
    text_ += XmlText(comment, scratch);
    text_ += " -->\n<ADX>\n";
    text_ += fields.empty() ? "  <HEADER/>\n" : "  <HEADER>\n";
    for (const adif::Field* field : fields) {
        if (StartsWithNoCase(field->name, "USERDEF") && IsDigits(std::string_view(field->name).substr(7))) {
            userFields_.insert(AsciiUpper(field->value.substr(0, field->value.find(','))));
        }
        element(*field, true);
        if (text_.size() >= kPiece) put();
    }
    if (!fields.empty()) text_ += "  </HEADER>\n";
    text_ += "  <RECORDS";  // closed by the first record, or as an empty element
    put();
}

void Writer::record(const adif::Record& record, const std::vector<const adif::Field*>& added) {
    if (!recordWritten_) text_ += ">\n";
    recordWritten_ = true;
    if (record.fields.empty() && added.empty()) {
        text_ += "    <RECORD/>\n";
    } else {
        text_ += "    <RECORD>\n";
        // A long record goes on in pieces, so that it is not held twice.
        for (const auto& field : record.fields) {
            element(field, false);
            if (text_.size() >= kPiece) put();
        }
        for (const adif::Field* field : added) element(*field, false);
        text_ += "    </RECORD>\n";
    }
    put();
}

// One field as its element: APP_ fields as APP, the header's USERDEFn as a
// definition, user-defined fields (and names that cannot be an element's)
// as USERDEF, every other one by its name in upper case.
void Writer::element(const adif::Field& field, bool inHeader) {
    const char* const indent = inHeader ? "    <" : "      <";
    std::string_view text = field.value, programId, fieldName;
    // Only a name that begins as APP or USERDEF does can be either.
    const char first = AsciiUpper(field.name.empty() ? ' ' : field.name.front());
    const bool app = first == 'A' && SplitApp(field.name, programId, fieldName);
    const bool definition = first == 'U' && inHeader && StartsWithNoCase(field.name, "USERDEF") &&
                            IsDigits(std::string_view(field.name).substr(7));
    const bool userDefined = !app && !definition &&
                             ((!inHeader && !userFields_.empty() && userFields_.count(AsciiUpper(field.name)) > 0) ||
                              !IsXmlName(field.name) || (first == 'A' && adif::SameName(field.name, "APP")) ||
                              (first == 'U' && adif::SameName(field.name, "USERDEF")));
    if (!app && !definition && !userDefined && text.size() < kPiece && IsPlain(text)) {
        // As a rule an element of the field's name, its value as it is:
        // written in one piece.
        const std::string_view open = inHeader ? "    <" : "      <";
        const std::size_t at = text_.size();
        text_.resize(at + open.size() + 2 * field.name.size() + text.size() + 5);
        char* p = text_.data() + at;
        p = std::copy(open.begin(), open.end(), p);
        p = std::transform(field.name.begin(), field.name.end(), p, UpperChar);
        *p++ = '>';
        p = std::copy(text.begin(), text.end(), p);
        *p++ = '<';
        *p++ = '/';
        p = std::transform(field.name.begin(), field.name.end(), p, UpperChar);
        *p++ = '>';
        *p = '\n';
        return;
    }
    if (!app && !definition && !userDefined) {
        text_ += indent;
        AppendUpper(text_, field.name);
        text_ += '>';
        escaped(text, false);
        text_ += "</";
        AppendUpper(text_, field.name);
        text_ += ">\n";
        return;
    }
    const auto attribute = [&](const char* name, std::string_view value) {
        text_ += ' ';
        text_ += name;
        text_ += "=\"";
        escaped(value, true);
        text_ += '"';
    };
    text_ += indent;
    std::string values;
    if (app) {
        text_ += "APP";
        attribute("PROGRAMID", programId);
        attribute("FIELDNAME", fieldName);
        if (!field.type.empty()) attribute("TYPE", field.type);
    } else if (definition) {
        text_ += "USERDEF";
        attribute("FIELDID", std::string_view(field.name).substr(7));
        if (!field.type.empty()) attribute("TYPE", field.type);
        // The values that a definition allows stand behind its name.
        std::string scratch;
        const std::string_view defined = XmlText(field.value, scratch);
        const auto comma = defined.find(',');
        if (comma != std::string_view::npos) {
            values = defined.substr(comma + 1);
            attribute(values.find(':') != std::string::npos ? "RANGE" : "ENUM", values);
            values = defined.substr(0, comma);
            text = values;
        }
    } else {
        text_ += "USERDEF";
        attribute("FIELDNAME", field.name);
    }
    text_ += '>';
    escaped(text, false);
    text_ += app ? "</APP>\n" : "</USERDEF>\n";
}

void Writer::flush() {}

void Writer::finish() {
    text_ += recordWritten_ ? "  </RECORDS>\n</ADX>\n" : "/>\n</ADX>\n";
    put();
}

}  // namespace korvex::logbook::adx
