#include "desktop/modFunctions.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>

#include "codec/windows1252.hpp"
#include "desktop/spawn_attributes.hpp"
#include "engine/ascii.hpp"
#include "engine/text.hpp"
#include "files/unique_fd.hpp"

extern char** environ;

namespace korvex {

namespace {

bool HasControlCharacter(const Text& text) { return std::any_of(text.begin(), text.end(), IsControl); }

std::optional<QUrl> MailUrl(const Text& address) {
    if (address.empty() || HasControlCharacter(address)) return std::nullopt;
    const QByteArray utf8 = QByteArray::fromStdString(Windows1252ToUtf8(address));
    // toPercentEncoding leaves letters, digits and "-._~" as they are.
    const QByteArray encoded = utf8.toPercentEncoding(QByteArrayLiteral("@"));
    QUrl url = QUrl::fromEncoded(QByteArrayLiteral("mailto:") + encoded, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("mailto") || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    return url;
}

// address begins with "http://". Its host is the one the label shows: user
// information ("good.nl@evil.nl" opens evil.nl) or a percent-encoded
// character ("good.nl%2F@evil.nl") in the part before the path could make
// it open another.
std::optional<QUrl> WebUrl(const Text& address) {
    if (HasControlCharacter(address)) return std::nullopt;
    const std::size_t authority = 7;
    if (address.find_first_of("@%", authority) < address.find_first_of("/?#", authority)) return std::nullopt;
    const QUrl url(QString::fromStdString(Windows1252ToUtf8(address)), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace

std::optional<QUrl> DesktopUrl(const Text& address) {
    static const Text kMailto = "mailto:";
    static const Text kHttp = "http://";
    if (StartsWithNoCase(address, kMailto)) return MailUrl(address.substr(kMailto.size()));
    if (StartsWithNoCase(address, kHttp)) return WebUrl(kHttp + address.substr(kHttp.size()));
    return std::nullopt;
}

namespace {

// A descriptor that becomes readable when the process ends. Called through
// syscall: the wrapper of Debian 12's C library is declared without C
// linkage.
int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

struct DesktopOpener::Running {
    pid_t pid = -1;
    UniqueFd process;  // readable once the process has ended
    std::function<void()> failed;
    std::unique_ptr<EventLoop::SocketWatch> watch;
};

DesktopOpener::DesktopOpener(EventLoop& loop, std::string program) : loop_(loop), program_(std::move(program)) {}

// An opener still running is left to run: it is the user's program now.
DesktopOpener::~DesktopOpener() = default;

void DesktopOpener::open(const QUrl& url, std::function<void()> failed) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const ShellSpawnAttributes attributes(POSIX_SPAWN_SETSID);

    std::string program = program_;
    std::string argument = url.toEncoded().toStdString();
    char* argv[] = {program.data(), argument.data(), nullptr};
    auto running = std::make_unique<Running>();
    const int spawned = posix_spawnp(&running->pid, program.c_str(), &actions, attributes.get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        loop_.post(std::move(failed));
        return;
    }
    running->process.reset(PidFd(running->pid));
    if (!running->process) {
        // Nothing to watch its end by: it runs as it would have, untold.
        waitpid(running->pid, nullptr, WNOHANG);
        return;
    }
    running->failed = std::move(failed);
    Running& watched = *running;
    running->watch =
        loop_.watchSocket(watched.process.get(), EventLoop::kReadable, [this, &watched](int) { ended(watched); });
    running_.push_back(std::move(running));
}

void DesktopOpener::ended(Running& running) {
    int status = 0;
    if (waitpid(running.pid, &status, WNOHANG) != running.pid) return;
    // Told once the window may show a box: not inside a fetch.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) loop_.post(std::move(running.failed));
    running_.remove_if([&](const std::unique_ptr<Running>& r) { return r.get() == &running; });
}

DesktopShell::DesktopShell(EventLoop& loop, Dialogs& dialogs, std::string opener)
    : dialogs_(dialogs), opener_(loop, std::move(opener)) {}

void DesktopShell::Open(const Text& address) {
    const auto tell = [&dialogs = dialogs_, address] {
        dialogs.MsgBox("Het adres " + address + " kan niet worden geopend.", Buttons::OK, "");
    };
    const auto url = DesktopUrl(address);
    if (!url) {
        tell();
        return;
    }
    opener_.open(*url, tell);
}

DesktopTextEditor::DesktopTextEditor(EventLoop& loop, Dialogs& dialogs, std::string opener)
    : dialogs_(dialogs), opener_(loop, std::move(opener)) {}

void DesktopTextEditor::open(const std::filesystem::path& file) {
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file.native())));
    opener_.open(url, [&dialogs = dialogs_, path = Utf8ToWindows1252(file.string())] {
        dialogs.MsgBox("Het bestand " + path + " kan niet worden geopend." + kCrLf + "Open het met een teksteditor.",
                       Buttons::OK, "");
    });
}

}  // namespace korvex
