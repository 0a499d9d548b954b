// The web transfer component: the port through which every page is fetched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>

#include "engine/text.hpp"

namespace korvex {

// Data type of GetChunk: the chunk as text, one character per byte.
enum DataType { icString = 0 };

// States reported through StateChanged.
inline constexpr int icError = 11;
inline constexpr int icResponseCompleted = 12;

// The longest answer body a transfer takes in: far above any page of the
// sources, low enough that a server that sends without end cannot fill the
// memory. A longer body fails the transfer with kTooLarge.
inline constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;

// Failure numbers of the transfer component (never 5 or 6, which belong to
// the text primitives). They are raised by OpenURL as StepFailure and
// reported by ResponseCode after state 11.
namespace transfer_failure {
inline constexpr int kHostNotFound = 1001;      // the host name does not resolve (in time)
inline constexpr int kCannotConnect = 1002;     // refused, unreachable, connect time-out
inline constexpr int kTimedOut = 1003;          // the whole transfer took too long
inline constexpr int kConnectionClosed = 1004;  // closed or reset without a whole answer
inline constexpr int kBadAddress = 1005;        // not an http address this component can ask,
                                                // or a redirect to a scheme other than http(s)
inline constexpr int kBusy = 1006;              // Execute while the last answer is still on its way
inline constexpr int kOther = 1007;             // any other failure of the transfer
inline constexpr int kTooLarge = 1008;          // the body is longer than kMaxAnswerBytes
inline constexpr int kBudgetSpent = 1009;       // not started: the search's budget is spent
inline constexpr int kStopped = 1010;           // cut off, or not started: the program is ending
}  // namespace transfer_failure

// GetChunk of a body held whole, read up to read: the next at most size
// characters, in order, and "" once everything has been read; the body's
// memory is let go of once it has been read to its end. A size below 0,
// or a data type other than icString, fails with kInvalidArgument.
inline Text NextChunk(Text& body, std::size_t& read, Number size, DataType type) {
    if (type != icString || size < 0) throw StepFailure(kInvalidArgument, "GetChunk");
    const std::size_t count = std::min(static_cast<std::size_t>(size.value()), body.size() - read);
    Text chunk = body.substr(read, count);
    read += count;
    if (read == body.size()) {
        body = Text();
        read = 0;
    }
    return chunk;
}

class Transfer {
public:
    virtual ~Transfer() = default;

    // Fetches url synchronously and returns the whole body, whatever the
    // HTTP status ("" for a body of no bytes). Raises StepFailure with a
    // transfer_failure number when no answer arrives.
    virtual Text OpenURL(const Text& url) = 0;

    // Sends a request and returns at once. The outcome arrives later, on the
    // window thread and never from inside Execute, as StateChanged(12) or
    // StateChanged(11). requestHeaders holds header lines, each ended by
    // CR LF. Raises StepFailure when the request cannot be sent at all.
    virtual void Execute(const Text& url, const Text& operation, const Text& data, const Text& requestHeaders) = 0;

    // After state 12: the next at most size characters of the body, in
    // order; "" once everything has been read.
    virtual Text GetChunk(Number size, DataType type) = 0;

    // After state 11: a number and a text that describe the failure.
    virtual Number ResponseCode() const = 0;
    virtual Text ResponseInfo() const = 0;

    std::function<void(int state)> StateChanged;
};

}  // namespace korvex
