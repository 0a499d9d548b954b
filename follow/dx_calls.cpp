/*
 * Decodes datagrams, counts them by outcome and passes the accepted ones to rule_, which decides
 * whether a sender has changed. Sender id and call are checked for length and clean UTF-8 before
 * the rule sees them. The caller supplies the time, so no clock is read here.
 */
#include "follow/dx_calls.hpp"

#include "follow/wsjtx_messages.hpp"

namespace korvex::follow {

namespace {

// A text of a message that is taken as it is: null counts as empty.
bool Clean(const Utf8& text, std::size_t longest) { return !text || (text->size() <= longest && IsCleanUtf8(*text)); }

}  // namespace

DxCalls::DxCalls(std::chrono::milliseconds settleTime) : rule_(settleTime) {}

bool DxCalls::Receive(std::string_view datagram, Clock::time_point now) {
    ++counters_.datagrams;
    const ReadResult read = ReadDatagram(datagram);
    if (const auto* error = std::get_if<ReadError>(&read)) {
        switch (*error) {
            case ReadError::Truncated:
                ++counters_.truncated;
                break;
            case ReadError::WrongMagic:
                ++counters_.wrongMagic;
                break;
            case ReadError::OldSchema:
                ++counters_.oldSchema;
                break;
            case ReadError::UnknownType:
                ++counters_.unknownType;
                break;
        }
        return false;
    }
    const Message& message = std::get<Message>(read);
    if (!Clean(message.id, kLongestSenderId)) {
        ++counters_.badSenderId;
        return false;
    }
    // A null id and an empty one both become "", so such senders count as one.
    const std::string sender = message.id.value_or("");
    // Taken before the rule is told anything, so the comparison at the end shows only what this
    // datagram changed.
    const std::size_t before = rule_.sendersChanged();
    if (const auto* status = std::get_if<Status>(&message.body)) {
        // A bad call drops the whole status: the rule does not even learn that the sender is
        // alive.
        if (!Clean(status->dxCall, kLongestDxCall)) {
            ++counters_.badDxCall;
            return false;
        }
        ++counters_.statuses;
        rule_.Heard(sender, status->dxCall.value_or(""), now);
    } else if (std::holds_alternative<Close>(message.body)) {
        ++counters_.others;
        rule_.Closed(sender);
    } else {
        ++counters_.others;
        rule_.Alive(sender, now);
    }
    return rule_.sendersChanged() != before;
}

}  // namespace korvex::follow
