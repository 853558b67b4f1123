// Internal to the Morph Input File compiler's last stages: the feature analysis that gives every
// subtable a flag and a chain, the 'morx' emitters, the ligature list compiler, and the 'name' and
// 'feat' synthesis. They read the analysis the parser built and never the text.
#ifndef MORX_EMITTER_H
#define MORX_EMITTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodes.h"
#include "KolmMorph.h"
#include "LookupTables/LookupTables.h"
#include "Morph/MorphInputFile.h"
#include "Morph/MorphParserInternal.h"

// One entry per kept subtable, in analysis order; a framework pointer of the context.
struct FeatureAnalysisEntry {
  uint32_t nameOffset;     // analysis offset of the feature name text
  uint32_t settingOffset;  // analysis offset of the setting name text
  uint32_t enableFlags;    // the subtable's feature flag (one bit)
  uint32_t disableFlags;   // mask applied when the setting is chosen (all ones clears nothing)
  uint16_t chain;
  uint16_t featureType;
  uint16_t featureNameCode;  // name ID + 1; 0 for none
  uint16_t selector;
  uint16_t settingNameCode;  // name ID + 1; 0 for none
  uint8_t exclusive;
  uint8_t firstOfGroup;      // first entry of an exclusive feature type
};

namespace kolm::morx {

// Codes the compiler's last stages raise (framework domain).

// State tables: the fixed classes (end of text, out of bounds, deleted glyph, end of line) come
// before the subtable's own; the entry flags and ligature action bits are the metamorphosis
// model's.
using kolm::morph::kActionLast;
using kolm::morph::kActionOffsetMask;
using kolm::morph::kActionStore;
using kolm::morph::kDeletedGlyphClass;
using kolm::morph::kDontAdvance;
using kolm::morph::kFirstUserClass;
using kolm::morph::kMarkLast;
using kolm::morph::kOutOfBoundsClass;
using kolm::morph::kPerformAction;
using kolm::morph::kSetMark;

// Bounded big-endian reads of the analysis, moving forward; a read past its end fails the block.
class AnalysisReader {
 public:
  AnalysisReader(PMFContext* c, uint32_t at, USNBlock* usn);
  uint16_t U16();
  // A text: its length, bytes and odd pad.
  std::string Text();
  std::vector<uint16_t> U16s(uint32_t count);
  uint32_t at() const { return at_; }

 private:
  const uint8_t* bytes_;
  uint32_t length_;
  uint32_t at_;
  USNBlock* usn_;
};

// A subtable's header as the analysis holds it.
struct SubtableHeader {
  uint16_t kind = 0;
  uint32_t nameOffset = 0;
  std::string name;
  uint16_t featureType = 0;
  uint32_t settingOffset = 0;
  std::string setting;
  uint16_t selector = 0, isDefault = 0, orientation = 0, forward = 0, exclusive = 0;
};
// Reads the kind and the header of subtable i; the reader is left after the header.
SubtableHeader ReadSubtableHeader(PMFContext* c, uint32_t i, AnalysisReader& reader, USNBlock* usn);

// Conversion of a callee's failure into the framework's domain, reported there.
using kolm::morph::ConvertFTB;
void ConvertLKT(USNBlock* usn);

// Appends the builder's table to the buffer in the smallest format (smallest set) or in format;
// the builder is consumed. identityFill: a format 8 table maps each glyph whose value is 0 to
// itself. False after a failure.
bool AppendLookup(LKTHandle lkt, FTBHandle buffer, bool smallest, uint32_t format,
                  bool identityFill, USNBlock* usn);

// Appends, patches and aligns the buffer; failures converted from the builder's domain.
void Append16(FTBHandle b, uint16_t value, USNBlock* usn);
void Append32(FTBHandle b, uint32_t value, USNBlock* usn);
void Reserve(FTBHandle b, uint32_t bytes, USNBlock* usn);
void Patch32(FTBHandle b, uint32_t offset, uint32_t value, USNBlock* usn);
void Align4(FTBHandle b, USNBlock* usn);
inline uint32_t Length(FTBHandle b) { return (*b)->currentLength; }

// The glyph that the ligature actions from first make of the pushed glyphs (the trigger last),
// read as a shaper reads them; false when an action reads a component or a ligature outside its
// table, or pops more glyphs than were pushed.
bool ReadLigatureActions(const std::vector<uint32_t>& actions,
                         const std::vector<uint16_t>& components,
                         const std::vector<uint16_t>& ligatures, uint32_t first,
                         std::vector<uint16_t> pushed, uint16_t& ligature);

}  // namespace kolm::morx

// The stages, in the order AddMorphFromMIFData runs them.
void FTMSMakeFeatureAnalysis(PMFContext* c, USNBlock* usn);
uint32_t CountChainMembers(PMFContext* c, uint16_t chain, uint32_t* featureEntryCount,
                           uint32_t* subtableCount, USNBlock* usn);
void FTMSEmitFeatureSubtable(PMFContext* c, FTBHandle buffer, uint16_t chain,
                             uint32_t featureEntryCount, USNBlock* usn);
void EmitMorxSubtables(PMFContext* c, FTBHandle buffer, uint16_t chain, uint32_t subtableCount,
                       USNBlock* usn);
void MakeMorxTable(PMFContext* c, USNBlock* usn);
// The body of a ligature subtable synthesised from the ligature list at the reader's position.
void EmitMorxLigTableFromListData(kolm::morx::AnalysisReader& reader, FTBHandle buffer,
                                  bool smallest, uint32_t format, USNBlock* usn);
void MakeNameTable(PMFContext* c, USNBlock* usn);
void MakeFeatTable(PMFContext* c, USNBlock* usn);
// -91 when the font holds exactly one of 'morx' and 'feat'; nothing is changed.
bool CheckMorphPairing(PMFContext* c, USNBlock* usn);
void EmitFinal(PMFContext* c, USNBlock* usn);

#endif
