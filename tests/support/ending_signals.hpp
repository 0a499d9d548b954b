// The signals that end the window program from outside, as a table of
// test cases.
#pragma once

#include <signal.h>

#include <ostream>

namespace korvex::testing {

struct EndingSignal {
    const char* name;
    int signal;
    friend void PrintTo(const EndingSignal& e, std::ostream* os) { *os << e.name; }
};

inline const EndingSignal kEndingSignals[] = {{"Term", SIGTERM}, {"HangUp", SIGHUP}, {"Interrupt", SIGINT}};

}  // namespace korvex::testing
