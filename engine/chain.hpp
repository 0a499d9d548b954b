// The procedures of the search chain and of the search box.
//
// Under the step failure rule (never pass a failure to their caller):
// STARTZOEKEN, IVW, KADOLT, VERON, Inet1_StateChanged, TELEFOON.
// Without it (stop at their first failure and pass it on): EINDEZOEKEN,
// CLEARBOXES, ReplaceEm and the handlers of the search box and the timers.
#pragma once

#include "engine/form.hpp"

namespace korvex {

// Search start, end and clearing.
void STARTZOEKEN(Form& f);
void EINDEZOEKEN(Form& f);
void CLEARBOXES(Form& f);

// The sources, in the order of the chain.
void IVW(Form& f);
void KADOLT(Form& f);
void VERON(Form& f);
void Inet1_StateChanged(Form& f, int State);
void ReplaceEm(Form& f);
void TELEFOON(Form& f);

// Search box and busy square. KeyAscii is the key's Windows-1252 character
// code; the handler may replace it, or set it to 0 to keep the key from the
// box.
void txtZoekRoepnaam_KeyPress(Form& f, int& KeyAscii);
void txtZoekRoepnaam_Change(Form& f);
void Timer1_Timer(Form& f);
void Timer2_Timer(Form& f);

// Typing one key into the search box as a keyboard would: the key-press
// handling first, then the key's effect on the box (a character is added
// while the box holds fewer than six, Backspace deletes the last one, other
// control codes do nothing).
void TypeKey(Form& f, int KeyAscii);

// Typing a call sign into the search box as a user does: what a search
// left in the box (the short replacing call sign of a "newcall=" answer,
// or one that was not searched again) deleted with Backspace first, then
// the call sign key by key, then Enter unless typing it started
// STARTZOEKEN by itself. Each key is a handler of its own: one that fails
// ends there, and the next key still comes.
void TypeCallSign(Form& f, const Text& callSign);

}  // namespace korvex
