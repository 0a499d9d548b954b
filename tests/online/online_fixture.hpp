// A form on the libcurl transfer and a headless loop, pointed at the sources
// simulator, for the commands of the Help menu.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fakes.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex::testing {

struct OnlineForm {
    explicit OnlineForm(Sites sites)
        : inet1(loop, {1000, 3000}),
          inet(loop, {1000, 3000}),
          form(Ports{inet1, inet, loop, dialogs, shell}, std::move(sites)) {}

    HeadlessEventLoop loop;
    RecordingDialogs dialogs;
    RecordingShell shell;
    CurlTransfer inet1;
    CurlTransfer inet;
    Form form;
};

// The simulator outlives the transfers that talk to it.
class OnlineTest : public ::testing::Test {
protected:
    OnlineTest() {
        sim.setKeepRequests(true);
        sim.start(0);
        online = std::make_unique<OnlineForm>(ParseSites(sim.sitesIni(3), "sites.ini"));
    }
    ~OnlineTest() override {
        online.reset();
        sim.stop();
    }

    Form& form() { return online->form; }
    const std::vector<RecordingDialogs::Box>& shown() { return online->dialogs.shown; }

    simulator::SourcesSimulator sim;
    std::unique_ptr<OnlineForm> online;
};

}  // namespace korvex::testing
