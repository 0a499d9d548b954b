// News bulletin: news.txt from the maker's site.
#include "online/news.hpp"

#include "engine/shown_text.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

// Under the step failure rule.
// clang-format off
void mnuHelpNieuws_Click(Form& f) {
    Text news;

    /* 1 */ STEP(news = f.Inet.OpenURL("http://" + f.sites.mervik + "/software/korvex/news.txt"));
            // 1a: the title's ten characters and what a box shows of the text; no more is ever laid out.
    /* 1a */ STEP(news = ShownCut(news, 10 + kMaxShownCharacters));
    /* 2 */ if (HELD(Or(Left(news, 9) == "<!DOCTYPE", news == ""))) {
    /* 3 */     STEP(f.dialogs.MsgBox("Er is geen nieuws.", Buttons::OK, "Korvex nieuws"));
            } else {
    /* 4 */     STEP(f.dialogs.MsgBox(Mid(news, 11), Buttons::OK, "Korvex Nieuws " + Left(news, 10)));
            }
}
// clang-format on

}  // namespace korvex
