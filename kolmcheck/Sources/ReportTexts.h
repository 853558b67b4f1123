// The findings report's own texts, kept byte for byte: level names, table status texts and the
// complaints of the report option.
#ifndef KOLMCHECK_REPORT_TEXTS_H
#define KOLMCHECK_REPORT_TEXTS_H

namespace kolmcheck::texts {

// By level number: Information, Notice, Warning, Error, InternalError.
inline constexpr const char* kLevelNames[] = {"Information", "Notice", "Warning", "Error",
                                              "InternalError"};

// By status code 1 to 6.
inline constexpr const char* kTableStatus[] = {
    "Testing required table -",
    "Testing optional table -",
    "Table Test Complete.",
    "Table not present",
    "Error: Required table not present",
    "Table not present (optional but recommended)",
};

inline constexpr char kNoReportOptions[] = "##### No report options specified. Default options used.";
inline constexpr char kUnknownReportOption[] = "##### Unknown option: %c \n";

}  // namespace kolmcheck::texts

#endif
