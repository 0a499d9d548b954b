// The display record: one field for each display control of the main window.
//
// Writing a field is writing the window: every observer (a Qt window, the
// headless lookup tool) is told at once, inside the assignment. A field that
// is set to the value it already holds does not change and tells nobody.
// An observer is told for as long as the Subscription that observe gave
// for it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "engine/text.hpp"

namespace korvex {

namespace detail {

// What a subscription lets go of.
class ObserverList {
public:
    virtual ~ObserverList() = default;
    virtual void remove(std::uint64_t id) = 0;
};

}  // namespace detail

// An observer told of a field, a text box or a signal for as long as this
// lives and no longer; it may outlive what it observes. Move-only.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::ObserverList> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}
    ~Subscription() { cancel(); }
    Subscription(Subscription&& other) noexcept : list_(std::move(other.list_)), id_(other.id_) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            list_ = std::move(other.list_);
            id_ = other.id_;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // The observer is told nothing more, not even of a change being told
    // right now.
    void cancel() {
        if (const auto list = list_.lock()) list->remove(id_);
        list_.reset();
    }

private:
    std::weak_ptr<detail::ObserverList> list_;
    std::uint64_t id_ = 0;
};

namespace detail {

// The observers of one field or signal, told in the order they came. An
// observer may subscribe or cancel while they are told: one that comes is
// told from the next change on, one that goes is not told any more.
template <class... Args>
class Observers final : public ObserverList {
public:
    using Observer = std::function<void(Args...)>;

    static Subscription add(std::shared_ptr<Observers>& observers, Observer observer) {
        if (observers == nullptr) observers = std::make_shared<Observers>();
        const std::uint64_t id = observers->nextId_++;
        observers->entries_.push_back({id, std::move(observer)});
        return Subscription(observers, id);
    }

    void tell(const Args&... args) {
        struct Telling {
            Observers& observers;
            explicit Telling(Observers& o) : observers(o) { ++observers.telling_; }
            ~Telling() {
                if (--observers.telling_ == 0) observers.prune();
            }
        } telling(*this);
        // A deque keeps its entries in place while more are added.
        for (std::size_t i = 0, count = entries_.size(); i < count; ++i) {
            if (!entries_[i].gone) entries_[i].observer(args...);
        }
    }

    void remove(std::uint64_t id) override {
        for (Entry& entry : entries_) {
            if (entry.id == id) entry.gone = true;
        }
        if (telling_ == 0) prune();
    }

private:
    struct Entry {
        std::uint64_t id;
        Observer observer;
        bool gone = false;  // cancelled; let go of once nothing is being told
    };

    void prune() {
        std::erase_if(entries_, [](const Entry& entry) { return entry.gone; });
    }

    std::deque<Entry> entries_;
    std::uint64_t nextId_ = 1;
    int telling_ = 0;  // tell calls running inside each other
};

}  // namespace detail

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
        if (observers_ != nullptr) observers_->tell(value_);
        return *this;
    }

    // observer is told of every change for as long as the subscription
    // lives.
    Subscription observe(Observer observer) { return Observers::add(observers_, std::move(observer)); }

    template <class U>
    friend bool operator==(const Field& field, const U& other) {
        return field.value_ == other;
    }

private:
    using Observers = detail::Observers<const T&>;

    T value_;
    std::shared_ptr<Observers> observers_;  // made for the first observer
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

    Subscription observe(Field<Text>::Observer observer) { return text_.observe(std::move(observer)); }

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
    Subscription observe(std::function<void()> observer) {
        return detail::Observers<>::add(observers_, std::move(observer));
    }
    void operator()() const {
        if (observers_ != nullptr) observers_->tell();
    }

private:
    std::shared_ptr<detail::Observers<>> observers_;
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
