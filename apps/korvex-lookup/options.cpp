/*
 * Turns the command line into an Options value and holds the Dutch usage text that describes it.
 * ParseOptions walks the arguments once, looks up each option in the kOptions table and lets that
 * row's function parse and store the value; whatever is not an option is kept as a call sign. Only
 * when the whole line has been read does CheckCombinations test the options against each other, so
 * their order on the command line does not matter. Trouble of either kind is thrown as UsageError,
 * which main prints before it exits with status 2.
 */
#include "apps/korvex-lookup/options.hpp"

#include <algorithm>
#include <iterator>
#include <set>

#include "codec/windows1252.hpp"
#include "engine/version.hpp"
#include "follow/seconds.hpp"

namespace korvex::lookup {

// The limits named here (3600 and 60 seconds, 8 forward addresses), the option names and their
// accepted values are plain text, so they must be changed by hand along with the constants, the
// table and the parse functions below. The accented letters are written as UTF-8 bytes. A hex
// escape runs on for as long as hex digits follow: \xBC before "ller" ends in time, but before a
// letter from a to f it would swallow that letter too.
const char* const kUsage =
    "Gebruik: korvex-lookup [--sites BESTAND] [--format text|json|csv] [--values-only] [--paste]\n"
    "                       [--pause SECONDEN] [--cache off|use|refresh] [-o BESTAND] [ROEPNAAM ... | -]\n"
    "         korvex-lookup [--sites BESTAND] --adif BESTAND [--format text|json|csv|adif|adx] [--values-only]\n"
    "                       [--charset ascii|utf-8] [--address oneline|multiline] [--overwrite]\n"
    "                       [--paste] [--pause SECONDEN] [--cache off|use|refresh] [-o BESTAND]\n"
    "         korvex-lookup [--sites BESTAND] --follow [ADRES:]POORT [--settle SECONDEN] [--format text|json|csv]\n"
    "                       [--forward [ADRES:]POORT ...] [--log BESTAND] [--charset ascii|utf-8]\n"
    "                       [--values-only] [--pause SECONDEN] [--cache off|use|refresh]\n"
    "         korvex-lookup --demo [...] (in plaats van --sites)\n"
    "         korvex-lookup --cache clear\n"
    "         korvex-lookup --help | --version\n"
    "\n"
    "Zoekt elke roepnaam op zoals het Korvex-venster dat doet (EZ/AT, KADOLT, SATALIAS,\n"
    "VERON, de Telefoongids) en toont wat het venster zou tonen. Zonder roepnamen als\n"
    "argument (of voor het argument -) worden ze van de standaardinvoer gelezen, een per\n"
    "regel (lege regels worden overgeslagen). De zoekopdrachten lopen na elkaar in een en\n"
    "hetzelfde venster-record: wat een zoekopdracht achterlaat, ziet de volgende.\n"
    "\n"
    "  --sites BESTAND   de sites-instellingen uit BESTAND (zoals sites.ini); zonder deze\n"
    "                    optie het sites.ini hieronder, anders de standaardwaarden\n"
    "  --format text     een leesbaar blok per roepnaam, lege velden weggelaten (standaard);\n"
    "                    stuurtekens in de waarden als \\xHH\n"
    "  --format json     een JSON-object per roepnaam, een per regel\n"
    "  --format csv      RFC 4180: een kopregel en een rij per roepnaam; stuurtekens als\n"
    "                    \\xHH; een cel die met =, +, -, @, tab of CR begint krijgt een '\n"
    "                    ervoor (geen formule)\n"
    "  --values-only     alleen de gevonden waarden (text, json, csv): meldingen zoals\n"
    "                    \"Fout in verbinding\", de Silent Key-melding en de voortgang\n"
    "                    worden lege velden\n"
    "  --paste           de roepnaam in een keer in het zoekvak plakken (zoals met de muis:\n"
    "                    geen hoofdletters, niet wissen, afgekapt op zes tekens) in plaats\n"
    "                    van hem toets voor toets te typen\n"
    "  --pause SECONDEN  minstens zo lang wachten na een zoekopdracht die de bronnen vroeg,\n"
    "                    voor de volgende ze vraagt (0 tot 3600, ook 0.5; standaard 1); wat de\n"
    "                    paginacache beantwoordt, wacht niet\n"
    "  --demo            zoek bij de demobronnen op deze computer (verzonnen gegevens;\n"
    "                    probeer PA3XYZ), die zo lang draaien als het programma; er wordt\n"
    "                    geen sites.ini gelezen of geschreven\n"
    "  -o, --output BESTAND\n"
    "                    de uitvoer naar BESTAND in plaats van de standaarduitvoer; BESTAND\n"
    "                    wordt pas vervangen als alles geschreven is\n"
    "  --cache use       neem de pagina's die de paginacache bewaart (standaard bij --adif\n"
    "                    en --follow) en vraag de bronnen de rest\n"
    "  --cache refresh   vraag de bronnen alles en bewaar hun antwoorden (standaard bij\n"
    "                    roepnamen als argument)\n"
    "  --cache off       vraag de bronnen alles en bewaar niets\n"
    "  --cache clear     leeg de paginacache (~/.cache/korvex/pages.sqlite) en stop\n"
    "  --help            deze tekst\n"
    "  --version         het versienummer\n"
    "Een optie met een waarde mag ook als --optie=waarde.\n"
    "\n"
    "Logboeken in ADIF (.adi of .adx, herkend aan de inhoud):\n"
    "  --adif BESTAND    de roepnamen uit het veld CALL van elk contact in BESTAND (- voor\n"
    "                    de standaardinvoer); elke roepnaam wordt een keer opgezocht, van\n"
    "                    een roepnaam met voor- of achtervoegsel (PA/ON4XYZ, PA3XYZ/P) het\n"
    "                    langste deel tussen de schuine strepen\n"
    "  --format adif     het logboek terug als ADI, elk contact met al zijn velden,\n"
    "                    aangevuld met NAME, ADDRESS, QTH, EMAIL, WEB en APP_KORVEX_-velden\n"
    "                    waar het contact die niet heeft; strikt ADIF: gevonden teksten in\n"
    "                    ASCII (Jos\xC3\xA9 M\xC3\xBCller wordt Jose Muller)\n"
    "  --format adx      het logboek terug als ADX (XML): dezelfde velden in ASCII, en de\n"
    "                    volledige tekst in NAME_INTL, ADDRESS_INTL en QTH_INTL\n"
    "  --charset utf-8   bij --format adif de gevonden teksten in UTF-8, lengtes in bytes\n"
    "                    (voor programma's die ADI zo lezen); standaard ascii\n"
    "  --address multiline\n"
    "                    ADDRESS met elk deel op een eigen regel (CR LF); standaard op een\n"
    "                    regel (oneline), de delen gescheiden door \", \"\n"
    "  --overwrite       gevonden waarden vervangen ook de waarden die een contact al heeft\n"
    "\n"
    "Volgen van WSJT-X of JTDX (UDP-berichten, Settings > Reporting > UDP Server):\n"
    "  --follow [ADRES:]POORT  luistert op POORT (127.0.0.1, of het gegeven adres; een\n"
    "                    multicastadres zoals 239.255.0.1 deelt de poort met andere programma's,\n"
    "                    alleen op deze computer; 239.255.0.1%eth0:2237 ook op dat netwerk)\n"
    "                    en zoekt elke DX-call op zodra die vaststaat: de basisroepnaam, als\n"
    "                    het een roepnaam is die het zoekvak neemt; een record per zoekopdracht,\n"
    "                    tot Ctrl+C (afsluitcode 0)\n"
    "  --settle SECONDEN zo lang moet een DX-call onveranderd staan (0 tot 60; standaard 1.5)\n"
    "  --forward [ADRES:]POORT  stuurt elk bericht ongewijzigd door naar POORT (127.0.0.1, of\n"
    "                    het gegeven adres; tot 8 keer), en wat daar terugkomt naar WSJT-X;\n"
    "                    een gelogde verbinding (QSO Logged, Logged ADIF) wacht op de\n"
    "                    zoekopdracht van haar roepnaam (hooguit 10 x TIMEOUT + 5 seconden)\n"
    "                    en krijgt de gevonden naam en de velden van --format adif waar ze\n"
    "                    leeg zijn; per gelogde verbinding een JSON-regel {\"gelogd\": ...,\n"
    "                    \"aangevuld\": [...]}\n"
    "  --log BESTAND     voegt elke gelogde verbinding, aangevuld, toe aan het ADI-bestand\n"
    "                    BESTAND (gemaakt als het er niet is; wat erin staat blijft staan)\n"
    "  --charset utf-8   bij --forward en --log de gevonden teksten van Logged ADIF in UTF-8\n"
    "\n"
    "JSON-sleutels: invoer, HuidigeRoepnaam, txtZoekRoepnaam, lblRoepnaam2, lblMachtiging2,\n"
    "lblBeginMachtiging2, lblEindeMachtiging2, lblVoornaam2, lblEmail2, lblHomepage2,\n"
    "lblAX252, lblNaam2, lblAdres2, lblWoonplaats2, lblLand2, lblRegio2, lblTelefoon2,\n"
    "lblTelefoon2Kleur (standaard, rood of zwart), Frame1, Frame2, Frame3, lblVoortgang,\n"
    "Text1, berichten (de teksten van de getoonde meldingen), zoekend (true als het\n"
    "wachten werd opgegeven terwijl er nog gezocht werd: na 10 x TIMEOUT + 5 seconden\n"
    "per roepnaam, herstarts voor een vervangende roepnaam inbegrepen).\n"
    "\n"
    "Afsluitcode 0 als elke zoekopdracht gelopen heeft, 1 als er contacten uit het\n"
    "logboek zijn overgeslagen, een record niet in het geheugen paste of de paginacache\n"
    "niet geleegd kon worden, 2 bij een\n"
    "fout in het gebruik of als er niet op het adres van --follow geluisterd kan worden,\n"
    "3 als de uitvoer niet geschreven kon worden, 4 als de zoekopdrachten naar\n"
    "voorbeeldadressen gingen (geen sites.ini, of een die nog een adres onder .invalid\n"
    "noemt; de melding op de standaardfout zegt wat ontbreekt en waar sites.ini hoort).\n";

// main prints this straight after kUsage. That text ends in a newline, so the newline in front
// here leaves one blank line between the two. The path passes through ControlsEscaped because a
// file name may hold control characters, which would otherwise reach the terminal as they are.
std::string SitesFileLine(const std::filesystem::path& sitesFile) {
    return "\nZonder --sites leest korvex-lookup " + ControlsEscaped(sitesFile.string()) + ".\n";
}

std::string VersionText() { return std::string("korvex-lookup ") + version::kText + "\n"; }

// These two formats give the contacts themselves back instead of one record per call sign.
// CheckCombinations leans on this for the options that need such output (--overwrite, --address)
// and those that exclude it (--values-only, --paste), so a further logbook format has to be added
// here as well.
bool IsLogbookFormat(Format format) { return format == Format::Adif || format == Format::Adx; }

namespace {

// Both upper bounds are inclusive and are whole seconds, though the values themselves may have
// decimals.
constexpr int kLongestPauseSeconds = 3600;
constexpr int kLongestSettleSeconds = 60;

// Seconds from 0 to most, as ParseSeconds reads them.
std::chrono::milliseconds Seconds(const std::string& option, const std::string& text, int most) {
    // The test is whether a value was parsed, not whether it differs from zero, so "--pause 0" is
    // accepted and means no pause.
    if (const auto seconds = follow::ParseSeconds(text, most)) return *seconds;
    // The functions in the table receive only the value, so each caller passes its option name
    // along for this message.
    throw UsageError(option + " verwacht een aantal seconden van 0 tot " + std::to_string(most) +
                     ", met hoogstens drie decimalen: " + text);
}

// Names are compared exactly, so "JSON" is refused just as an unknown word is. The exception
// passes through ParseOptions, and no partly filled Options reaches the caller.
Format ParseFormat(const std::string& format) {
    if (format == "text") return Format::Text;
    if (format == "json") return Format::Json;
    if (format == "csv") return Format::Csv;
    if (format == "adif") return Format::Adif;
    if (format == "adx") return Format::Adx;
    throw UsageError("onbekend formaat: " + format + " (text, json, csv, adif of adx)");
}

Charset ParseCharset(const std::string& charset) {
    if (charset == "ascii") return Charset::Ascii;
    // The spelling without a hyphen is accepted too, although the usage text and the error message
    // name only "utf-8".
    if (charset == "utf-8" || charset == "utf8") return Charset::Utf8;
    throw UsageError("onbekende tekenset: " + charset + " (ascii of utf-8)");
}

// The result goes into an optional, which keeps "not given" apart from a choice. main relies on
// that: without --cache it takes Use for a logbook or following, and Refresh for call signs given
// to search.
CacheChoice ParseCache(const std::string& choice) {
    if (choice == "off") return CacheChoice::Off;
    if (choice == "use") return CacheChoice::Use;
    if (choice == "refresh") return CacheChoice::Refresh;
    if (choice == "clear") return CacheChoice::Clear;
    throw UsageError("onbekende keuze voor --cache: " + choice + " (off, use, refresh of clear)");
}

AddressLines ParseAddress(const std::string& lines) {
    if (lines == "oneline") return AddressLines::One;
    if (lines == "multiline") return AddressLines::Multiple;
    throw UsageError("onbekende vorm van ADDRESS: " + lines + " (oneline of multiline)");
}

// The options: their long name, a short one (0 for none), whether they
// take a value, and what they set.
struct OptionSpec {
    // Includes the two dashes, because it is compared with the argument's text up to the "=" and
    // is also the key that CheckCombinations looks for in given.
    const char* name;
    // Without its dash: 'o' stands for "-o".
    char shortName;
    bool takesValue;
    // A plain function pointer, so the lambdas in the table can capture nothing and work only on
    // what they are passed. For an option that takes no value the string is empty. A value that
    // cannot be used is reported by throwing UsageError.
    void (*apply)(Options& options, const std::string& value);
};

// A new option needs a row here, a line in kUsage and, if it does not go with everything, a rule
// in CheckCombinations. Most rows assign, so when an option is repeated the last value wins;
// --forward appends instead and collects its addresses.
const OptionSpec kOptions[] = {
    {"--help", 'h', false, [](Options& o, const std::string&) { o.help = true; }},
    {"--version", 0, false, [](Options& o, const std::string&) { o.version = true; }},
    {"--paste", 0, false, [](Options& o, const std::string&) { o.paste = true; }},
    {"--demo", 0, false, [](Options& o, const std::string&) { o.demo = true; }},
    {"--overwrite", 0, false, [](Options& o, const std::string&) { o.overwrite = true; }},
    {"--values-only", 0, false, [](Options& o, const std::string&) { o.valuesOnly = true; }},
    {"--sites", 0, true, [](Options& o, const std::string& v) { o.sitesFile = v; }},
    {"--format", 0, true, [](Options& o, const std::string& v) { o.format = ParseFormat(v); }},
    {"--adif", 0, true, [](Options& o, const std::string& v) { o.adifFile = v; }},
    {"--pause", 0, true,
     [](Options& o, const std::string& v) { o.pause = Seconds("--pause", v, kLongestPauseSeconds); }},
    {"--follow", 0, true,
     [](Options& o, const std::string& v) {
         // Stored before it is tested: a failed parse leaves the optional empty, and the throw
         // then discards the whole Options value.
         o.follow = follow::ParseEndpoint(v);
         if (!o.follow) throw UsageError("--follow verwacht [ADRES:]POORT, zoals 2237 of 239.255.0.1:2237: " + v);
     }},
    {"--forward", 0, true,
     [](Options& o, const std::string& v) {
         const auto to = follow::ParseEndpoint(v);
         if (!to) throw UsageError("--forward verwacht [ADRES:]POORT, zoals 2238 of 127.0.0.1:2238: " + v);
         // Tested before the address is added. With a limit of 8, the eighth address finds seven
         // in the list and goes in, while the ninth finds eight and is refused.
         if (o.forward.to.size() >= follow::ForwardSetting::kMostAddresses) {
             throw UsageError("--forward hooguit " + std::to_string(follow::ForwardSetting::kMostAddresses) + " keer");
         }
         o.forward.to.push_back(*to);
     }},
    {"--log", 0, true, [](Options& o, const std::string& v) { o.forward.log = v; }},
    {"--settle", 0, true,
     [](Options& o, const std::string& v) { o.settle = Seconds("--settle", v, kLongestSettleSeconds); }},
    {"--charset", 0, true, [](Options& o, const std::string& v) { o.charset = o.forward.charset = ParseCharset(v); }},
    {"--address", 0, true, [](Options& o, const std::string& v) { o.address = ParseAddress(v); }},
    {"--output", 'o', true, [](Options& o, const std::string& v) { o.outputFile = v; }},
    {"--cache", 0, true, [](Options& o, const std::string& v) { o.cache = ParseCache(v); }},
};

// Options that only make sense together, or not at all; given holds the
// long names of the options given.
void CheckCombinations(const Options& options, const std::set<std::string>& given) {
    // The rules run from top to bottom and the first one broken is the only one reported. Later
    // rules may therefore count on the earlier ones.
    const bool logbookOut = IsLogbookFormat(options.format);
    if (options.demo && options.sitesFile) throw UsageError("--demo en --sites gaan niet samen");
    if (options.adifFile && !options.callSigns.empty()) {
        throw UsageError("--adif en roepnamen als argument gaan niet samen");
    }
    // The reverse is allowed: --adif with text, json or csv gives a record per call sign instead
    // of the logbook.
    if (logbookOut && !options.adifFile) {
        throw UsageError(std::string("--format ") + (options.format == Format::Adx ? "adx" : "adif") +
                         " vraagt om een logboek: --adif BESTAND");
    }
    if (options.overwrite && !logbookOut) throw UsageError("--overwrite geldt alleen bij --format adif of adx");
    // A logbook written back takes found values only anyway.
    if (options.valuesOnly && logbookOut) {
        throw UsageError("--values-only geldt alleen bij --format text, json of csv");
    }
    // A log file alone counts as forwarding, even without an address to send to.
    const bool forwarding = !options.forward.to.empty() || options.forward.log;
    // The character set has a value even when nobody asked for one, so options cannot tell whether
    // the option was typed; given can. "--charset ascii --format csv" is refused here although it
    // asks for what is the default anyway. ADX is refused too, as only the ADI output has a choice
    // of character set.
    if (given.count("--charset") > 0 && options.format != Format::Adif && !forwarding) {
        throw UsageError("--charset geldt alleen bij --format adif, --forward of --log");
    }
    if (given.count("--address") > 0 && !logbookOut) {
        throw UsageError("--address geldt alleen bij --format adif of adx");
    }
    // A pasted call sign clears nothing: the fields of the station searched
    // before would end up in the next station's contacts.
    if (options.paste && logbookOut) throw UsageError("--paste gaat niet samen met --format adif of adx");
    if (options.follow && (options.adifFile || !options.callSigns.empty())) {
        throw UsageError("--follow zoekt de DX-calls op die binnenkomen: geen --adif en geen roepnamen als argument");
    }
    // A followed call sign is typed, as the window's is: a pasted one would
    // clear nothing of the station before.
    if (options.follow && options.paste) throw UsageError("--paste gaat niet samen met --follow");
    // An optional, so it shows by itself whether the option was given, without a look in given.
    if (options.settle && !options.follow) {
        throw UsageError("--settle geldt alleen bij --follow");
    }
    if (forwarding && !options.follow) throw UsageError("--forward en --log gelden alleen bij --follow");
    for (const follow::Endpoint& to : options.forward.to) {
        // This has to wait until here because --forward may come before --follow on the command
        // line. The address is turned back into text and parsed again, now with the followed
        // endpoint beside it, and an empty result means that messages would come back to where
        // they were received.
        if (options.follow && !follow::ParseForwardAddress(to.text(), *options.follow)) {
            throw UsageError("--forward naar het adres van --follow stuurt elk bericht eindeloos rond: " + to.text());
        }
    }
    // main returns as soon as the cache is cleared, so any search asked for on the same command
    // line would silently not happen.
    if (options.cache == CacheChoice::Clear &&
        (options.adifFile || options.follow || !options.callSigns.empty() || options.demo)) {
        throw UsageError("--cache clear leegt alleen de paginacache: geen roepnamen, --adif, --follow of --demo");
    }
}

}  // namespace

// Options may be given as "--name value", "--name=value", "-o value" or
// "-ovalue"; "-" stands for the call signs of standard input, and every
// argument behind "--" is a call sign.
Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    // Holds the long name even when the short one was typed: "-o" is recorded as "--output".
    std::set<std::string> given;
    bool onlyCallSigns = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" goes into the list as it is, to stand for standard input. The test for an
        // empty argument comes before arg[0] is read, and an empty argument counts as a call sign.
        if (onlyCallSigns || arg == "-" || arg.empty() || arg[0] != '-') {
            options.callSigns.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyCallSigns = true;
            continue;
        }
        const bool isLong = arg.rfind("--", 0) == 0;
        // "--pause=2.5" has its "=" at 7, which gives the name "--pause" and the value "2.5".
        // Without "=" find returns npos, and min brings that back to the full length. Only the
        // first "=" splits, so "--output=a=b" names the file "a=b". A short name is two characters
        // long and its value follows directly: "-oout.csv" gives "out.csv".
        const std::size_t nameEnd = isLong ? std::min(arg.find('='), arg.size()) : 2;
        const std::string name = arg.substr(0, nameEnd);
        const auto spec = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionSpec& o) {
            // The whole name must match, so a shortened "--form" is unknown. A row without a short
            // name holds 0 and is left out of the comparison. name[1] exists, because a lone "-"
            // was already taken as a call sign.
            return isLong ? name == o.name : o.shortName != 0 && name[1] == o.shortName;
        });
        if (spec == std::end(kOptions)) throw UsageError("onbekende optie: " + name);
        // True for "--sites=" as well: the value is then the empty string, and the next argument
        // is not taken in its place.
        const bool valueInArg = nameEnd < arg.size();
        std::string value = valueInArg ? arg.substr(nameEnd + (isLong ? 1 : 0)) : "";
        if (spec->takesValue && !valueInArg) {
            if (i + 1 >= args.size()) throw UsageError(name + " verwacht een waarde");
            // The next argument is taken whatever it looks like, which is what lets "--adif -"
            // mean standard input. It also means that "-o --paste" writes to a file named
            // "--paste". Advancing i keeps the loop from reading the value again as an argument of
            // its own.
            value = args[++i];
        } else if (!spec->takesValue && valueInArg) {
            // Catches "--paste=1", and also short options run together: "-hx" is read as "-h" with
            // the value "x".
            throw UsageError(name + " neemt geen waarde");
        }
        spec->apply(options, value);
        given.insert(spec->name);
    }
    // A request for help or the version is answered even next to options that clash. Unknown
    // options and unusable values are still refused, since those throw in the loop above.
    if (!options.help && !options.version) CheckCombinations(options, given);
    return options;
}

}  // namespace korvex::lookup
