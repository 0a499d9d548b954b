// What the fictional sources know, record by record: the raw texts that go
// into their pages. Call signs are keys exactly as a request carries them
// (case-sensitive; "PA8NU " ends in a blank).
#pragma once

#include <string>

namespace korvex::simulator::records {

// Licence registry.
struct Licence {
    std::string callSign;
    std::string klasse;     // licence class, one character
    std::string verlening;  // date of issue, "dd-mm-yy"
    std::string einde;      // end date, "dd-mm-yy", or a word such as "onbepaald"
};

// Amateur database; texts as they stand in the page (hyphens included).
struct Amateur {
    std::string callSign;
    std::string voornaam;
    std::string email;
    std::string website;  // without scheme
    std::string packetRadio;
    std::string opmerkingen;
};

// Satellite-amateur alias directory.
struct Alias {
    std::string callSign;
    std::string address;  // begins with the call sign
};

// Association callbook; texts as they stand in the page, character
// references and hyphens included.
struct Member {
    std::string callSign;
    std::string name;
    std::string address;  // or "newcall=" and the replacing call sign
    std::string city;     // postcode (six characters), a blank, the place
    std::string country;
    std::string region;
    std::string validation;
    bool tabAfterName = false;  // the name line ends in a blank and a TAB
};

// Phone directory: found by the name, the place and the street's first
// character that the program asks with.
struct Subscriber {
    std::string name;    // as asked (the callbook's name as shown)
    std::string place;   // as asked (the city from its 8th character)
    std::string street;  // as asked (the address's first character)
    std::string listedName;
    std::string number;   // 11 characters
    std::string address;  // as the callbook's address is shown
    std::string postcodePlace;
};

// The record for callSign, or nullptr.
const Licence* FindLicence(const std::string& callSign);
const Amateur* FindAmateur(const std::string& callSign);
const Alias* FindAlias(const std::string& callSign);
const Member* FindMember(const std::string& callSign);
const Subscriber* FindSubscriber(const std::string& name, const std::string& place, const std::string& street);
// Whether the registry's server fails for this call sign with its own
// "Object not found!" page.
bool RegistryFails(const std::string& callSign);

}  // namespace korvex::simulator::records
