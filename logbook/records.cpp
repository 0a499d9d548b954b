/*
 * Reads up to 512 bytes to tell the form, then hands them to the chosen reader along with the
 * stream, which has already moved past them.
 */
#include "logbook/records.hpp"

#include <algorithm>
#include <string>

#include "logbook/adx.hpp"

namespace korvex::logbook {

std::unique_ptr<adif::RecordReader> OpenRecords(std::streambuf& in) {
    std::string head(512, '\0');
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.sgetn(head.data(), 512), 0)));
    if (adx::LooksLikeXml(head)) return std::make_unique<adx::Reader>(in, head);
    return std::make_unique<adif::Reader>(in, head);
}

}  // namespace korvex::logbook
