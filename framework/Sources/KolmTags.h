// Every four-character code the suite names: table tags, sfnt versions, resource, file and axis
// types. Nothing else defines a tag; code reads kolm::tag::head, kolm::tag::OS_2 and so on.
// A tag's name is its four characters, with '/', '#' and a trailing blank written as '_' ('true'
// is a keyword: true_).
#ifndef KOLM_TAGS_H
#define KOLM_TAGS_H

#include "KolmTypes.h"

#ifdef __cplusplus
namespace kolm::tag {

// sfnt tables: required and TrueType outlines
inline constexpr KolmFourCharCode head = KOLM_FOUR_CHAR('h', 'e', 'a', 'd');
inline constexpr KolmFourCharCode bhed = KOLM_FOUR_CHAR('b', 'h', 'e', 'd');
inline constexpr KolmFourCharCode hhea = KOLM_FOUR_CHAR('h', 'h', 'e', 'a');
inline constexpr KolmFourCharCode hmtx = KOLM_FOUR_CHAR('h', 'm', 't', 'x');
inline constexpr KolmFourCharCode maxp = KOLM_FOUR_CHAR('m', 'a', 'x', 'p');
inline constexpr KolmFourCharCode name = KOLM_FOUR_CHAR('n', 'a', 'm', 'e');
inline constexpr KolmFourCharCode OS_2 = KOLM_FOUR_CHAR('O', 'S', '/', '2');
inline constexpr KolmFourCharCode post = KOLM_FOUR_CHAR('p', 'o', 's', 't');
inline constexpr KolmFourCharCode cmap = KOLM_FOUR_CHAR('c', 'm', 'a', 'p');
inline constexpr KolmFourCharCode glyf = KOLM_FOUR_CHAR('g', 'l', 'y', 'f');
inline constexpr KolmFourCharCode loca = KOLM_FOUR_CHAR('l', 'o', 'c', 'a');
inline constexpr KolmFourCharCode cvt_ = KOLM_FOUR_CHAR('c', 'v', 't', ' ');
inline constexpr KolmFourCharCode fpgm = KOLM_FOUR_CHAR('f', 'p', 'g', 'm');
inline constexpr KolmFourCharCode prep = KOLM_FOUR_CHAR('p', 'r', 'e', 'p');
inline constexpr KolmFourCharCode gasp = KOLM_FOUR_CHAR('g', 'a', 's', 'p');
inline constexpr KolmFourCharCode hdmx = KOLM_FOUR_CHAR('h', 'd', 'm', 'x');
inline constexpr KolmFourCharCode kern = KOLM_FOUR_CHAR('k', 'e', 'r', 'n');
inline constexpr KolmFourCharCode LTSH = KOLM_FOUR_CHAR('L', 'T', 'S', 'H');
inline constexpr KolmFourCharCode PCLT = KOLM_FOUR_CHAR('P', 'C', 'L', 'T');
inline constexpr KolmFourCharCode VDMX = KOLM_FOUR_CHAR('V', 'D', 'M', 'X');
inline constexpr KolmFourCharCode vhea = KOLM_FOUR_CHAR('v', 'h', 'e', 'a');
inline constexpr KolmFourCharCode vmtx = KOLM_FOUR_CHAR('v', 'm', 't', 'x');
inline constexpr KolmFourCharCode VORG = KOLM_FOUR_CHAR('V', 'O', 'R', 'G');
inline constexpr KolmFourCharCode DSIG = KOLM_FOUR_CHAR('D', 'S', 'I', 'G');
inline constexpr KolmFourCharCode CFF_ = KOLM_FOUR_CHAR('C', 'F', 'F', ' ');
inline constexpr KolmFourCharCode CFF2 = KOLM_FOUR_CHAR('C', 'F', 'F', '2');

// Embedded bitmaps
inline constexpr KolmFourCharCode bloc = KOLM_FOUR_CHAR('b', 'l', 'o', 'c');
inline constexpr KolmFourCharCode bdat = KOLM_FOUR_CHAR('b', 'd', 'a', 't');
inline constexpr KolmFourCharCode EBLC = KOLM_FOUR_CHAR('E', 'B', 'L', 'C');
inline constexpr KolmFourCharCode EBDT = KOLM_FOUR_CHAR('E', 'B', 'D', 'T');
inline constexpr KolmFourCharCode EBSC = KOLM_FOUR_CHAR('E', 'B', 'S', 'C');
inline constexpr KolmFourCharCode CBLC = KOLM_FOUR_CHAR('C', 'B', 'L', 'C');
inline constexpr KolmFourCharCode CBDT = KOLM_FOUR_CHAR('C', 'B', 'D', 'T');
inline constexpr KolmFourCharCode sbix = KOLM_FOUR_CHAR('s', 'b', 'i', 'x');

// AAT tables
inline constexpr KolmFourCharCode acnt = KOLM_FOUR_CHAR('a', 'c', 'n', 't');
inline constexpr KolmFourCharCode ankr = KOLM_FOUR_CHAR('a', 'n', 'k', 'r');
inline constexpr KolmFourCharCode avar = KOLM_FOUR_CHAR('a', 'v', 'a', 'r');
inline constexpr KolmFourCharCode bsln = KOLM_FOUR_CHAR('b', 's', 'l', 'n');
inline constexpr KolmFourCharCode cvar = KOLM_FOUR_CHAR('c', 'v', 'a', 'r');
inline constexpr KolmFourCharCode fdsc = KOLM_FOUR_CHAR('f', 'd', 's', 'c');
inline constexpr KolmFourCharCode feat = KOLM_FOUR_CHAR('f', 'e', 'a', 't');
inline constexpr KolmFourCharCode fmtx = KOLM_FOUR_CHAR('f', 'm', 't', 'x');
inline constexpr KolmFourCharCode fond = KOLM_FOUR_CHAR('f', 'o', 'n', 'd');
inline constexpr KolmFourCharCode fvar = KOLM_FOUR_CHAR('f', 'v', 'a', 'r');
inline constexpr KolmFourCharCode gcid = KOLM_FOUR_CHAR('g', 'c', 'i', 'd');
inline constexpr KolmFourCharCode gvar = KOLM_FOUR_CHAR('g', 'v', 'a', 'r');
inline constexpr KolmFourCharCode hsty = KOLM_FOUR_CHAR('h', 's', 't', 'y');
inline constexpr KolmFourCharCode just = KOLM_FOUR_CHAR('j', 'u', 's', 't');
inline constexpr KolmFourCharCode kerx = KOLM_FOUR_CHAR('k', 'e', 'r', 'x');
inline constexpr KolmFourCharCode lcar = KOLM_FOUR_CHAR('l', 'c', 'a', 'r');
inline constexpr KolmFourCharCode ltag = KOLM_FOUR_CHAR('l', 't', 'a', 'g');
inline constexpr KolmFourCharCode meta = KOLM_FOUR_CHAR('m', 'e', 't', 'a');
inline constexpr KolmFourCharCode mort = KOLM_FOUR_CHAR('m', 'o', 'r', 't');
inline constexpr KolmFourCharCode morx = KOLM_FOUR_CHAR('m', 'o', 'r', 'x');
inline constexpr KolmFourCharCode opbd = KOLM_FOUR_CHAR('o', 'p', 'b', 'd');
inline constexpr KolmFourCharCode prop = KOLM_FOUR_CHAR('p', 'r', 'o', 'p');
inline constexpr KolmFourCharCode trak = KOLM_FOUR_CHAR('t', 'r', 'a', 'k');
inline constexpr KolmFourCharCode xref = KOLM_FOUR_CHAR('x', 'r', 'e', 'f');
inline constexpr KolmFourCharCode Zapf = KOLM_FOUR_CHAR('Z', 'a', 'p', 'f');

// OpenType layout
inline constexpr KolmFourCharCode BASE = KOLM_FOUR_CHAR('B', 'A', 'S', 'E');
inline constexpr KolmFourCharCode GDEF = KOLM_FOUR_CHAR('G', 'D', 'E', 'F');
inline constexpr KolmFourCharCode GPOS = KOLM_FOUR_CHAR('G', 'P', 'O', 'S');
inline constexpr KolmFourCharCode GSUB = KOLM_FOUR_CHAR('G', 'S', 'U', 'B');
inline constexpr KolmFourCharCode JSTF = KOLM_FOUR_CHAR('J', 'S', 'T', 'F');
inline constexpr KolmFourCharCode MATH = KOLM_FOUR_CHAR('M', 'A', 'T', 'H');
inline constexpr KolmFourCharCode STAT = KOLM_FOUR_CHAR('S', 'T', 'A', 'T');
inline constexpr KolmFourCharCode HVAR = KOLM_FOUR_CHAR('H', 'V', 'A', 'R');
inline constexpr KolmFourCharCode MVAR = KOLM_FOUR_CHAR('M', 'V', 'A', 'R');
inline constexpr KolmFourCharCode VVAR = KOLM_FOUR_CHAR('V', 'V', 'A', 'R');
inline constexpr KolmFourCharCode COLR = KOLM_FOUR_CHAR('C', 'O', 'L', 'R');
inline constexpr KolmFourCharCode CPAL = KOLM_FOUR_CHAR('C', 'P', 'A', 'L');
inline constexpr KolmFourCharCode SVG_ = KOLM_FOUR_CHAR('S', 'V', 'G', ' ');

// The suite's own tables and markers: 'SBIT' asks kolmxml for a generated bitmap strike, 'NULL'
// stands for no table, '????' for a tag that could not be read
inline constexpr KolmFourCharCode addg = KOLM_FOUR_CHAR('a', 'd', 'd', 'g');
// vertical device metrics, laid out like 'hdmx'
inline constexpr KolmFourCharCode vdmx = KOLM_FOUR_CHAR('v', 'd', 'm', 'x');
inline constexpr KolmFourCharCode SBIT = KOLM_FOUR_CHAR('S', 'B', 'I', 'T');
inline constexpr KolmFourCharCode NULL_ = KOLM_FOUR_CHAR('N', 'U', 'L', 'L');  // NULL is a macro
inline constexpr KolmFourCharCode unknown = KOLM_FOUR_CHAR('?', '?', '?', '?');

// Signatures the framework stamps on its own memory blocks and font records
inline constexpr KolmFourCharCode Kolp = KOLM_FOUR_CHAR('K', 'o', 'l', 'p');
inline constexpr KolmFourCharCode Kolh = KOLM_FOUR_CHAR('K', 'o', 'l', 'h');
inline constexpr KolmFourCharCode Kfnt = KOLM_FOUR_CHAR('K', 'f', 'n', 't');

// Font file and sfnt versions
inline constexpr KolmFourCharCode ttcf = KOLM_FOUR_CHAR('t', 't', 'c', 'f');
inline constexpr KolmFourCharCode true_ = KOLM_FOUR_CHAR('t', 'r', 'u', 'e');
inline constexpr KolmFourCharCode OTTO = KOLM_FOUR_CHAR('O', 'T', 'T', 'O');
inline constexpr KolmFourCharCode typ1 = KOLM_FOUR_CHAR('t', 'y', 'p', '1');
inline constexpr KolmFourCharCode TYP1 = KOLM_FOUR_CHAR('T', 'Y', 'P', '1');
inline constexpr KolmFourCharCode nfnt = KOLM_FOUR_CHAR('n', 'f', 'n', 't');

// Resource types
inline constexpr KolmFourCharCode sfnt = KOLM_FOUR_CHAR('s', 'f', 'n', 't');
inline constexpr KolmFourCharCode FOND = KOLM_FOUR_CHAR('F', 'O', 'N', 'D');
inline constexpr KolmFourCharCode NFNT = KOLM_FOUR_CHAR('N', 'F', 'N', 'T');
inline constexpr KolmFourCharCode FONT = KOLM_FOUR_CHAR('F', 'O', 'N', 'T');
inline constexpr KolmFourCharCode KCHR = KOLM_FOUR_CHAR('K', 'C', 'H', 'R');
inline constexpr KolmFourCharCode uchr = KOLM_FOUR_CHAR('u', 'c', 'h', 'r');
inline constexpr KolmFourCharCode STR_ = KOLM_FOUR_CHAR('S', 'T', 'R', '#');
inline constexpr KolmFourCharCode UNCD = KOLM_FOUR_CHAR('U', 'N', 'C', 'D');
inline constexpr KolmFourCharCode MOVR = KOLM_FOUR_CHAR('M', 'O', 'V', 'R');
inline constexpr KolmFourCharCode TRAN = KOLM_FOUR_CHAR('T', 'R', 'A', 'N');
inline constexpr KolmFourCharCode SMAP = KOLM_FOUR_CHAR('S', 'M', 'A', 'P');
inline constexpr KolmFourCharCode SUFF = KOLM_FOUR_CHAR('S', 'U', 'F', 'F');
inline constexpr KolmFourCharCode fomp = KOLM_FOUR_CHAR('f', 'o', 'm', 'p');
inline constexpr KolmFourCharCode itl5 = KOLM_FOUR_CHAR('i', 't', 'l', '5');
inline constexpr KolmFourCharCode rsrc = KOLM_FOUR_CHAR('r', 's', 'r', 'c');
// Keyboard resources beside a 'KCHR': key remappings and the small icons; the icon-family file
inline constexpr KolmFourCharCode icns = KOLM_FOUR_CHAR('i', 'c', 'n', 's');
inline constexpr KolmFourCharCode ics4 = KOLM_FOUR_CHAR('i', 'c', 's', '4');
inline constexpr KolmFourCharCode ics8 = KOLM_FOUR_CHAR('i', 'c', 's', '8');
inline constexpr KolmFourCharCode ics_ = KOLM_FOUR_CHAR('i', 'c', 's', '#');
inline constexpr KolmFourCharCode itlk = KOLM_FOUR_CHAR('i', 't', 'l', 'k');
inline constexpr KolmFourCharCode kcs4 = KOLM_FOUR_CHAR('k', 'c', 's', '4');
inline constexpr KolmFourCharCode kcs8 = KOLM_FOUR_CHAR('k', 'c', 's', '8');
inline constexpr KolmFourCharCode kcs_ = KOLM_FOUR_CHAR('k', 'c', 's', '#');

// File types and creators
inline constexpr KolmFourCharCode APPL = KOLM_FOUR_CHAR('A', 'P', 'P', 'L');
inline constexpr KolmFourCharCode FFIL = KOLM_FOUR_CHAR('F', 'F', 'I', 'L');
inline constexpr KolmFourCharCode tfil = KOLM_FOUR_CHAR('t', 'f', 'i', 'l');
inline constexpr KolmFourCharCode dfon = KOLM_FOUR_CHAR('d', 'f', 'o', 'n');
inline constexpr KolmFourCharCode bass = KOLM_FOUR_CHAR('b', 'a', 's', 's');
// The resource editor's creator, stamped on resource files the legacy enabler utilities make
inline constexpr KolmFourCharCode Kred = KOLM_FOUR_CHAR('K', 'r', 'e', 'd');

// Font-descriptor ('fdsc', 'fvar') axis tags
inline constexpr KolmFourCharCode wght = KOLM_FOUR_CHAR('w', 'g', 'h', 't');
inline constexpr KolmFourCharCode wdth = KOLM_FOUR_CHAR('w', 'd', 't', 'h');
inline constexpr KolmFourCharCode slnt = KOLM_FOUR_CHAR('s', 'l', 'n', 't');
inline constexpr KolmFourCharCode opsz = KOLM_FOUR_CHAR('o', 'p', 's', 'z');
inline constexpr KolmFourCharCode nalf = KOLM_FOUR_CHAR('n', 'a', 'l', 'f');
inline constexpr KolmFourCharCode duct = KOLM_FOUR_CHAR('d', 'u', 'c', 't');  // 'just' ductile actions

}  // namespace kolm::tag
#endif

#endif
