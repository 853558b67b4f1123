// The instruction checker's own texts, kept byte for byte.
#ifndef KOLMCHECK_INSTRUCTION_TEXTS_H
#define KOLMCHECK_INSTRUCTION_TEXTS_H

namespace kolmcheck::texts {

// The checker's wording comes in two kinds. The texts holding conversions are formats that take
// the table tag first, cut to four characters by the precision, then a text or an opcode as two
// hex digits; the plain sentences are only ever the second argument of the first format, never
// formats themselves.
inline constexpr char kInstructionFinding[] = "'%0.4s': %s";
inline constexpr char kOutsideDefinition[] =
    "'%0.4s': Opcode %02X not allowed outside an FDEF/IDEF for font program";
inline constexpr char kIllegalOpcode[] = "'%0.4s': Illegal opcode: %02X";

inline constexpr char kStreamOverrun[] = "INSTRUCTION STREAM OVERRUN ENCOUNTERED!";
inline constexpr char kUnbalancedIf[] = "Unbalanced IF instruction found";
inline constexpr char kUnbalancedDefinition[] = "Unbalanced FDEF/IDEF";
inline constexpr char kEifWithoutIf[] = "EIF appears without matching IF";
inline constexpr char kExtraElse[] = "Extra ELSE instruction encountered";
inline constexpr char kNestedFdef[] = "Cannot have FDEF within an FDEF/IDEF";
inline constexpr char kNestedIdef[] = "Cannot have IDEF within an FDEF/IDEF";
inline constexpr char kEndfWithoutDefinition[] = "ENDF appears without matching FDEF/IDEF";

}  // namespace kolmcheck::texts

#endif
