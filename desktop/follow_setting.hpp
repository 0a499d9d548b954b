// Whether the window follows the digital-mode program, and where: kept in
// a section of its own of korvex.ini, which the position store leaves
// alone.
//
//   [FOLLOW]
//   ENABLED=1               ; 1 follows from the start, 0 does not
//   ADDRESS=127.0.0.1:2237  ; [ADDRESS:]PORT, as WSJT-X's UDP Server is set
//   SETTLE=1.5              ; seconds a DX call stands before it is searched
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/text.hpp"
#include "follow/settle_rule.hpp"
#include "follow/udp_socket.hpp"

namespace korvex {

struct FollowSetting {
    bool enabled = false;
    follow::Endpoint endpoint;
    std::chrono::milliseconds settle = follow::SettleRule::kDefaultSettleTime;
    friend bool operator==(const FollowSetting&, const FollowSetting&) = default;
};

inline const Text kFollowSection = "FOLLOW";

// The setting in the file; what is absent or malformed keeps its default.
FollowSetting ReadFollowSetting(const std::string& iniFile);
// Stores whether following is on and its address (SETTLE is only read).
void WriteFollowSetting(const std::string& iniFile, const FollowSetting& setting);

// The window's command line: "--follow [ADDRESS:]PORT" and "--settle
// SECONDS" on top of the stored setting, for this run only (nullopt when
// neither is given). Throws std::invalid_argument with a Dutch line for an
// unknown argument or a malformed value.
std::optional<FollowSetting> FollowArguments(const std::vector<std::string>& arguments, FollowSetting stored);

}  // namespace korvex
