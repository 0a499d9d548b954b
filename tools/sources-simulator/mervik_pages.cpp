// The maker's site: the news bulletin, the update description and the
// downloads it announces, each file in several versions to choose from
// (newsBulletins(), updateDescriptions()).
//
// The update descriptions are written for a program at version 1.0.22. A
// well-formed one holds the markers MIN=, MAJ=, TXT=, MINUPD=, MAJUPD=, URL=
// and EOF in this order, the download address directly before EOF.
#include <functional>
#include <stdexcept>

#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator {

namespace {

// korvex-1.0.23.tar.gz and korvex-2.0.0.tar.gz: gzip-compressed tar
// archives, each holding korvex-VERSION/LEESMIJ.txt, a short Dutch note that
// this is a test file.
const unsigned char kDownload1023[] = {
    0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xED, 0xD0, 0x41, 0x6A, 0xC3, 0x30, 0x10, 0x85,
    0x61, 0xAF, 0x73, 0x8A, 0xB9, 0x40, 0x54, 0x39, 0x36, 0x3E, 0x41, 0x03, 0x49, 0xDA, 0xAE, 0x7A, 0x02, 0x19,
    0x4F, 0x8D, 0x71, 0x2C, 0x07, 0x59, 0x31, 0x39, 0x7E, 0x8C, 0x08, 0x59, 0x04, 0x42, 0x37, 0x6D, 0xA1, 0xF0,
    0x7F, 0x9B, 0x11, 0x33, 0x23, 0x06, 0x5E, 0x3F, 0x86, 0x59, 0x2F, 0xEB, 0xDC, 0x58, 0xB3, 0x29, 0x5E, 0xDE,
    0xB7, 0xDB, 0xCF, 0x8F, 0xFD, 0xC1, 0xC4, 0x4B, 0xCC, 0x7E, 0x8E, 0x5D, 0x54, 0x65, 0x99, 0xEA, 0xE2, 0xB1,
    0xDA, 0x7C, 0x53, 0xDD, 0xDF, 0xA9, 0x9F, 0x97, 0x45, 0x61, 0x33, 0xB1, 0xD9, 0x1F, 0x38, 0x4F, 0xD1, 0x85,
    0xE5, 0x7C, 0x9F, 0x82, 0x78, 0xBE, 0xF7, 0xDD, 0xFC, 0x9F, 0x7A, 0xED, 0xA2, 0x74, 0x93, 0xA8, 0x7A, 0x39,
    0x85, 0x51, 0xBF, 0x6A, 0x5D, 0xF2, 0xF0, 0x8D, 0xCC, 0xCE, 0x4B, 0xA3, 0x52, 0x87, 0xD1, 0x7B, 0xF5, 0x53,
    0x37, 0x9C, 0x8F, 0x2E, 0x8E, 0x21, 0xF5, 0xDF, 0x52, 0x14, 0x66, 0xB5, 0xD3, 0x28, 0xB5, 0xCE, 0x2E, 0x4A,
    0x7B, 0xFB, 0xDF, 0x06, 0x37, 0x0C, 0xCE, 0xAC, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xC0, 0x2F, 0xBB, 0x02, 0x11, 0xA5, 0xC4, 0x93, 0x00, 0x28, 0x00, 0x00,
};

// The elements are unsigned because bytes above 0x7F would not fit a signed char in a braced list.
// The data holds zero bytes, so it must travel with its size and not as a C string; Download takes
// that size from sizeof, which follows the table when it is replaced.
const unsigned char kDownload200[] = {
    0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xED, 0xD0, 0xCF, 0x8A, 0xC2, 0x30, 0x10, 0xC7,
    0xF1, 0x9E, 0xFB, 0x14, 0xF3, 0x02, 0x66, 0x63, 0x29, 0x3E, 0xC1, 0x0A, 0xFE, 0xD9, 0x3D, 0xED, 0x13, 0xA4,
    0x38, 0x2B, 0xC5, 0x6D, 0x2A, 0x69, 0x2C, 0x7D, 0x7C, 0x43, 0x58, 0x3C, 0x08, 0xE2, 0x45, 0x05, 0xE1, 0xFB,
    0xB9, 0xCC, 0x30, 0x99, 0x21, 0xF0, 0x3B, 0xF4, 0x61, 0xD4, 0x69, 0x56, 0x19, 0x6B, 0xEC, 0xC7, 0xD7, 0x72,
    0xF9, 0xF3, 0xBD, 0xDE, 0x98, 0x38, 0xC5, 0xE2, 0x81, 0x6C, 0xB2, 0xA8, 0xEB, 0x5C, 0x93, 0xEB, 0x6A, 0xE7,
    0xD5, 0xE2, 0xD2, 0xE7, 0xF9, 0xBC, 0xAE, 0xD2, 0xBA, 0xD8, 0xE2, 0x05, 0x4E, 0x43, 0x74, 0x21, 0x7D, 0x7F,
    0xC8, 0x41, 0xDC, 0xDE, 0xBB, 0xF7, 0xFE, 0xA6, 0x3E, 0xDB, 0x28, 0xED, 0x20, 0xAA, 0x5E, 0x8E, 0xA1, 0xD7,
    0xDF, 0x46, 0x53, 0x1E, 0x7E, 0x27, 0xA3, 0xF3, 0xB2, 0x53, 0x69, 0x42, 0xEF, 0xBD, 0xFA, 0xA1, 0xED, 0x4E,
    0x7F, 0x2E, 0xF6, 0x21, 0xCF, 0xB7, 0x39, 0x0A, 0x53, 0xAE, 0x34, 0x4A, 0xA3, 0xA3, 0x8B, 0xB2, 0xFF, 0xBF,
    0xDF, 0x07, 0xD7, 0x75, 0xCE, 0x94, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xE0, 0xC9, 0xCE, 0xB1, 0xC3, 0x51, 0x42, 0x00, 0x28, 0x00, 0x00,
};

// Starts and ends with a slash, so that a host fits directly before it and a file name directly
// behind it. The descriptions build their addresses with it and IsDownload and Download compare
// paths with it. The home page in common_pages.cpp writes the same directory out in its links, so
// a change has to be made there too.
const std::string kDownloads = "/software/korvex/";

// A download whose name is markup ("<h1><font color=red>Virus
// gevonden!</font></h1>.zip"), percent-encoded in its address as a server
// would send it; requests name it the same way.
const std::string kMarkupDownload = "%3Ch1%3E%3Cfont%20color%3Dred%3EVirus%20gevonden!%3C%2Ffont%3E%3C%2Fh1%3E.zip";

// A text of the maker's of size characters: a Dutch sentence again and
// again, a line end behind every tenth.
std::string Repeated(const std::string& sentence, std::size_t size) {
    // The result has exactly the asked size, in bytes; the last sentence may be cut off halfway.
    // With the 35 characters of "Wil je de nieuwe versie nu ophalen?" ten repeats take 350 + 9
    // spaces + 2 for the line end = 361 characters.
    std::string text;
    // The last round can overshoot by at most one sentence and its CR LF, so this room prevents
    // any reallocation of a text of several MiB.
    text.reserve(size + sentence.size() + 2);
    // n starts at 1, so that the first line end comes behind the tenth sentence and not behind the
    // first.
    for (int n = 1; text.size() < size; ++n) text += sentence + (n % 10 == 0 ? "\r\n" : " ");
    text.resize(size);
    return text;
}

constexpr std::size_t kMiB = 1024 * 1024;

// The parts are plain text, the numbers too, so that a variant can hold something that is no
// number. The lists in braces below fill them by position: min comes before maj, which makes
// 1.0.23 start with "23", "1".
struct Description {
    std::string min, maj, txt, minupd, majupd, url;
    // Stands last, so that the lists in braces can leave it out and get the equals sign.
    char behindMinupd = '=';
};

// The text of a description with its markers in the usual order.
std::string Written(const Description& d) {
    // Nothing separates the fields: a value runs until the next marker, as in "MIN=23MAJ=1TXT=".
    // The values go in unchanged, so a marker or EOF inside a text ends up in the file as if it
    // were a real one, which the eof-in-text variant relies on.
    return "Korvex update informatie\r\n"
           "MIN=" +
           d.min + "MAJ=" + d.maj + "TXT=" + d.txt + "MINUPD" + d.behindMinupd + d.minupd + "MAJUPD=" + d.majupd +
           "URL=" + d.url + "EOF\r\n";
}

// Makes the full address that stands behind URL=, while pages::Download below answers the request
// for it. The file name is not encoded here, so it has to be given in the form it takes in an
// address.
std::string Download(const std::string& host, const std::string& file) { return "http://" + host + kDownloads + file; }

// Version 1.0.23, with the texts of every offer but a few.
Description Revision1023(const std::string& host) {
    // The starting point for nearly all variants, which change one or two fields and leave the
    // rest well-formed, so that a different outcome can only come from that change. MIN= carries
    // the last number of the version and MAJ= the first; the middle one is not in the file.
    return {"23",
            "1",
            "Er is een nieuwe versie van Korvex: 1.0.23.\r\n\r\n",
            "Verbeterd: het zoeken bij VERON en bij de Telefoongids.\r\n\r\n",
            "Wil je de nieuwe versie nu ophalen?",
            Download(host, "korvex-1.0.23.tar.gz")};
}

// A name and description for the help, with the function that makes the text. The text cannot be
// stored ready-made because most variants hold an address on the host that is passed in.
struct UpdateVariant {
    MakerFile file;
    std::function<std::string(const std::string& host)> body;
};

// Built at the first call and kept until the program ends, so references to its entries stay
// valid. The order matters: the help shows it, and calls the first entry the default.
const std::vector<UpdateVariant>& UpdateVariants() {
    static const std::vector<UpdateVariant> kVariants = {
        {{"revision", "versie 1.0.23, een nieuwere revisie: het aanbod"},
         [](const std::string& host) { return Written(Revision1023(host)); }},
        {{"current", "versie 1.0.22, die van het programma: geen update"},
         [](const std::string& host) {
             // MIN= becomes equal to the 22 of the program and MAJ= stays 1, so nothing is newer.
             // The address names an archive that Download does not serve.
             Description d = Revision1023(host);
             d.min = "22";
             d.txt = "Korvex 1.0.22 is de nieuwste versie.\r\n\r\n";
             d.url = Download(host, "korvex-1.0.22.tar.gz");
             return Written(d);
         }},
        {{"major", "versie 2.0.0, een nieuwere hoofdversie: het aanbod"},
         [](const std::string& host) {
             // The revision 0 is lower than 22, so only the 2 of MAJ= can lead to the offer.
             return Written({"0", "2", "Korvex 2.0.0 is uit!\r\n\r\n", "Nieuw: een geheel nieuw venster.\r\n\r\n",
                             "Wil je de nieuwe versie nu ophalen?", Download(host, "korvex-2.0.0.tar.gz")});
         }},
        {{"older-major", "MAJ 0 en MIN 30: het aanbod, want de revisie alleen beslist al"},
         [](const std::string& host) {
             // The reverse of major: the main version 0 is lower than 1, while the revision 30 is
             // higher than 22.
             Description d = Revision1023(host);
             d.min = "30";
             d.maj = "0";
             return Written(d);
         }},
        {{"older-revision", "MAJ 1 en MIN 9: geen update, want 9 is kleiner dan 22"},
         [](const std::string& host) {
             // Compared as text "9" would come after "22" and count as newer; only a comparison as
             // numbers gives no update.
             Description d = Revision1023(host);
             d.min = "9";
             return Written(d);
         }},
        {{"eof-in-text", "EOF in de tekst van TXT=: geen update informatie"},
         [](const std::string& host) {
             // The first EOF now stands inside the text, before MINUPD=, MAJUPD= and URL=,
             // although the real one still closes the file.
             Description d = Revision1023(host);
             d.txt = "Nieuw in deze versie: geen EOF-fouten meer.\r\n\r\n";
             return Written(d);
         }},
        {{"majupd-first", "MAJUPD voor MINUPD: geen update informatie"},
         [](const std::string& host) {
             // Put together by hand, because Written has a fixed order. All markers are present
             // and well-formed; only two of them have changed places.
             const Description d = Revision1023(host);
             return "Korvex update informatie\r\nMIN=" + d.min + "MAJ=" + d.maj + "TXT=" + d.txt +
                    "MAJUPD=" + d.majupd + "MINUPD=" + d.minupd + "URL=" + d.url + "EOF\r\n";
         }},
        {{"colon", "een dubbele punt achter MINUPD: het aanbod"},
         [](const std::string& host) {
             // Gives "MINUPD:" with the text directly behind it, so a reader that looks for the
             // equals sign there does not find the marker.
             Description d = Revision1023(host);
             d.behindMinupd = ':';
             return Written(d);
         }},
        {{"line-ends", "een regeleinde achter elk getal: het aanbod"},
         [](const std::string& host) {
             // The file now reads "MIN=23", CR LF, "MAJ=1", CR LF, "TXT=", so the value between
             // two markers is more than the digits alone.
             Description d = Revision1023(host);
             d.min += "\r\n";
             d.maj += "\r\n";
             return Written(d);
         }},
        {{"url-line-end", "een regeleinde achter het downloadadres: het aanbod, Ja haalt het bestand op"},
         [](const std::string& host) {
             // The CR LF falls between the address and EOF and so belongs to the value; with it
             // still attached the address would not match a path in Download.
             Description d = Revision1023(host);
             d.url += "\r\n";
             return Written(d);
         }},
        {{"not-a-number", "MIN=23a, geen getal: onbekende fout"},
         [](const std::string& host) {
             // A conversion that stops at the first character that is no digit would read 23 here
             // and make the offer.
             Description d = Revision1023(host);
             d.min = "23a";
             return Written(d);
         }},
        {{"empty", "een leeg bestand: geen update informatie"}, [](const std::string&) { return std::string(); }},
        {{"file-url", "het aanbod met een file:-adres: bij Ja een onbekende fout, niets opgehaald"},
         [](const std::string& host) {
             // Numbers and markers stay in order, so the offer itself appears and only the kind of
             // address can stop the download.
             Description d = Revision1023(host);
             d.url = "file:///etc/passwd";
             return Written(d);
         }},
        {{"javascript-url", "het aanbod met een javascript:-adres: bij Ja een onbekende fout, niets opgehaald"},
         [](const std::string& host) {
             // As with file-url, only the address differs, here with a scheme that names no file
             // at all.
             Description d = Revision1023(host);
             d.url = "javascript:alert('Korvex')";
             return Written(d);
         }},
        {{"missing-download", "het aanbod van een bestand dat er niet is: de download mislukt (404)"},
         [](const std::string& host) {
             // IsDownload does not know this name, and Download answers it with the 404 page.
             Description d = Revision1023(host);
             d.url = Download(host, "korvex-1.0.24.tar.gz");
             return Written(d);
         }},
        {{"markup-name",
          "het aanbod van een bestand met opmaak in zijn naam: die naam in elk venster als gewone tekst"},
         [](const std::string& host) {
             // The name is already encoded and must not be encoded again. Its slash is written as
             // %2F, so the name stays a single part of the path.
             Description d = Revision1023(host);
             d.url = Download(host, kMarkupDownload);
             return Written(d);
         }},
        {{"huge", "drie teksten van elk 5 MiB: het aanbod, elke tekst ingekort tot 4.000 tekens"},
         [](const std::string& host) {
             // Three times 5,242,880 makes 15,728,640 characters, which with the markers stays
             // below 16 MiB. The texts are made anew for each request and not kept in the list.
             Description d = Revision1023(host);
             d.txt = Repeated("Er is een nieuwe versie van Korvex: 1.0.23.", 5 * kMiB);
             d.minupd = Repeated("Verbeterd: het zoeken bij VERON en bij de Telefoongids.", 5 * kMiB);
             d.majupd = Repeated("Wil je de nieuwe versie nu ophalen?", 5 * kMiB);
             return Written(d);
         }},
    };
    return kVariants;
}

// Unlike an update description a bulletin holds no address, so its function needs no host.
struct NewsVariant {
    MakerFile file;
    std::function<std::string()> body;
};

// A bulletin that is always the same text.
std::function<std::string()> Fixed(std::string body) {
    // The function owns the text, which is moved into it, and gives a copy at each call, so a page
    // can change its body without touching the variant.
    return [body = std::move(body)] { return body; };
}

const std::vector<NewsVariant>& NewsVariants() {
    // The first ten characters of a bulletin are its title and the text follows without a
    // separator: "14-07-2004Hallo!" is 10 + 6 = 16 characters. The accented title also counts ten,
    // because \xE9 is a single byte in windows-1252; in UTF-8 it would be two and shift the
    // border. The huge bulletin has 10 + 16 MiB - 11 = 16,777,215 bytes, and is made by its own
    // function instead of Fixed so that it is not held in memory all the time.
    static const std::vector<NewsVariant> kVariants = {
        {{"demo", "het nieuws van 13-07-2004 over versie 1.0.23"},
         Fixed("13-07-2004"
               "Korvex 1.0.23 staat klaar op de site van MERVIK. Kies in het menu Help voor Update om de "
               "nieuwe versie op te halen.\r\n"
               "\r\n"
               "Nieuw: het zoeken bij VERON gaat sneller, en \xE9\xE9n fout bij de Telefoongids is "
               "verholpen.\r\n"
               "\r\n"
               "Groeten Flimo")},
        {{"empty", "een leeg bestand: geen nieuws"}, Fixed("")},
        {{"ten", "precies tien tekens: alleen een titel, de tekst is leeg"}, Fixed("14-07-2004")},
        {{"sixteen", "zestien tekens: de titel en de laatste zes als tekst"}, Fixed("14-07-2004Hallo!")},
        {{"doctype", "een pagina die met <!DOCTYPE begint: geen nieuws"},
         Fixed("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<HTML><BODY>Onderhoud</BODY></HTML>\n")},
        {{"lower-doctype", "een pagina die met <!doctype in kleine letters begint: getoond als nieuws"},
         Fixed("<!doctype html>\n<html><body>Onderhoud</body></html>\n")},
        {{"crlf", "CR LF als elfde en twaalfde teken: de tekst begint met een lege regel"},
         Fixed("14-07-2004\r\nVanavond is de site van MERVIK even uit de lucht.")},
        {{"accent", "een e met accent in de titel (Windows-1252)"},
         Fixed("Caf\xE9-avond"
               "Vanavond om 20:00 uur een QSL-avond in het caf\xE9 bij het station.")},
        {{"huge", "16 MiB min 1 byte: de tekst getoond ingekort tot 4.000 tekens"},
         [] { return "24-12-2026" + Repeated("Dit bericht is veel te lang voor een venster.", 16 * kMiB - 11); }},
    };
    return kVariants;
}

// Searches from the front for an exact name. The result refers to an entry of the list passed in,
// so that list has to outlive it, as the static lists above do.
template <class Variant>
const Variant& Named(const std::vector<Variant>& variants, const std::string& name) {
    for (const Variant& v : variants) {
        if (v.file.name == name) return v;
    }
    // The command line is checked against the same names beforehand, so this catches a name that
    // reached the pages by another way.
    throw std::invalid_argument("Onbekende versie van het bestand: " + name + ".");
}

// Copies only the names and descriptions, in the same order, and leaves the functions behind. It
// works for any variant type that has a member called file.
template <class Variant>
std::vector<MakerFile> Files(const std::vector<Variant>& variants) {
    std::vector<MakerFile> files;
    for (const Variant& v : variants) files.push_back(v.file);
    return files;
}

}  // namespace

const std::vector<MakerFile>& UpdateDescriptions() {
    // Derived from the variants themselves, so a new variant shows up in the help and passes the
    // check of the command line without a second list to keep up.
    static const std::vector<MakerFile> kFiles = Files(UpdateVariants());
    return kFiles;
}

const std::vector<MakerFile>& NewsBulletins() {
    static const std::vector<MakerFile> kFiles = Files(NewsVariants());
    return kFiles;
}

namespace pages {

Page News(const std::string& variant) {
    Page page;
    // The character set has to be named because the bulletins hold \xE9 as one byte, which is not
    // valid UTF-8 on its own.
    page.contentType = "text/plain; charset=windows-1252";
    page.body = Named(NewsVariants(), variant).body();
    return page;
}

Page UpdateDescription(const std::string& variant, const std::string& host) {
    Page page;
    page.contentType = "text/plain; charset=windows-1252";
    // The host goes into the download addresses, so that an offer leads back to this server. An
    // unknown variant makes Named throw, as in News.
    page.body = Named(UpdateVariants(), variant).body(host);
    return page;
}

// Compares the whole path as it stands in the request, with the percent signs still in it. The
// three names are the ones Download answers with an archive: a file added to one of the two
// functions has to be added to the other.
bool IsDownload(const std::string& path) {
    return path == kDownloads + "korvex-1.0.23.tar.gz" || path == kDownloads + "korvex-2.0.0.tar.gz" ||
           path == kDownloads + kMarkupDownload;
}

Page Download(const std::string& path) {
    // The size is a parameter because the array has become a pointer here, and sizeof would give
    // the size of that pointer. The callers below still see the whole array.
    const auto archive = [](const unsigned char* bytes, std::size_t size) {
        Page page;
        page.contentType = "application/x-gzip";
        page.body.assign(reinterpret_cast<const char*>(bytes), size);
        return page;
    };
    if (path == kDownloads + "korvex-1.0.23.tar.gz") return archive(kDownload1023, sizeof kDownload1023);
    if (path == kDownloads + "korvex-2.0.0.tar.gz") return archive(kDownload200, sizeof kDownload200);
    // The name with markup gets the archive of 1.0.23, as only the name matters in that variant.
    if (path == kDownloads + kMarkupDownload) return archive(kDownload1023, sizeof kDownload1023);
    // A path without an archive, such as the korvex-1.0.24.tar.gz of missing-download, gets the
    // ordinary 404 page.
    return NotFound();
}

}  // namespace pages

}  // namespace korvex::simulator
