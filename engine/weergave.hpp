// The display record: one field for each display control of the main window.
//
// Writing a field is writing the window: every observer (a Qt window, the
// headless lookup tool) is told at once, inside the assignment. A field that
// is set to the value it already holds does not change and tells nobody.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "engine/text.hpp"

namespace korvex {

template <class T>
class Field {
public:
    using Observer = std::function<void(const T&)>;

    explicit Field(T initial = T{}) : value_(std::move(initial)) {}
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT: reads like the control

    Field& operator=(T value) {
        if (value == value_) return *this;
        value_ = std::move(value);
        for (const auto& observer : observers_) observer(value_);
        return *this;
    }

    void observe(Observer observer) { observers_.push_back(std::move(observer)); }

    template <class U>
    friend bool operator==(const Field& field, const U& other) {
        return field.value_ == other;
    }

private:
    T value_;
    std::vector<Observer> observers_;
};

// A single-line text box with a character limit that also cuts text set by
// the program. After every change of its text, the observers are told first
// (so a window shows the new text), then the box's change handling runs,
// before the assignment returns.
class TextBox {
public:
    explicit TextBox(std::size_t maxLength) : maxLength_(maxLength) {}
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    const Text& get() const { return text_.get(); }
    operator const Text&() const { return text_.get(); }  // NOLINT: reads like the control
    std::size_t maxLength() const { return maxLength_; }

    TextBox& operator=(const Text& text) {
        const Text cut = text.substr(0, maxLength_);
        if (cut == text_.get()) return *this;
        text_ = cut;
        if (onChange) onChange();
        return *this;
    }

    void observe(Field<Text>::Observer observer) { text_.observe(std::move(observer)); }

    template <class U>
    friend bool operator==(const TextBox& box, const U& other) {
        return box.get() == other;
    }

    // The box's change handling.
    std::function<void()> onChange;

private:
    std::size_t maxLength_;
    Field<Text> text_;
};

// Something that happens to a control without changing a value of it.
class Signal {
public:
    void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }
    void operator()() const {
        for (const auto& observer : observers_) observer();
    }

private:
    std::vector<std::function<void()>> observers_;
};

enum class ForeColor { Default, Red, Black };

struct Weergave {
    // Licence panel (Frame1).
    Field<Text> lblRoepnaam2;
    Field<Text> lblMachtiging2;
    Field<Text> lblBeginMachtiging2;
    Field<Text> lblEindeMachtiging2;
    // Personal panel (Frame2).
    Field<Text> lblVoornaam2;
    Field<Text> lblEmail2;
    Field<Text> lblHomepage2;
    Field<Text> lblAX252;
    // Address panel (Frame3).
    Field<Text> lblNaam2;
    Field<Text> lblAdres2;
    Field<Text> lblWoonplaats2;
    Field<Text> lblLand2;
    Field<Text> lblTelefoon2;
    Field<ForeColor> lblTelefoon2ForeColor{ForeColor::Default};
    Field<Text> lblRegio2;
    // Status captions of the three panels, shown in red.
    Field<Text> Frame1;
    Field<Text> Frame2;
    Field<Text> Frame3;
    // Progress line and busy square.
    Field<Text> lblVoortgang;
    Field<bool> lblVoortgangIndicatorVisible{false};
    // Search box.
    TextBox txtZoekRoepnaam{6};
    Field<bool> txtZoekRoepnaamEnabled{true};
    Signal txtZoekRoepnaamSetFocus;
    // Export command and the two timers of the busy square.
    Field<bool> mnuKladblokEnabled{false};
    Field<bool> Timer1Enabled{false};
    Field<bool> Timer2Enabled{false};
    // The raw association response, in a box outside the visible area.
    Field<Text> Text1{"Text1"};
};

}  // namespace korvex
