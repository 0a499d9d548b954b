// Where the program keeps its files: the settings file korvex.ini, the
// export file return.txt and the site settings sites.ini. Both programs,
// the window and korvex-lookup, find them here.
//
// An installed copy (one that runs from the binary directory it was built
// to be installed to, or from PREFIX/bin with Korvex's installed files under
// PREFIX/share, whatever prefix it was installed with) keeps them in the
// user's own directories, whoever runs it: also root, who could write
// /usr/bin. Any other copy (the build tree, an unpacked folder) keeps all
// three in its directory, beside itself, when its user can write there, and
// in the user's own directories otherwise:
// - korvex.ini and sites.ini in the user's configuration directory for the
//   program: $XDG_CONFIG_HOME/korvex, or ~/.config/korvex when
//   XDG_CONFIG_HOME is unset, empty or not an absolute path (the directory
//   Qt's AppConfigLocation names for an application called korvex);
// - return.txt in the user's cache directory for the program:
//   $XDG_CACHE_HOME/korvex, or ~/.cache/korvex likewise.
// Without a home directory there are no user directories: the files then
// stay in the program directory, where writing them fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

struct FilePlaces {
    std::filesystem::path settings;    // korvex.ini
    std::filesystem::path exportFile;  // return.txt
    std::filesystem::path sites;       // sites.ini
};

// What the environment of a process tells of the user's directories.
struct UserDirectories {
    std::string home;           // $HOME, else the home of the user's account
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME
    std::string xdgCacheHome;   // $XDG_CACHE_HOME

    static UserDirectories ofThisProcess();
};

// The places for a program in programDirectory that keeps its files beside
// itself or not (KeepsFilesBeside), run by user.
FilePlaces ChooseFilePlaces(const std::filesystem::path& programDirectory, bool besideTheProgram,
                            const UserDirectories& user);

// Whether the directory exists and this process may create files in it.
bool IsWritableDirectory(const std::filesystem::path& directory);

// The binary directories an installed copy of the program runs from, known
// when it was built: that of the install prefix (cmake --install) and that
// of the Debian package.
std::vector<std::filesystem::path> InstalledProgramDirectories();

// The doc directories of Korvex's packages below a prefix, in the order
// their examples are named: share/doc/korvex, share/doc/korvex-lookup.
std::vector<std::filesystem::path> DocDirectories(const std::filesystem::path& prefix);

// PREFIX when programDirectory is PREFIX/bin of an install: a directory
// named bin beside PREFIX/share holding Korvex's installed files (the
// copyright that every install and every package of Korvex puts into its
// doc directory); nothing otherwise.
std::optional<std::filesystem::path> InstallPrefixOf(const std::filesystem::path& programDirectory);

// Whether a program in programDirectory keeps its files beside itself: it
// is not an installed copy (its directory is none of installed, the same
// directory on disk however a path names it, nor PREFIX/bin of an install,
// InstallPrefixOf) and its directory can be written.
bool KeepsFilesBeside(const std::filesystem::path& programDirectory,
                      const std::vector<std::filesystem::path>& installed);

// The commented example sites.ini that an install of a program in
// programDirectory holds (PREFIX/share/doc/korvex/examples/sites.ini, or
// that of korvex-lookup); nothing for a copy that is not installed.
std::optional<std::filesystem::path> ExampleSitesFile(const std::filesystem::path& programDirectory);

// The directory that holds the running program file.
std::filesystem::path ProgramDirectory();

// The places for the running program, as its user sees them.
FilePlaces FilePlacesOfThisProgram();

// The page cache of the user: pages.sqlite in the user's cache directory
// for the program ($XDG_CACHE_HOME/korvex, or ~/.cache/korvex), wherever
// the program keeps its other files; nothing without a home directory.
std::optional<std::filesystem::path> PageCacheFile(const UserDirectories& user);

}  // namespace korvex
