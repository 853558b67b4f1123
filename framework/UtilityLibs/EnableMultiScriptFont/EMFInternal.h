// Internal: what the enabler's analysis and generator sources share: failures in the enabler's
// domain, owned mapped lists, the vChar-list resources and the dispatch walk.
#ifndef EMF_INTERNAL_H
#define EMF_INTERNAL_H

#include <cstdint>
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCompilers.h"

// The enabler's domain has no message list: a failure sets the code and the location only.
#define EMF_FAIL(usn, code) ::kolm::emf::Fail((usn), kKolmSourceFile, __LINE__, (code))

namespace kolm::emf {

// The resource types of the framework's vChar lists.
inline constexpr uint32_t kVCharListType = KOLM_FOUR_CHAR('v', 'l', 's', 't');
inline constexpr uint32_t kLigatureListType = KOLM_FOUR_CHAR('v', 'l', 'i', 'g');
// The file in the resources folder that holds them.
inline constexpr char kVCharListFile[] = "KolmVCharLists.rsrc";

void Fail(USNBlock* usn, const char* sourceFile, int line, int32_t code);

// After a call into the table builder or the framework: true when it succeeded, else its code
// is converted into the enabler's domain.
bool FTBSucceeded(USNBlock* usn);
bool KolmSucceeded(USNBlock* usn);

// The glyph of a vChar, or false when it has none in the map.
bool GlyphOf(const KolmFontMapData& map, int32_t vChar, uint16_t& glyph);

// A mapped list owned for the length of one call.
struct MappedList {
  uint16_t* glyphs = nullptr;
  uint32_t count = 0;
  MappedList() = default;
  MappedList(const MappedList&) = delete;
  MappedList& operator=(const MappedList&) = delete;
  ~MappedList();
  bool empty() const { return count == 0; }
};

// The bytes of a 'vlst' or 'vlig' resource; false with kEMFErrMissingResource when there is none.
bool ReadListResource(uint32_t type, int16_t id, std::vector<uint8_t>& bytes, USNBlock* usn);

// MakeAnalysis over the given dispatch list.
EMFAnalysisList* MakeAnalysisFromList(const EMFProcEntry* procList, KolmFontMapData* fontMap,
                                      PostTable post, USNBlock* usn);

// The complex justification generator's glyph-name lists, each ended by a null entry.
extern const char* const* const kJustificationNameLists[kEMFJustListCount];

// The enabler's steps. Each answers 1 when it changed the font and takes the status block last.
uint8_t UpdateCmaps(KmemHandle font, KolmFontMapData* map, uint8_t addUnicode, uint8_t addScripts,
                    USNBlock* usn);
uint8_t HasEnoughContent(const KolmFontMapData* map, int16_t script, USNBlock* usn);
uint8_t MakePropTable(EMFEnablerContext* context, KolmFontMapData* map, USNBlock* usn);
uint8_t DoChecks(EMFEnablerContext* context, KolmFontMapData* map, uint8_t withFdsc,
                 USNBlock* usn);
uint8_t DoMorph(EMFEnablerContext* context, KolmFontMapData* map, uint8_t runAnalysis,
                uint8_t option1, uint8_t option2, uint8_t smallestLookups, USNBlock* usn);
uint8_t DoComplexJust(EMFEnablerContext* context, KolmFontMapData* map, USNBlock* usn);
uint8_t DoSimpleJust(EMFEnablerContext* context, KolmFontMapData* map, USNBlock* usn);
// The Add List of the kashida without side bearings when the font needs one, else null.
KmemPtr CheckForNeededExtraGlyphs(KmemHandle font, const KolmFontMapData* map, USNBlock* usn);
// The 'cmap' encoding (1-based) the family's kerning is read through: the first Macintosh Roman
// subtable, else the first Macintosh one, else 0 (none: the font gets no 'kern'). A font without
// encodings fails with kEMFErrMissingVitalTable.
uint32_t KerningEncoding(KmemHandle font, USNBlock* usn);
// The log callback: writes length bytes of the text to the open file refCon.
int32_t WriteStringToLog(intptr_t refCon, const unsigned char* text, uint32_t length);

}  // namespace kolm::emf

#endif
