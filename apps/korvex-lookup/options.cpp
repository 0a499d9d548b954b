#include "options.hpp"

namespace korvex::lookup {

const char* const kUsage =
    "Gebruik: korvex-lookup [--sites BESTAND] [--format text|json|csv] [--paste] [ROEPNAAM ...]\n"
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
    "  --help            deze tekst\n"
    "\n"
    "JSON-sleutels: invoer, HuidigeRoepnaam, txtZoekRoepnaam, lblRoepnaam2, lblMachtiging2,\n"
    "lblBeginMachtiging2, lblEindeMachtiging2, lblVoornaam2, lblEmail2, lblHomepage2,\n"
    "lblAX252, lblNaam2, lblAdres2, lblWoonplaats2, lblLand2, lblRegio2, lblTelefoon2,\n"
    "lblTelefoon2Kleur (standaard, rood of zwart), Frame1, Frame2, Frame3, lblVoortgang,\n"
    "Text1, berichten (de teksten van de getoonde meldingen), zoekend (true als het\n"
    "wachten werd opgegeven terwijl er nog gezocht werd: na 10 x TIMEOUT + 5 seconden\n"
    "per roepnaam, herstarts voor een vervangende roepnaam inbegrepen).\n"
    "\n"
    "Afsluitcode 0 als elke zoekopdracht gelopen heeft, 1 als een record niet in het\n"
    "geheugen paste, 2 bij een fout in het gebruik.\n";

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
            } else {
                throw UsageError("onbekend formaat: " + format + " (text, json of csv)");
            }
        } else {
            throw UsageError("onbekende optie: " + arg);
        }
    }
    return options;
}

}  // namespace korvex::lookup
