// Where the program keeps its files: the settings file korvex.ini, the
// export file return.txt and the site settings sites.ini. Both programs,
// the window and korvex-lookup, find them here.
//
// A program whose directory its user can write (the build tree, a copied
// folder) keeps all three in that directory, beside itself. One whose
// directory the user cannot write (an installed /usr/bin/korvex) keeps them
// in the user's own directories:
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
#include <string>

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

FilePlaces ChooseFilePlaces(const std::filesystem::path& programDirectory, bool programDirectoryWritable,
                            const UserDirectories& user);

// Whether the directory exists and this process may create files in it.
bool IsWritableDirectory(const std::filesystem::path& directory);

// The directory that holds the running program file.
std::filesystem::path ProgramDirectory();

// The places for the running program, as its user sees them.
FilePlaces FilePlacesOfThisProgram();

}  // namespace korvex
