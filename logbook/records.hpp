// The records of a logbook in whichever of ADIF's forms it comes.
#pragma once

#include <memory>
#include <streambuf>

#include "logbook/adif.hpp"

namespace korvex::logbook {

// The records of a logbook: ADX when it begins as XML does, else ADI.
std::unique_ptr<adif::RecordReader> OpenRecords(std::streambuf& in);

}  // namespace korvex::logbook
