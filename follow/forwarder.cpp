#include "follow/forwarder.hpp"

#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/ascii.hpp"
#include "files/file_error.hpp"
#include "follow/follow_search.hpp"
#include "follow/logged_fill.hpp"

namespace korvex::follow {

namespace {

// Larger than any UDP datagram.
constexpr std::size_t kBufferSize = 65536;
// Replies read each time a forward socket is ready.
constexpr int kRepliesPerTurn = 64;
// Sender ids whose address is kept; one more pushes out the one heard from
// longest ago.
constexpr std::size_t kMostSenderAddresses = 64;
constexpr std::size_t kLongestSenderId = 64;
// Records written to the log that are remembered, so that one sent twice
// is written once.
constexpr std::size_t kRememberedRecords = 64;
// How long a send waits for room in a full socket buffer.
constexpr int kRoomWaitMs = 100;

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Sends one datagram, waiting a moment for room when the socket's buffer
// is full; the errno of the failure, 0 when it went.
int SendDatagram(int fd, std::string_view datagram, const sockaddr_in* to = nullptr) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t n = to == nullptr ? send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL)
                                        : sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                                 reinterpret_cast<const sockaddr*>(to), sizeof *to);
        if (n >= 0) return 0;
        if (errno == EINTR) {
            --attempt;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        pollfd room{fd, POLLOUT, 0};
        poll(&room, 1, kRoomWaitMs);
    }
    return EAGAIN;
}

}  // namespace

std::optional<Endpoint> ParseForwardAddress(std::string_view text, const Endpoint& listening) {
    const std::optional<Endpoint> to = ParseEndpoint(text);
    if (!to) return std::nullopt;
    const bool listened =
        to->port == listening.port && (to->address == listening.address || listening.address == 0 || to->address == 0);
    if (listened) return std::nullopt;
    return to;
}

struct Forwarder::Target {
    Endpoint to;
    UniqueFd fd;
    std::unique_ptr<EventLoop::SocketWatch> watch;
    bool refused = false;
    // Whether a refusal came after the last datagram sent: one comes back
    // only after its datagram has gone.
    bool refusedSinceSend = false;
    bool told = false;
};

Forwarder::Forwarder(EventLoop& events, const ForwardSetting& setting, std::chrono::milliseconds wait, int replyFd,
                     Hooks hooks)
    : events_(events), setting_(setting), wait_(wait), replyFd_(replyFd), hooks_(std::move(hooks)) {
    for (const Endpoint& to : setting_.to) {
        auto target = std::make_unique<Target>();
        target->to = to;
        target->fd.reset(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!target->fd) throw FollowError("kan niet doorsturen naar " + to.text() + ": " + std::strerror(errno));
        const int fd = target->fd.get();
        if (to.multicast()) {
            // A group is sent to on this computer only, unless an
            // interface is named.
            ip_mreqn onLoopback{};
            onLoopback.imr_ifindex =
                static_cast<int>(if_nametoindex(to.interface.empty() ? "lo" : to.interface.c_str()));
            setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &onLoopback, sizeof onLoopback);
            const unsigned char one = 1;
            setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
        }
        // Connected: only that address's replies come in, and a refusal
        // (ICMP port unreachable) is told on the next send.
        const sockaddr_in address = SocketAddress(to);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw FollowError("kan niet doorsturen naar " + to.text() + ": " + std::strerror(errno));
        }
        Target* t = target.get();
        target->watch = events_.watchSocket(fd, EventLoop::kReadable, [this, t](int) { reply(*t); });
        targets_.push_back(std::move(target));
    }
    if (setting_.log) log_ = std::make_unique<logbook::AdiLog>(*setting_.log);
    holdTimer_ = events_.createSingleShotTimer([this] { release(); });
    pairTimer_ = events_.createSingleShotTimer([this] { tellPending(); });
}

Forwarder::~Forwarder() = default;

void Forwarder::received(std::string_view datagram, const sockaddr_in& from) {
    rememberSender(datagram, from);
    const std::optional<LoggedDatagram> logged = ReadLoggedDatagram(datagram);
    if (!logged) {
        sendOn(datagram);
        return;
    }
    const std::optional<Text> callSign = FollowedCallSign(logged->dxCall);
    if (!callSign) {
        // No station the sources know: it goes on as it came.
        sendFilled(Held{std::string(datagram), *logged, "", Clock::now()}, nullptr);
        return;
    }
    held_.push_back(Held{std::string(datagram), *logged, *callSign, Clock::now() + wait_});
    if (hooks_.found(*callSign) == nullptr) hooks_.search(*callSign);
    release();
}

void Forwarder::searchEnded(const Text&) { release(); }

// Each contact goes on once its search has ended or its wait is over,
// never before one of the same call sign that came before it.
void Forwarder::release() {
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < held_.size();) {
        const Text& callSign = held_[i].callSign;
        const bool earlier = std::any_of(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(i),
                                         [&](const Held& h) { return h.callSign == callSign; });
        const DisplayTexts* found = earlier ? nullptr : hooks_.found(callSign);
        if (earlier || (found == nullptr && now < held_[i].until)) {
            ++i;
            continue;
        }
        const Held held = std::move(held_[i]);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        sendFilled(held, found);
        i = 0;  // what it let go of may have let others go
    }
    armHoldTimer();
}

void Forwarder::armHoldTimer() {
    if (held_.empty()) {
        holdTimer_->stop();
        return;
    }
    const auto first =
        std::min_element(held_.begin(), held_.end(), [](const Held& a, const Held& b) { return a.until < b.until; });
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first->until - Clock::now());
    holdTimer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

void Forwarder::sendFilled(const Held& held, const DisplayTexts* found) {
    FilledDatagram filled = FillLogged(held.datagram, held.logged, found, setting_.charset);
    const std::uint64_t sentBefore = counters_.forwarded;
    sendOn(filled.datagram);
    // Counted as the forwarded ones are: once for each address it went to.
    if (!filled.filled.empty()) counters_.filled += counters_.forwarded - sentBefore;
    contactGone(held.logged, std::move(filled.filled), filled.record);
}

void Forwarder::sendOn(std::string_view datagram) {
    for (auto& target : targets_) {
        int error = SendDatagram(target->fd.get(), datagram);
        // A refusal that an ICMP message reported for the datagram before
        // is told on this send, which then did not go: it is tried again.
        if (error == ECONNREFUSED) {
            refusedBy(*target, error);
            error = SendDatagram(target->fd.get(), datagram);
        }
        if (error == 0) {
            ++counters_.forwarded;
            // The address takes datagrams again once one has gone without
            // a refusal coming back before the next.
            if (!target->refusedSinceSend) target->refused = false;
            target->refusedSinceSend = false;
            continue;
        }
        refusedBy(*target, error);
    }
}

void Forwarder::refusedBy(Target& target, int error) {
    ++counters_.refused;
    target.refused = true;
    target.refusedSinceSend = true;
    if (target.told || !hooks_.told) return;
    target.told = true;
    hooks_.told(
        "doorsturen naar " + target.to.text() + " lukt niet: " +
        (error == ECONNREFUSED ? std::string("daar luistert geen programma") : std::string(std::strerror(error))) +
        " (elk bericht wordt opnieuw geprobeerd)");
}

void Forwarder::reply(Target& target) {
    std::string buffer(kBufferSize, '\0');
    for (int i = 0; i < kRepliesPerTurn; ++i) {
        const ssize_t n = recv(target.fd.get(), buffer.data(), buffer.size(), MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ECONNREFUSED) {
                refusedBy(target, ECONNREFUSED);  // a datagram sent before was refused
                continue;
            }
            return;
        }
        if (static_cast<std::size_t>(n) > buffer.size()) {
            ++counters_.strayReplies;
            continue;
        }
        const std::string_view datagram(buffer.data(), static_cast<std::size_t>(n));
        const std::optional<Utf8> id = ReadSenderId(datagram);
        const auto sender = !id ? senders_.end() : std::find_if(senders_.begin(), senders_.end(), [&](const auto& s) {
            return s.id == id->value_or("");
        });
        if (sender == senders_.end()) {
            ++counters_.strayReplies;
            continue;
        }
        if (SendDatagram(replyFd_, datagram, &sender->address) == 0) ++counters_.replies;
    }
}

void Forwarder::rememberSender(std::string_view datagram, const sockaddr_in& from) {
    const std::optional<Utf8> id = ReadSenderId(datagram);
    if (!id) return;
    const std::string sender = id->value_or("");
    if (sender.size() > kLongestSenderId || !IsCleanUtf8(sender)) return;
    const auto known = std::find_if(senders_.begin(), senders_.end(), [&](const auto& s) { return s.id == sender; });
    if (known != senders_.end()) {
        if (known + 1 == senders_.end() && SameAddress(known->address, from)) return;
        senders_.erase(known);
    } else if (senders_.size() >= kMostSenderAddresses) {
        senders_.erase(senders_.begin());
    }
    senders_.push_back({sender, from});
}

void Forwarder::contactGone(const LoggedDatagram& logged, std::vector<std::string> filled, const std::string& record) {
    const Clock::time_point now = Clock::now();
    if (logged.type == MessageType::QsoLogged) {
        pending_.push_back({logged.senderId, logged.dxCall, std::move(filled), now + kPairTime});
        pairTimer_->start(static_cast<int>(kPairTime.count()));
        return;
    }
    LoggedContact contact{logged.dxCall, {}};
    const auto pair = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
        return p.senderId == logged.senderId && EqualNoCase(p.dxCall, logged.dxCall);
    });
    if (pair != pending_.end()) {
        contact.filled = std::move(pair->filled);
        pending_.erase(pair);
    }
    for (std::string& name : filled) {
        if (std::find(contact.filled.begin(), contact.filled.end(), name) == contact.filled.end()) {
            contact.filled.push_back(std::move(name));
        }
    }
    writeLog(record);
    if (hooks_.logged) hooks_.logged(contact);
}

// The QSO Logged messages whose Logged ADIF has not come in kPairTime are
// told alone.
void Forwarder::tellPending() {
    const Clock::time_point now = Clock::now();
    std::vector<Pending> due;
    std::erase_if(pending_, [&](Pending& p) {
        if (now < p.until) return false;
        due.push_back(std::move(p));
        return true;
    });
    if (!pending_.empty()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().until - now);
        pairTimer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
    }
    for (Pending& p : due) {
        if (hooks_.logged) hooks_.logged({p.dxCall, std::move(p.filled)});
    }
}

void Forwarder::writeLog(const std::string& record) {
    if (!log_ || record.empty()) return;
    if (std::find(loggedKeys_.begin(), loggedKeys_.end(), record) != loggedKeys_.end()) return;
    try {
        log_->append(record);
        logTrouble_.clear();
    } catch (const FileError& e) {
        const bool first = logTrouble_.empty();
        logTrouble_ = "gelogde verbinding niet bewaard in " + log_->path().string() + ": " + std::strerror(e.error());
        if (first && hooks_.told) hooks_.told(logTrouble_);
        return;
    }
    loggedKeys_.push_back(record);
    if (loggedKeys_.size() > kRememberedRecords) loggedKeys_.erase(loggedKeys_.begin());
}

std::vector<std::string> Forwarder::troubles() const {
    std::vector<std::string> troubles;
    for (const auto& target : targets_) {
        if (target->refused) troubles.push_back("doorsturen naar " + target->to.text() + " geweigerd");
    }
    if (!logTrouble_.empty()) troubles.push_back(logTrouble_);
    return troubles;
}

}  // namespace korvex::follow
