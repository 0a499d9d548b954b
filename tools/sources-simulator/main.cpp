// korvex-sources-simulator: serves the sources simulator until SIGINT or
// SIGTERM.
//
//   korvex-sources-simulator [--port N] [--fault SOURCE=KIND ...] [--slow-ms N]
//                            [--update NAME] [--news NAME] [--download-ms N]
//                            [--delay-ms N] [--close] [--write-sites FILE]
//                            [--timeout SECONDS] [--parent-fd FD]
//
// With --parent-fd the simulator serves the program that started it (the
// demo of korvex and korvex-lookup): it writes its sites.ini to FD, a
// socket, shuts down its own sending side, and ends when the other side
// closes, which the kernel does when that program ends in any way.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/sources-simulator/sources_simulator.hpp"

namespace {

using korvex::simulator::Fault;
using korvex::simulator::Source;

// The demo sends a download slowly enough to watch its progress.
constexpr int kDemoDownloadMs = 3000;

// One help line for each file, in the order of the list, indented to stand below the option it
// belongs to.
std::string ListOf(const std::vector<korvex::simulator::MakerFile>& files) {
    std::string list;
    for (const auto& file : files) {
        list += "                           " + file.name + ": " + file.description + "\n";
    }
    return list;
}

// The names of the files come from the same lists that Parse checks against, so the help cannot
// offer a name that is then refused. The download time is taken from its constant as well, but the
// 15 of --timeout is typed out here and again in Options: change the two together.
std::string Usage() {
    return "Gebruik: korvex-sources-simulator [--port N] [--fault BRON=SOORT ...] [--slow-ms N]\n"
           "                                 [--update NAAM] [--news NAAM] [--download-ms N]\n"
           "                                 [--delay-ms N] [--close] [--write-sites BESTAND]\n"
           "                                 [--timeout SECONDEN]\n"
           "\n"
           "  --port N               poort op 127.0.0.1 (0, de standaard: een vrije poort)\n"
           "  --fault BRON=SOORT     een storing; BRON is ezat, kadolt, satalias, veron,\n"
           "                         telefoongids, mervik of vrza; SOORT is empty, close,\n"
           "                         slow, 404 of 500 (mag vaker worden gegeven)\n"
           "  --slow-ms N            wachttijd van een trage bron in milliseconden (3000)\n"
           "  --update NAAM          welke korvexupd.txt MERVIK geeft (de eerste is de standaard):\n" +
           ListOf(korvex::simulator::UpdateDescriptions()) +
           "  --news NAAM            welke news.txt MERVIK geeft (de eerste is de standaard):\n" +
           ListOf(korvex::simulator::NewsBulletins()) +
           "  --download-ms N        een download gaat in stukken over N milliseconden\n"
           "                         (" +
           std::to_string(kDemoDownloadMs) +
           "; 0: in een keer)\n"
           "  --delay-ms N           wachttijd voor elk antwoord in milliseconden (0)\n"
           "  --close                sluit de verbinding na elk antwoord (standaard blijft\n"
           "                         ze open voor volgende verzoeken)\n"
           "  --write-sites BESTAND  schrijf een sites.ini die naar deze server wijst\n"
           "  --timeout SECONDEN     TIMEOUT in die sites.ini (15)\n"
           "  --parent-fd FD         schrijf die sites.ini naar de socket FD en stop zodra\n"
           "                         de andere kant sluit (voor korvex --demo)\n";
}

// The comparison is exact, capitals included. Parse uses it to refuse an unknown name at the
// start, before Named in mervik_pages.cpp would throw on it.
bool IsFileName(const std::vector<korvex::simulator::MakerFile>& files, const std::string& name) {
    for (const auto& file : files) {
        if (file.name == name) return true;
    }
    return false;
}

// What the command line asks for, with the defaults for whatever it leaves out. The optional
// members stay empty when their option is not given, and main then does not call their setter, so
// the simulator's own default holds.
struct Options {
    int port = 0;
    // Kept in the order of the command line. A source that is named twice has two entries, which
    // main hands over one after the other.
    std::vector<std::pair<Source, Fault>> faults;
    std::optional<int> slowMs;
    std::optional<std::string> update;
    std::optional<std::string> news;
    // Not optional, unlike slowMs: main passes this value on in every run, so the default here is
    // the one that counts.
    int downloadMs = kDemoDownloadMs;
    int delayMs = 0;
    bool close = false;
    // Empty means that no file is written.
    std::string sitesFile;
    int timeoutSeconds = 15;
    // Any negative number means that there is no parent; main tests for 0 or higher.
    int parentFd = -1;
};

// Takes digits only, so a sign, a space or a decimal point makes the text invalid. Both bounds are
// allowed values. Leading zeros do no harm: "0080" gives 80.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    // At most nine digits keeps std::stoi within an int: 999999999 still fits, while ten digits
    // might not and would make it throw.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

// The options, or nullopt after a message on standard error.
std::optional<Options> Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Help ends the program at once with status 0, whatever options follow. A mistake in an
        // earlier option has by then already made Parse return.
        if (option == "--help" || option == "-h") {
            std::cout << Usage();
            std::exit(0);
        }
        // The only other option without a value, so it has to be handled before the next argument
        // is taken as one.
        if (option == "--close") {
            options.close = true;
            continue;
        }
        // This comes before the names are compared, so an unknown option at the very end is also
        // reported as lacking a value.
        if (i + 1 >= argc) {
            std::cerr << "Bij " << option << " hoort een waarde.\n" << Usage();
            return std::nullopt;
        }
        // Moves i past the value, whatever it looks like: in "--port --close" the second word is
        // the port, and is refused as such.
        const std::string value = argv[++i];
        if (option == "--port") {
            // 0 is allowed and asks for a free port.
            const auto port = WholeNumber(value, 0, 65535);
            if (!port) {
                std::cerr << "Ongeldige poort: " << value << "\n";
                return std::nullopt;
            }
            options.port = *port;
        } else if (option == "--fault") {
            // "ezat=404" splits into the source "ezat" and the fault "404". Without an equals sign
            // substr(0, npos) gives the whole text as the source, and the fault is set to nullopt
            // without looking further, because npos + 1 would wrap to 0 and read the source as a
            // fault.
            const auto equals = value.find('=');
            const auto source = korvex::simulator::SourceFromName(value.substr(0, equals));
            const auto fault =
                equals == std::string::npos ? std::nullopt : korvex::simulator::FaultFromName(value.substr(equals + 1));
            // Fault::None is a value of the type but no disturbance, so it is refused like an
            // unknown name.
            if (!source || !fault || *fault == Fault::None) {
                std::cerr << "Ongeldige storing: " << value << " (verwacht BRON=SOORT)\n" << Usage();
                return std::nullopt;
            }
            options.faults.emplace_back(*source, *fault);
        } else if (option == "--slow-ms") {
            options.slowMs = WholeNumber(value, 0, 3600000);
            if (!options.slowMs) {
                std::cerr << "Ongeldige wachttijd: " << value << "\n";
                return std::nullopt;
            }
        } else if (option == "--delay-ms") {
            const auto delay = WholeNumber(value, 0, 3600000);
            if (!delay) {
                std::cerr << "Ongeldige wachttijd: " << value << "\n";
                return std::nullopt;
            }
            options.delayMs = *delay;
        } else if (option == "--update" || option == "--news") {
            // Chooses the list to check against as well as the member that receives the name, so
            // the two options share one branch.
            const bool update = option == "--update";
            if (!IsFileName(update ? korvex::simulator::UpdateDescriptions() : korvex::simulator::NewsBulletins(),
                            value)) {
                std::cerr << "Onbekende " << (update ? "korvexupd.txt" : "news.txt") << ": " << value << "\n"
                          << Usage();
                return std::nullopt;
            }
            (update ? options.update : options.news) = value;
        } else if (option == "--download-ms") {
            const auto ms = WholeNumber(value, 0, 3600000);
            if (!ms) {
                std::cerr << "Ongeldige duur van een download: " << value << "\n";
                return std::nullopt;
            }
            options.downloadMs = *ms;
        } else if (option == "--write-sites") {
            options.sitesFile = value;
        } else if (option == "--parent-fd") {
            // The lower bound of 3 keeps out standard input, output and error.
            const auto fd = WholeNumber(value, 3, 1000000);
            if (!fd) {
                std::cerr << "Ongeldige bestandsdescriptor: " << value << "\n";
                return std::nullopt;
            }
            options.parentFd = *fd;
        } else if (option == "--timeout") {
            const auto seconds = WholeNumber(value, 1, 3600);
            if (!seconds) {
                std::cerr << "Ongeldige time-out: " << value << " (1 tot 3600 seconden)\n";
                return std::nullopt;
            }
            options.timeoutSeconds = *seconds;
        } else {
            std::cerr << "Onbekende optie: " << option << "\n" << Usage();
            return std::nullopt;
        }
    }
    return options;
}

// Hands the parent the sites.ini and watches its side of the socket: when
// it closes (or fails), SIGTERM ends the simulator as Ctrl+C would.
bool ServeParent(int fd, const std::string& sitesIni) {
    // send may take only part of the text, so each round goes on from the first byte not yet sent.
    // With 500 bytes to send and 300 taken, the next round offers the last 200.
    for (std::size_t written = 0; written < sitesIni.size();) {
        // MSG_NOSIGNAL turns a closed other side into an error result here instead of a SIGPIPE.
        const ssize_t n = send(fd, sitesIni.data() + written, sitesIni.size() - written, MSG_NOSIGNAL);
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    // The reader sees the end of the stream right behind the sites.ini and so knows that it has
    // all of it. Only the sending side closes: the receiving side must stay open, since the thread
    // below watches it.
    shutdown(fd, SHUT_WR);
    // The thread is detached because main goes on to wait for a signal and never joins it. It
    // holds its own copy of fd, as ServeParent has returned long before the wait ends.
    std::thread([fd] {
        // The parent sends nothing: the socket turns readable only when it
        // closes (or fails).
        int ready;
        // select overwrites the set it is given, so the set is built anew in every round. Only an
        // interrupted call is repeated; any other result, an error too, ends the wait and with it
        // the simulator.
        do {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            ready = select(fd + 1, &readable, nullptr, nullptr, nullptr);
        } while (ready < 0 && errno == EINTR);
        // The signal goes to the whole process, where main has blocked it in every thread. It
        // therefore stays pending until sigwait takes it, even if the parent closes before main
        // has got that far.
        kill(getpid(), SIGTERM);
    }).detach();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = Parse(argc, argv);
    // Status 2 stands for a wrong command line and 1 for a failure while starting or handing over
    // the sites.ini; an ordinary stop gives 0. Parse has already printed its message.
    if (!options) return 2;
    // A parent that is gone before the socket is watched ends it too.
    if (options->parentFd >= 0) prctl(PR_SET_PDEATHSIG, SIGTERM);

    // SIGINT and SIGTERM are taken by sigwait below; every thread the server
    // starts inherits the blocked set. A client that goes away mid-answer
    // must not end the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    korvex::simulator::SourcesSimulator simulator;
    // All settings are made before start, so that the first request already meets them.
    for (const auto& [source, fault] : options->faults) simulator.setFault(source, fault);
    if (options->slowMs) simulator.setSlowAnswerDelayMs(*options->slowMs);
    simulator.setAnswerDelayMs(options->delayMs);
    simulator.setCloseAfterEachRequest(options->close);
    if (options->update) simulator.setUpdateDescription(*options->update);
    if (options->news) simulator.setNews(*options->news);
    simulator.setDownloadDurationMs(options->downloadMs);
    simulator.setLog([](const std::string& line) { std::cout << line << std::endl; });

    try {
        // With port 0 the real port is known only after this call, which is why host() and
        // sitesIni() are used below it and not before.
        simulator.start(options->port);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }

    if (!options->sitesFile.empty()) {
        std::ofstream file(options->sitesFile, std::ios::binary | std::ios::trunc);
        file << simulator.sitesIni(options->timeoutSeconds);
        // Closing writes out what is still buffered, so a full disk may show only now. The test
        // below comes after it for that reason, and catches a file that could not be opened as
        // well.
        file.close();
        if (!file) {
            std::cerr << "Kan " << options->sitesFile << " niet schrijven.\n";
            return 1;
        }
    }

    std::cout << "Bronnensimulator luistert op " << simulator.host() << std::endl;
    if (options->update) std::cout << "korvexupd.txt: " << *options->update << std::endl;
    if (options->news) std::cout << "news.txt: " << *options->news << std::endl;
    for (const auto& [source, fault] : options->faults) {
        std::cout << "Storing: " << korvex::simulator::SourceName(source) << "=" << korvex::simulator::FaultName(fault)
                  << std::endl;
    }
    if (!options->sitesFile.empty()) {
        std::cout << "sites.ini geschreven naar " << options->sitesFile << std::endl;
    }
    // This comes after start, so the addresses the parent receives belong to a server that is
    // already running. Without a parent the first half is false and nothing is sent.
    if (options->parentFd >= 0 && !ServeParent(options->parentFd, simulator.sitesIni(options->timeoutSeconds))) {
        std::cerr << "Kan de sites.ini niet aan het programma geven.\n";
        return 1;
    }

    int signalNumber = 0;
    // Main sleeps here for the whole life of the server. Ctrl+C, a SIGTERM from outside and the
    // one sent by the thread in ServeParent all end up in this call; no handler runs, so the steps
    // below are ordinary code on the main thread.
    sigwait(&stopSignals, &signalNumber);
    // Stopping here, and not only when the object is destroyed, puts the last message behind the
    // end of the server.
    simulator.stop();
    std::cout << "Bronnensimulator gestopt" << std::endl;
    return 0;
}
