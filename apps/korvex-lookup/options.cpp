#include "apps/korvex-lookup/options.hpp"

#include "follow/seconds.hpp"

namespace korvex::lookup {

const char* const kUsage =
    "Gebruik: korvex-lookup [--sites BESTAND] [--format text|json|csv] [--paste] [--pause SECONDEN] [ROEPNAAM ...]\n"
    "         korvex-lookup [--sites BESTAND] --adif BESTAND [--format text|json|csv|adif] [--overwrite]\n"
    "                       [--paste] [--pause SECONDEN]\n"
    "         korvex-lookup [--sites BESTAND] --follow [ADRES:]POORT [--settle SECONDEN] [--format text|json|csv]\n"
    "                       [--pause SECONDEN]\n"
    "         korvex-lookup --demo [...] (in plaats van --sites)\n"
    "\n"
    "Zoekt elke roepnaam op zoals het Korvex-venster dat doet (EZ/AT, KADOLT, SATALIAS,\n"
    "VERON, de Telefoongids) en toont wat het venster zou tonen. Zonder roepnamen als\n"
    "argument worden ze van de standaardinvoer gelezen, een per regel (lege regels\n"
    "worden overgeslagen). De zoekopdrachten lopen na elkaar in een en hetzelfde venster-\n"
    "record: wat een zoekopdracht achterlaat, ziet de volgende.\n"
    "\n"
    "  --sites BESTAND   de sites-instellingen uit BESTAND (zoals sites.ini); zonder deze\n"
    "                    optie sites.ini naast het programma, anders de standaardwaarden\n"
    "  --format text     een leesbaar blok per roepnaam, lege velden weggelaten (standaard);\n"
    "                    stuurtekens in de waarden als \\xHH\n"
    "  --format json     een JSON-object per roepnaam, een per regel\n"
    "  --format csv      RFC 4180: een kopregel en een rij per roepnaam; een cel die met\n"
    "                    =, +, -, @, tab of CR begint krijgt een ' ervoor (geen formule)\n"
    "  --paste           de roepnaam in een keer in het zoekvak plakken (zoals met de muis:\n"
    "                    geen hoofdletters, niet wissen, afgekapt op zes tekens) in plaats\n"
    "                    van hem toets voor toets te typen\n"
    "  --pause SECONDEN  minstens zo lang wachten na een zoekopdracht die de bronnen vroeg,\n"
    "                    voor de volgende begint (0 tot 3600, ook 0.5; standaard 1)\n"
    "  --demo            zoek bij de demobronnen op deze computer (verzonnen gegevens;\n"
    "                    probeer PA3XYZ), die zo lang draaien als het programma; er wordt\n"
    "                    geen sites.ini gelezen of geschreven\n"
    "  --help            deze tekst\n"
    "\n"
    "Logboeken in ADIF (.adi):\n"
    "  --adif BESTAND    de roepnamen uit het veld CALL van elk contact in BESTAND (- voor\n"
    "                    de standaardinvoer); elke roepnaam wordt een keer opgezocht, van\n"
    "                    een roepnaam met voor- of achtervoegsel (PA/ON4XYZ, PA3XYZ/P) het\n"
    "                    langste deel tussen de schuine strepen\n"
    "  --format adif     het logboek terug, elk contact met al zijn velden, aangevuld met\n"
    "                    NAME, ADDRESS, QTH, EMAIL, WEB en APP_KORVEX_-velden waar het\n"
    "                    contact die niet heeft (UTF-8)\n"
    "  --overwrite       gevonden waarden vervangen ook de waarden die een contact al heeft\n"
    "\n"
    "Volgen van WSJT-X of JTDX (UDP-berichten, Settings > Reporting > UDP Server):\n"
    "  --follow [ADRES:]POORT  luistert op POORT (127.0.0.1, of het gegeven adres; een\n"
    "                    multicastadres zoals 239.255.0.1 deelt de poort met andere programma's)\n"
    "                    en zoekt elke DX-call op zodra die vaststaat: de basisroepnaam, als\n"
    "                    het een roepnaam is die het zoekvak neemt; een record per zoekopdracht,\n"
    "                    tot Ctrl+C (afsluitcode 0)\n"
    "  --settle SECONDEN zo lang moet een DX-call onveranderd staan (0 tot 60; standaard 1.5)\n"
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
    "logboek zijn overgeslagen of een record niet in het geheugen paste, 2 bij een\n"
    "fout in het gebruik of als er niet op het adres van --follow geluisterd kan worden,\n"
    "4 als de zoekopdrachten naar voorbeeldadressen gingen (geen sites.ini, of een die\n"
    "nog een adres onder .invalid noemt; de melding op de standaardfout zegt wat\n"
    "ontbreekt en waar sites.ini hoort).\n";

namespace {

constexpr int kLongestPauseSeconds = 3600;
constexpr int kLongestSettleSeconds = 60;

// Seconds from 0 to most, as ParseSeconds reads them.
std::chrono::milliseconds Seconds(const std::string& option, const std::string& text, int most) {
    if (const auto seconds = follow::ParseSeconds(text, most)) return *seconds;
    throw UsageError(option + " verwacht een aantal seconden van 0 tot " + std::to_string(most) + ": " + text);
}

// Options that only make sense together, or not at all.
void CheckCombinations(const Options& options) {
    if (options.demo && options.sitesFile) throw UsageError("--demo en --sites gaan niet samen");
    if (options.adifFile && !options.callSigns.empty()) {
        throw UsageError("--adif en roepnamen als argument gaan niet samen");
    }
    if (options.format == Format::Adif && !options.adifFile) {
        throw UsageError("--format adif vraagt om een logboek: --adif BESTAND");
    }
    if (options.overwrite && options.format != Format::Adif) {
        throw UsageError("--overwrite geldt alleen bij --format adif");
    }
    // A pasted call sign clears nothing: the fields of the station searched
    // before would end up in the next station's contacts.
    if (options.paste && options.format == Format::Adif) {
        throw UsageError("--paste gaat niet samen met --format adif");
    }
    if (options.follow && (options.adifFile || !options.callSigns.empty())) {
        throw UsageError("--follow zoekt de DX-calls op die binnenkomen: geen --adif en geen roepnamen als argument");
    }
    // A followed call sign is typed, as the window's is: a pasted one would
    // clear nothing of the station before.
    if (options.follow && options.paste) throw UsageError("--paste gaat niet samen met --follow");
    if (options.settle && !options.follow) {
        throw UsageError("--settle geldt alleen bij --follow");
    }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool onlyCallSigns = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](const std::string& name) -> std::string {
            if (i + 1 >= args.size()) throw UsageError(name + " verwacht een waarde");
            return args[++i];
        };
        if (onlyCallSigns || arg.empty() || arg[0] != '-') {
            options.callSigns.push_back(arg);
        } else if (arg == "--") {
            onlyCallSigns = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--paste") {
            options.paste = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--sites") {
            options.sitesFile = value(arg);
        } else if (arg == "--format") {
            const std::string format = value(arg);
            if (format == "text") {
                options.format = Format::Text;
            } else if (format == "json") {
                options.format = Format::Json;
            } else if (format == "csv") {
                options.format = Format::Csv;
            } else if (format == "adif") {
                options.format = Format::Adif;
            } else {
                throw UsageError("onbekend formaat: " + format + " (text, json, csv of adif)");
            }
        } else if (arg == "--adif") {
            options.adifFile = value(arg);
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "--pause") {
            options.pause = Seconds(arg, value(arg), kLongestPauseSeconds);
        } else if (arg == "--follow") {
            const std::string address = value(arg);
            options.follow = follow::ParseEndpoint(address);
            if (!options.follow) {
                throw UsageError("--follow verwacht [ADRES:]POORT, zoals 2237 of 239.255.0.1:2237: " + address);
            }
        } else if (arg == "--settle") {
            options.settle = Seconds(arg, value(arg), kLongestSettleSeconds);
        } else {
            throw UsageError("onbekende optie: " + arg);
        }
    }
    if (!options.help) CheckCombinations(options);
    return options;
}

}  // namespace korvex::lookup
