// Whether the window follows the digital-mode program, and where: kept in
// a section of its own of korvex.ini, which the position store leaves
// alone.
//
//   [FOLLOW]
//   ENABLED=1               ; 1 follows from the start, 0 does not
//   ADDRESS=127.0.0.1:2237  ; [ADDRESS:]PORT, as WSJT-X's UDP Server is set
//   SETTLE=1.5              ; seconds a DX call stands before it is searched
//   FORWARD=2238,127.0.0.1:2239  ; where every datagram is forwarded to
//   LOG=/home/op/gelogd.adi      ; the ADI file logged contacts are appended to
//   CHARSET=ascii           ; or utf-8: the found texts of a forwarded Logged ADIF
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text.hpp"
#include "follow/forwarder.hpp"
#include "follow/settle_rule.hpp"
#include "follow/udp_socket.hpp"

namespace korvex {

struct FollowSetting {
    bool enabled = false;
    follow::Endpoint endpoint;
    std::chrono::milliseconds settle = follow::SettleRule::kDefaultSettleTime;
    follow::ForwardSetting forward;
    friend bool operator==(const FollowSetting&, const FollowSetting&) = default;
};

inline const Text kFollowSection = "FOLLOW";

// The setting in the file; what is absent or malformed keeps its default.
FollowSetting ReadFollowSetting(const std::string& iniFile);
// Stores whether following is on, its address, the forward addresses and
// the log (SETTLE and CHARSET are only read; FORWARD and LOG are written
// once they have had a value).
void WriteFollowSetting(const std::string& iniFile, const FollowSetting& setting);

// The forward addresses as the user writes them: ports or ADDRESS:PORT,
// separated by commas or blanks, at most ForwardSetting::kMostAddresses,
// none of them the address listened on. Throws std::invalid_argument with
// the Dutch reason.
std::vector<follow::Endpoint> ParseForwardList(std::string_view text, const follow::Endpoint& listening);
// "127.0.0.1:2238, 127.0.0.1:2239"
std::string ForwardListText(const std::vector<follow::Endpoint>& to);

// The window's command line: "--follow [ADDRESS:]PORT", "--settle
// SECONDS", "--forward [ADDRESS:]PORT" (again for each address) and "--log
// FILE" on top of the stored setting, for this run only (nullopt when none
// is given; --forward and --log replace the stored ones). Throws
// std::invalid_argument with a Dutch line for an unknown argument or a
// malformed value.
std::optional<FollowSetting> FollowArguments(const std::vector<std::string>& arguments, FollowSetting stored);

}  // namespace korvex
