// The desktop services of the main window: the window position store and
// caption, the export of the record to the text editor with the clean-up
// at exit, and the Web menu, About box and Close. Plain C++ over the ports
// below, which the window implements.
//
// Without the step failure rule (they stop at their first failure and pass
// it on): Initialisatie, Form_QueryUnload, mnuKladblok_Click and the menu
// commands. Under it: Form_Unload.
#pragma once

#include <filesystem>
#include <string>

#include "desktop/file_places.hpp"
#include "engine/form.hpp"
#include "engine/text.hpp"

namespace korvex {

// The operations of the main window that the desktop services use.
class FormWindow {
public:
    virtual ~FormWindow() = default;
    // The position of the window's outer frame on the screen, in twips
    // (15 to a pixel).
    virtual double Left() const = 0;
    virtual void SetLeft(double twips) = 0;
    virtual double Top() const = 0;
    virtual void SetTop(double twips) = 0;
    virtual bool isMinimised() const = 0;
    // Back to the normal state from minimised.
    virtual void restoreNormal() = 0;
    virtual void SetCaption(const Text& caption) = 0;
    // Closes the window: its query-unload and unload steps run, and the
    // program ends.
    virtual void Unload() = 0;
    // Unloads every window of the program that is still loaded besides
    // the main window (which is being unloaded).
    virtual void unloadOtherWindows() = 0;
};

// Opens a file in the user's text editor: the desktop's default
// application for plain text, started without waiting for it.
class TextEditor {
public:
    virtual ~TextEditor() = default;
    virtual void open(const std::filesystem::path& file) = 0;
};

struct Desktop {
    Form& form;
    FormWindow& window;
    TextEditor& editor;
    const FilePlaces places;
    // The settings file's path, as the file system takes it; "" until
    // Initialisatie has run.
    std::string IniBestand;
};

// Where the window stands when no position is stored: this many twips
// from the left and the top edge of the screen.
inline constexpr double kStartPositionTwips = 250;

// Window position store and caption.
void Initialisatie(Desktop& d);
void Form_QueryUnload(Desktop& d);

// Record export and the clean-up at unload.
void mnuKladblok_Click(Desktop& d);
void Form_Unload(Desktop& d);

// Web menu, About box and Close.
void mnuEZAT_Click(Desktop& d);
void mnuKADOLTHome_Click(Desktop& d);
void mnuMERVIK_Click(Desktop& d);
void mnuVeron_Click(Desktop& d);
void mnuVRZA_Click(Desktop& d);
void mnuHelpOver_Click(Desktop& d);
void mnuSluiten_Click(Desktop& d);

}  // namespace korvex
