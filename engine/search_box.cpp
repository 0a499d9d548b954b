// The search box's handlers and the two timers of the busy square. None of
// them runs under the step failure rule.
#include "engine/chain.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

// clang-format off
void txtZoekRoepnaam_KeyPress(Form& f, int& KeyAscii) {
    /* 1 */ KeyAscii = static_cast<unsigned char>(Upper(static_cast<char>(KeyAscii)));
    /* 2 */ if (f.weergave.txtZoekRoepnaam == "") CLEARBOXES(f);
    /* 3 */ if (KeyAscii == 13) {
                STARTZOEKEN(f);
                KeyAscii = 0;
            }
}

void txtZoekRoepnaam_Change(Form& f) {
    auto& w = f.weergave;
    /* 1 */ w.lblRoepnaam2 = f.HuidigeRoepnaam;
    // 1a: a replacing call sign that the redirect bounds refuse fills the box without a search.
    /* 1a */ if (f.autoStartSuppressed()) return;
    /* 2 */ if (w.txtZoekRoepnaam.get().size() > 5) STARTZOEKEN(f);
}

void Timer1_Timer(Form& f) {
    auto& w = f.weergave;
    /* 1 */ w.lblVoortgangIndicatorVisible = true;
    /* 2 */ w.Timer2Enabled = true;
    /* 3 */ w.Timer1Enabled = false;
}

void Timer2_Timer(Form& f) {
    auto& w = f.weergave;
    /* 1 */ w.lblVoortgangIndicatorVisible = false;
    /* 2 */ w.Timer1Enabled = true;
    /* 3 */ w.Timer2Enabled = false;
}
// clang-format on

void TypeKey(Form& f, int KeyAscii) {
    if (!f.weergave.txtZoekRoepnaamEnabled) return;  // a disabled box takes no keys
    txtZoekRoepnaam_KeyPress(f, KeyAscii);
    auto& box = f.weergave.txtZoekRoepnaam;
    const Text text = box.get();
    if (KeyAscii == 8) {
        if (!text.empty()) box = text.substr(0, text.size() - 1);
    } else if (KeyAscii >= 32 && KeyAscii != 127 && text.size() < box.maxLength()) {
        box = text + static_cast<char>(KeyAscii);
    }
}

void TypeCallSign(Form& f, const Text& callSign) {
    const long runsBefore = f.startzoekenRuns;
    const auto key = [&f](int KeyAscii) { RunToFirstFailure([&] { TypeKey(f, KeyAscii); }); };
    // Typed behind what a search left in the box, the call sign would not be
    // the one searched.
    auto& box = f.weergave.txtZoekRoepnaam;
    for (std::size_t i = 0; i < box.maxLength() && !box.get().empty() && f.weergave.txtZoekRoepnaamEnabled; ++i) {
        key(8);  // Backspace
    }
    for (const char c : callSign) key(static_cast<unsigned char>(c));
    if (f.startzoekenRuns == runsBefore) key(13);  // Enter
}

}  // namespace korvex
