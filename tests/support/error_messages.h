// The error codes that have a message of their own, with that message: the
// one list the tests of the messages and of the fatal report check against.
#pragma once

#include <string_view>

namespace quendar::testing {

struct ErrorMessageCase {
    int code;
    std::string_view message;
};

// Every error code with a message of its own; any other code is "Unprintable error".
inline constexpr ErrorMessageCase knownErrorMessages[] = {
    {5, "Illegal function call"}, {7, "Out of memory"},     {13, "Type mismatch"},      {14, "Out of string space"},
    {24, "Device Timeout"},       {25, "Device Fault"},     {27, "Out of Paper"},       {50, "FIELD overflow"},
    {53, "File not found"},       {54, "Bad file mode"},    {55, "File already open"},  {62, "Input past end"},
    {63, "Bad record number"},    {67, "Too many files"},   {68, "Device Unavailable"}, {70, "Disk Write Protect"},
    {71, "Disk not Ready"},       {72, "Disk Media Error"},
};

}  // namespace quendar::testing
