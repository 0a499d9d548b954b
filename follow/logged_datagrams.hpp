// The two datagrams in which a digital-mode program tells that a contact
// was logged, as the forward reads and fills them: QSO Logged (type 5),
// whose Name field can be set, and Logged ADIF (type 12), whose ADIF text
// can be filled. Both are changed by putting a new value in place of the
// bytes of that one field: every other byte (the header, each other field
// as it was encoded, nulls, fields of newer schemas behind the last one
// known) stays as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "follow/wsjtx_messages.hpp"

namespace korvex::follow {

struct LoggedDatagram {
    MessageType type = MessageType::QsoLogged;  // QsoLogged or LoggedAdif
    std::uint32_t schema = 0;
    std::string senderId;
    // The DX call of the contact (type 5), or the CALL of its ADIF record
    // (type 12), as sent.
    std::string dxCall;
    // The field that is filled: the Name (type 5) or the ADIF text (type
    // 12), nullopt for the null string.
    Utf8 value;
    // Where that field stands in the datagram: from its length to behind
    // its last byte.
    std::size_t fieldBegins = 0;
    std::size_t fieldEnds = 0;
};

// A QSO Logged or Logged ADIF datagram read up to the field that is filled
// (for type 12 the CALL of its record found too); nullopt for any other
// datagram, or one that cannot be read that far.
std::optional<LoggedDatagram> ReadLoggedDatagram(std::string_view datagram);

// The datagram with value (nullopt: the null string) in place of the field
// that is filled.
std::string WithValue(std::string_view datagram, const LoggedDatagram& logged, const Utf8& value);

// The sender id of any datagram of these programs, whatever its type (the
// replies and commands that a logbook program sends to one); nullopt when
// the datagram ends before it, or is none of theirs.
std::optional<Utf8> ReadSenderId(std::string_view datagram);

}  // namespace korvex::follow
