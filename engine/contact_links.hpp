// The e-mail and homepage labels of the personal panel act as links: a mouse
// move over one that shows something gives it a tool tip naming the call
// sign and shows the hand pointer; a click hands its address to the shell.
// An empty label does nothing. These functions hold the decisions; the
// window only carries them out.
#pragma once

#include <optional>

#include "engine/form.hpp"
#include "engine/text.hpp"

namespace korvex {

enum class ContactLink { Email, Homepage };

// The caption of the link's label.
const Text& LinkCaption(const Form& f, ContactLink link);

// A mouse move over the link's label: the tool tip the label then carries,
// with the hand pointer; nothing when the label is empty (the tool tip and
// the pointer stay as they are).
std::optional<Text> LinkHover(const Form& f, ContactLink link);

// A click on the link's label: the address to open ("Mailto:" + e-mail or
// "http://" + homepage); nothing when the label is empty.
std::optional<Text> LinkAddress(const Form& f, ContactLink link);

// A click on the link's label: opens its address through the shell port.
void LinkClick(Form& f, ContactLink link);

}  // namespace korvex
