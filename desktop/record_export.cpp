// Record export ("Kladblok"): the address data of the record on the screen
// into return.txt, opened in the user's text editor; the file is deleted
// again when the window is unloaded. The file is written in UTF-8, the text
// encoding of the Linux desktop, so that an editor reads every accented
// name as it stands on the screen.
#include "codec/windows1252.hpp"
#include "desktop/desktop_services.hpp"
#include "desktop/files.hpp"
#include "engine/captions.hpp"
#include "engine/step_rule.hpp"

namespace korvex {

// clang-format off
void mnuKladblok_Click(Desktop& d) {
    auto& w = d.form.weergave;
    Text tekst;

    /* 1 */ if (w.lblTelefoon2 == kNietsGevonden) w.lblTelefoon2 = "";
    /* 2 */ tekst = w.lblNaam2.get() + kCrLf + w.lblAdres2.get() + kCrLf + w.lblWoonplaats2.get() + kCrLf +
                    w.lblTelefoon2.get() + kCrLf + w.lblEmail2.get() + kCrLf + w.lblHomepage2.get();
            try {
    /* 3 */     OutputFile file(d.places.exportFile);
    /* 4 */     file.Write(Windows1252ToUtf8(tekst + kCrLf));
    /* 5 */     file.Close();
            } catch (const StepFailure&) {
                // A file that cannot be written is reported; no editor is started on it.
    /* 5a */    d.form.dialogs.MsgBox("Het bestand " + Utf8ToWindows1252(d.places.exportFile.string()) +
                                          " kan niet worden geschreven.",
                                      Buttons::OK, "");
                return;
            }
    /* 6 */ d.editor.open(d.places.exportFile);
}
// clang-format on

// Under the step failure rule.
// clang-format off
void Form_Unload(Desktop& d) {
    /* 1 */ STEP(Kill(d.places.exportFile));
    /* 2 */ STEP(d.window.unloadOtherWindows());
}
// clang-format on

}  // namespace korvex
