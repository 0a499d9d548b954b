// The texts the procedures write where a found value would stand: the
// panels' status captions, the Silent Key notice in the address fields and
// the phone lookup's red texts. The procedures write these constants, and
// kNoValueTexts lists every one of them, so that what copies the found
// values somewhere else (a logbook) can tell them from values.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

#include "engine/ascii.hpp"

namespace korvex {

inline constexpr char kFoutInVerbinding[] = "Fout in verbinding";                   // Frame1, Frame3
inline constexpr char kNietGeregistreerd[] = "Roepnaam komt niet voor bij EZ/AT.";  // Frame1
inline constexpr char kGeenReactie[] = "Geen reactie van server";                   // Frame2
inline constexpr char kGeenGegevens[] = "Geen gegevens gevonden";                   // Frame2
inline constexpr char kGeenVermelding[] = "Geen vermelding gevonden";               // Frame3
// The Silent Key notice, in lblNaam2, lblAdres2 and lblWoonplaats2.
inline constexpr char kZoekactieGestaakt[] = "Zoekactie verder gestaakt, betreft Silent Key";
inline constexpr char kGegevensNietJuist[] = "Als deze gegevens niet juist zijn,";
inline constexpr char kKontaktMetKADOLT[] = "neem dan kontakt op met KADOLT";
inline constexpr char kNietOpgezocht[] = "Niet opgezocht";  // lblTelefoon2
inline constexpr char kNietsGevonden[] = "Niets gevonden";  // lblTelefoon2

inline constexpr const char* kNoValueTexts[] = {
    kFoutInVerbinding,  kNietGeregistreerd, kGeenReactie,      kGeenGegevens,  kGeenVermelding,
    kZoekactieGestaakt, kGegevensNietJuist, kKontaktMetKADOLT, kNietOpgezocht, kNietsGevonden,
};

// Whether a field's text is one of them (blanks around it aside) rather
// than a value found.
inline bool IsNoValueText(std::string_view text) {
    text = TrimBlanks(text);
    return std::any_of(std::begin(kNoValueTexts), std::end(kNoValueTexts),
                       [text](const char* noValue) { return text == noValue; });
}

}  // namespace korvex
