/*
 * Works out where the files go from the directory of the running program and the environment of
 * its user; it only answers with paths and creates nothing. FilePlacesOfThisProgram runs the whole
 * chain: ProgramDirectory, then KeepsFilesBeside, which first asks InstallPrefixOf, then
 * ChooseFilePlaces with the directories of the user. The functions share no state. Their checks on
 * disk take an error_code, so a path that is absent or cannot be examined counts as a no instead
 * of throwing.
 */
#include "desktop/file_places.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

namespace korvex {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The base directory an XDG variable names, or home + fallback when it is
// unset, empty or relative; nothing without either.
std::optional<std::filesystem::path> BaseDirectory(const std::string& variable, const std::string& home,
                                                   const char* fallback) {
    // A leading slash is the whole test: with home "/home/u", the variable "conf" is passed over
    // and the answer is /home/u/.config. A relative path would change meaning with the working
    // directory.
    if (!variable.empty() && variable.front() == '/') return std::filesystem::path(variable);
    if (!home.empty() && home.front() == '/') return std::filesystem::path(home) / fallback;
    return std::nullopt;
}

}  // namespace

UserDirectories UserDirectories::ofThisProcess() {
    UserDirectories user{Environment("HOME"), Environment("XDG_CONFIG_HOME"), Environment("XDG_CACHE_HOME")};
    // The account is asked only when HOME is unset or empty; a relative HOME stays, and
    // BaseDirectory then refuses it. getpwuid returns a pointer to storage that a later call may
    // overwrite, so the path is copied at once.
    if (user.home.empty()) {
        if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir != nullptr) {
            user.home = account->pw_dir;
        }
    }
    return user;
}

FilePlaces ChooseFilePlaces(const std::filesystem::path& programDirectory, bool besideTheProgram,
                            const UserDirectories& user) {
    const FilePlaces beside{programDirectory / "korvex.ini", programDirectory / "return.txt",
                            programDirectory / "sites.ini"};
    if (besideTheProgram) return beside;
    const auto config = BaseDirectory(user.xdgConfigHome, user.home, ".config");
    const auto cache = BaseDirectory(user.xdgCacheHome, user.home, ".cache");
    // Both or neither: when only one base directory can be found, all three files stay together
    // beside the program.
    if (!config || !cache) return beside;
    return {*config / "korvex" / "korvex.ini", *cache / "korvex" / "return.txt", *config / "korvex" / "sites.ini"};
}

bool IsWritableDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    // access checks with the real user id, and also fails on a read-only file system.
    return std::filesystem::is_directory(directory, error) && access(directory.c_str(), W_OK) == 0;
}

std::vector<std::filesystem::path> InstalledProgramDirectories() {
    return {KORVEX_INSTALL_BINDIR, KORVEX_PACKAGE_BINDIR};
}

std::vector<std::filesystem::path> DocDirectories(const std::filesystem::path& prefix) {
    return {prefix / "share" / "doc" / "korvex", prefix / "share" / "doc" / "korvex-lookup"};
}

std::optional<std::filesystem::path> InstallPrefixOf(const std::filesystem::path& programDirectory) {
    // This works on the text alone and follows no links: "/opt/k/x/../bin/" becomes "/opt/k/bin/",
    // whose last part is empty.
    std::filesystem::path bin = programDirectory.lexically_normal();
    // "PREFIX/bin/" names the same directory as "PREFIX/bin".
    if (bin.filename().empty()) bin = bin.parent_path();
    if (bin.filename() != "bin") return std::nullopt;
    for (const std::filesystem::path& doc : DocDirectories(bin.parent_path())) {
        std::error_code error;
        if (std::filesystem::is_regular_file(doc / "copyright", error)) return bin.parent_path();
    }
    return std::nullopt;
}

bool KeepsFilesBeside(const std::filesystem::path& programDirectory,
                      const std::vector<std::filesystem::path>& installed) {
    if (InstallPrefixOf(programDirectory)) return false;
    for (const std::filesystem::path& directory : installed) {
        // The same directory on disk, however the path names it (a link,
        // a trailing slash).
        std::error_code error;
        // An install directory that does not exist gives an error and false, so it matches
        // nothing.
        if (std::filesystem::equivalent(programDirectory, directory, error)) return false;
    }
    return IsWritableDirectory(programDirectory);
}

std::optional<std::filesystem::path> ExampleSitesFile(const std::filesystem::path& programDirectory) {
    const auto prefix = InstallPrefixOf(programDirectory);
    if (!prefix) return std::nullopt;
    for (const std::filesystem::path& doc : DocDirectories(*prefix)) {
        const std::filesystem::path example = doc / "examples" / "sites.ini";
        std::error_code error;
        if (std::filesystem::is_regular_file(example, error)) return example;
    }
    return std::nullopt;
}

std::filesystem::path ProgramDirectory() {
    std::error_code error;
    // On Linux this link leads to the binary itself, so a start through PATH or a symbolic link
    // still gives its real directory. The working directory stands in when the link cannot be
    // read.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

std::optional<std::filesystem::path> PageCacheFile(const UserDirectories& user) {
    const auto cache = BaseDirectory(user.xdgCacheHome, user.home, ".cache");
    if (!cache) return std::nullopt;
    return *cache / "korvex" / "pages.sqlite";
}

FilePlaces FilePlacesOfThisProgram() {
    const std::filesystem::path directory = ProgramDirectory();
    return ChooseFilePlaces(directory, KeepsFilesBeside(directory, InstalledProgramDirectories()),
                            UserDirectories::ofThisProcess());
}

}  // namespace korvex
