#pragma once
// Readable check rows in test failures.
#include "check/check_row.h"

#include <ostream>

namespace orvex {

inline void PrintTo(const CheckRow& row, std::ostream* out) {
    *out << "(" << row.label << ", " << row.state << ", " << row.detail << ")";
}

}  // namespace orvex
