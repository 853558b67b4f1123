// The command line's own texts, kept byte for byte: the usage, the version line, the banners and
// the complaints about arguments.
#ifndef KOLMCHECK_COMMAND_LINE_TEXTS_H
#define KOLMCHECK_COMMAND_LINE_TEXTS_H

namespace kolmcheck::texts {

inline constexpr char kProgramVersion[] = "1.1d2e4";
inline constexpr char kVersionLine[] = "  kolmcheck version: %s, %s\n";

// Each line is followed by a newline; the version line stands between the first two.
inline constexpr const char* kUsageBeforeVersion = "  ";
inline constexpr const char* kUsageLines[] = {
    "  Usage:",
    "  \tkolmcheck [-h] [-vV] [-report|-r e|w|n|i] | [-report!|-r! e|w|n|i] [-table|-t <table1>]|[-table!|-t! <table1>]... [<fontName1> ...]\n",
    "  \t-h: Help menu",
    "  \t-v: Verbose: report problems with the arguments",
    "  \t-V: Output the tool's version",
    "  \t-r(report): ",
    " \t e \terror ",
    " \t w \twarning ",
    " \t n \tnotice ",
    " \t i \tinformation ",
    "  \t-t(table): ",
    "  \t Note: ",
    " \t \tUse ! to suppress report options or table verifications ",
    "  \t \tTable inspection available in current version: ",
    "  \t \tFOND avar bdat bhed bloc bsln cmap cvar fdsc feat ",
    "  \t \tfmtx fpgm fvar gvar hdmx head hhea hmtx glyf just ",
    "  \t \tkern lcar prep loca mort name opbd OS/2  post prop ",
    "  \t \ttrak vhea Zapf \n",
};

inline constexpr char kNoReportOption[] = "##### Not enough arguments: no report option specified.";
inline constexpr char kNoTable[] = "##### Not enough arguments: no table specified. ";
inline constexpr char kUnknownOption[] = "##### Unknown option: %s \n";
inline constexpr char kNoFontFile[] = "##### Not enough arguments: no font file specified.";
inline constexpr char kFolderOperand[] = "ERROR:  %s is not a font file\n";
inline constexpr char kUnknownFont[] = "##### Unknown font: %s \n";
inline constexpr char kFileBanner[] = "\n ====== %s ============================================\n";

}  // namespace kolmcheck::texts

#endif
