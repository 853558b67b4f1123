/* The TrueType instruction decoder: one line of text per instruction, a count of the instructions
   of a program, and the process-wide stack of the values that push instructions push. */
#ifndef KOLM_INSTRUCTIONS_H
#define KOLM_INSTRUCTIONS_H

#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

/* One record of the opcode table. A record covers the opcodes firstOpcode to
   firstOpcode + 2^bitCount - 1; the low bitCount bits of an opcode are its flag bits. */
typedef struct KolmInstructionRecord {
  KolmStr255 name;
  KolmStr255 description;
  uint16_t bitCount;
  uint8_t popCount;
  const char* argumentLetters; /* one letter per popped value; not used by the decoder */
  uint16_t firstOpcode;
} KolmInstructionRecord;

#define kKolmInstructionRecordCount 128
#define kKolmInstructionStackSize 1024

/* Options of KolmDecodeInstructions. */
#define kKolmListPushedValues 1u
#define kKolmListPoppedValues 2u
#define kKolmAddDescription 4u

/* Record 0 ("Error") serves every opcode no other record covers; the last record ends the table. */
KOLM_EXPORT extern const KolmInstructionRecord gInstructionSet[kKolmInstructionRecordCount];
KOLM_EXPORT extern uint16_t gInstructionStack[kKolmInstructionStackSize];
KOLM_EXPORT extern int32_t gStackDepth;

/* Writes the text of the instruction at instructions[0] and returns the bytes it takes with its
   pushed data. length is the number of bytes left in the program (the old interface had none): a
   push cut short by the program's end takes the rest of it and pushes only the values present. */
KOLM_EXPORT uint32_t KolmDecodeInstructions(const uint8_t* instructions, uint32_t length,
                                            uint32_t options, KolmStr255 text, USNBlock* usn);
KOLM_EXPORT uint32_t KolmCountInstructions(const uint8_t* instructions, uint32_t length,
                                           USNBlock* usn);
KOLM_EXPORT void KolmResetStack(void);

KOLM_EXTERN_C_END

#endif
