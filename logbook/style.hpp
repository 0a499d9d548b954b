// How a logbook is written back: in which form, and how the values that a
// search found are written into its contacts.
#pragma once

namespace korvex::logbook {

// ADIF's two forms: tagged text (.adi) and XML (.adx).
enum class FileFormat { Adi, Adx };

// How found texts are written into an ADI file's fields: ASCII (strict
// ADIF) or UTF-8 with lengths in bytes.
enum class Charset { Ascii, Utf8 };

// How ADDRESS is written: its parts on one line joined by ", ", or each on
// a line of its own (CR LF).
enum class AddressLines { One, Multiple };

struct FoundStyle {
    FileFormat format = FileFormat::Adi;
    Charset charset = Charset::Ascii;  // for Adi
    AddressLines address = AddressLines::One;
};

}  // namespace korvex::logbook
