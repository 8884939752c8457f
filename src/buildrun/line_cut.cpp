#include "buildrun/line_cut.h"

namespace orvex {
namespace {

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string cut_line(std::string_view line, size_t limit) {
    if (line.size() <= limit) return std::string(line);
    // A character is at most 4 bytes: back off at most 3 of its trailing bytes.
    size_t end = limit;
    for (int step = 0; step < 3 && end > 0 && continues_a_character(line[end]); ++step) --end;
    std::string cut(line.substr(0, end));
    cut += cut_mark;
    return cut;
}

}  // namespace orvex
