// The script-specific sections of the default Morph Input File and their template engine.
#include "ScriptMIF.h"

#include <cstring>
#include <memory>
#include <string>

#include "DatabaseLookup.h"
#include "KolmFontMap.h"
#include "KolmInspectErrors.h"
#include "KolmInspectSettings.h"
#include "MIFText.h"

namespace kolminspect {
namespace {

// Copies script templates into the output, replacing placeholders with the font's glyph names. A
// ScriptSource holds the functions that fetch the data, so one chain serves both sources: the list
// of scripts, a script's glyph list, its templates, then each template line by line and token by
// token. A template is read twice, first to see whether it applies and then to expand it. The
// status block is shared by the whole chain: a failure set in it ends the work at each level, and
// text already written stays in the stream.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using TemplateFile = std::unique_ptr<FILE, FileCloser>;

// Where the scripts, their lists and their templates come from.
struct ScriptSource {
  // A null list with a zero status code means there is none; a nonzero code means the fetch
  // failed.
  PlistArray (*scripts)(USNBlock*);
  PlistArray (*glyphList)(const char*, USNBlock*);
  PlistArray (*templateList)(const char*, USNBlock*);
  // May give null without a failure, which skips the template. The caller closes the file.
  FILE* (*openTemplate)(const char*, USNBlock*);
  // Serves as a printf format with the script's name as its one argument, so it must hold exactly
  // one %s.
  const char* bannerFormat;
  bool listRequired;  // a missing list is a failure (the resources folder's)
};

constexpr ScriptSource kBundleSource = {FetchScriptsWithMIFs, FetchScriptGlyphList,
                                        FetchScriptTemplateList, OpenTemplateFile,
                                        "//\tScript-specific actions for %s\n", true};
constexpr ScriptSource kUserSource = {FetchUserScriptsWithMIFs, FetchUserScriptGlyphList,
                                      FetchUserScriptTemplateList, OpenUserTemplateFile,
                                      "//\tUser Script-specific actions for %s\n", false};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A required list that is missing: -36, reported, unless a failure is already there.
void MissingList(USNBlock* usn) {
  // An earlier failure keeps its code, as it tells more than the missing list that followed from
  // it.
  if (usn->code == 0) SetError(usn, ErrorCode::kNoDatabaseFile);
  ReportError(usn);
}

// The glyph-name database's value of a placeholder's name; false (no failure) when the
// database does not know it, false with a reported failure when the lookup failed.
bool LookUp(const std::string& name, uint32_t& vChar, USNBlock* usn) {
  KolmGlyphLookupResult result{};
  KolmGlyphLookup(name.c_str(), &result, usn);
  if (usn->code != 0) {
    MapFrameworkStatus(usn);
    ReportError(usn);
    return false;
  }
  // Set even when the name was not found, so callers must test the result before using the value.
  vChar = result.vChar;
  return result.found != 0;
}

bool IsPlaceholder(const std::string& token) {
  // A lone "$" is plain text and "$$" begins an escaped dollar sign; "$a" is a placeholder for the
  // name "a".
  return token.size() > 1 && token[0] == '$' && token[1] != '$';
}

// Reads one line, or a piece of kMaxTemplateLine characters of a longer one.
bool ReadTemplateLine(FILE* file, std::string& line) {
  // One more than the limit, because fgets keeps a place for the closing null. A line of 20000
  // characters comes back as pieces of 16383 and 3617.
  char buffer[kMaxTemplateLine + 1];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  line = buffer;
  return true;
}

void WriteTemplateFrom(const ScriptSource& source, TFontAnalysis& analysis, FILE* stream,
                       const char* name, USNBlock* usn) {
  TemplateFile file(source.openTemplate(name, usn));
  if (usn->code != 0) {
    ReportError(usn);
    return;
  }
  if (!file) return;
  // This reads the file to its end and rewinds it; without the rewind the loop below would find no
  // lines.
  bool applies = TemplateApplies(analysis, file.get(), usn);
  if (usn->code != 0) {
    ReportError(usn);
    return;
  }
  if (!applies) return;
  for (std::string line; ReadTemplateLine(file.get(), line);) {
    ExpandTemplateLine(line.c_str(), analysis, stream, usn);
    if (usn->code != 0) {
      ReportError(usn);
      return;
    }
  }
}

void WriteScriptSectionFrom(const ScriptSource& source, TFontAnalysis& analysis, FILE* stream,
                            const char* script, USNBlock* usn) {
  PlistArray glyphs = source.glyphList(script, usn);
  if (!glyphs) {
    if (source.listRequired || usn->code != 0) MissingList(usn);
    return;
  }
  // One missing glyph, or an item that is not a string, skips the whole script without a failure.
  // An empty list passes.
  for (uint32_t i = 0; i < glyphs->count; ++i) {
    const char* glyph = PlistString(&glyphs->items[i]);
    if (!glyph || !analysis.HasGlyphForName(glyph, nullptr)) {
      Trace("Skipping script %s\n", script);
      return;
    }
  }
  PlistArray templates = source.templateList(script, usn);
  if (!templates) {
    if (source.listRequired || usn->code != 0) MissingList(usn);
    return;
  }
  for (uint32_t i = 0; i < templates->count; ++i) {
    const char* name = PlistString(&templates->items[i]);
    if (!name) continue;
    WriteTemplateFrom(source, analysis, stream, name, usn);
    if (usn->code != 0) {
      ReportError(usn);
      return;
    }
  }
}

void WriteScriptSectionsFrom(const ScriptSource& source, TFontAnalysis& analysis, FILE* stream,
                             USNBlock* usn) {
  PlistArray scripts = source.scripts(usn);
  if (!scripts) {
    if (source.listRequired || usn->code != 0) MissingList(usn);
    return;
  }
  for (uint32_t i = 0; i < scripts->count; ++i) {
    const char* script = PlistString(&scripts->items[i]);
    if (!script) continue;
    std::fprintf(stream, "\n%s\n", kBannerRule);
    std::fprintf(stream, source.bannerFormat, script);
    std::fprintf(stream, "%s\n\n", kBannerRule);
    // The banner is already out when the glyph list is checked, so a skipped script still leaves
    // its banner.
    WriteScriptSectionFrom(source, analysis, stream, script, usn);
    if (usn->code != 0) {
      ReportError(usn);
      return;
    }
  }
}

}  // namespace

void WriteScriptSpecificMIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  WriteScriptSections(analysis, stream, usn);
  // The user's scripts are tried only when the bundle's sections ended without a failure.
  if (usn->code == 0) WriteUserScriptSections(analysis, stream, usn);
  if (usn->code != 0) ReportError(usn);
}

void WriteScriptSections(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  WriteScriptSectionsFrom(kBundleSource, analysis, stream, usn);
}
void WriteUserScriptSections(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  WriteScriptSectionsFrom(kUserSource, analysis, stream, usn);
}
// Writes one script's templates without a banner, which only WriteScriptSectionsFrom adds.
void WriteScriptSection(TFontAnalysis& analysis, FILE* stream, const char* script, USNBlock* usn) {
  WriteScriptSectionFrom(kBundleSource, analysis, stream, script, usn);
}
void WriteUserScriptSection(TFontAnalysis& analysis, FILE* stream, const char* script,
                            USNBlock* usn) {
  WriteScriptSectionFrom(kUserSource, analysis, stream, script, usn);
}
void WriteTemplate(TFontAnalysis& analysis, FILE* stream, const char* name, USNBlock* usn) {
  WriteTemplateFrom(kBundleSource, analysis, stream, name, usn);
}
void WriteUserTemplate(TFontAnalysis& analysis, FILE* stream, const char* name, USNBlock* usn) {
  WriteTemplateFrom(kUserSource, analysis, stream, name, usn);
}

bool TemplateApplies(TFontAnalysis& analysis, FILE* templateFile, USNBlock* usn) {
  bool conditional = false, holds = false;
  for (std::string line; ReadTemplateLine(templateFile, line);) {
    if (line[0] != '!') continue;
    conditional = true;
    // One condition that holds is enough, but the later ones are still evaluated, and a failed
    // lookup in any of them rejects the template.
    if (ConditionHolds(line.c_str(), analysis, usn)) holds = true;
    if (usn->code != 0) {
      std::rewind(templateFile);
      ReportError(usn);
      return false;
    }
  }
  std::rewind(templateFile);
  // With two conditional lines of which one holds, the template applies; ExpandTemplateLine then
  // tests each line again and drops the other.
  return !conditional || holds;
}

bool ConditionHolds(const char* line, TFontAnalysis& analysis, USNBlock* usn) {
  // Strips one mark per call, so several leading marks count as one.
  if (line[0] == '!') return ConditionHolds(line + 1, analysis, usn);
  std::string token;
  for (const char* rest = line; *rest;) {
    rest = GetToken(rest, token, usn);
    if (usn->code != 0) return false;
    // Plain words and separators do not matter, so a line without placeholders holds.
    if (!IsPlaceholder(token)) continue;
    uint32_t vChar = 0;
    // False also covers a failed lookup; callers must check the status code to tell it from a
    // condition that does not hold.
    if (!LookUp(token.substr(1), vChar, usn) || !analysis.IsCharacterPresent(vChar)) return false;
  }
  return true;
}

void ExpandTemplateLine(const char* line, TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  if (line[0] == '#') return;
  if (line[0] == '!') {
    bool holds = ConditionHolds(line, analysis, usn);
    if (usn->code != 0) {
      ReportError(usn);
      return;
    }
    // The rest is treated as a line of its own, so a "#" after the mark still makes it a comment.
    if (holds) ExpandTemplateLine(line + 1, analysis, stream, usn);
    return;
  }
  std::string token;
  for (const char* rest = line; *rest;) {
    rest = GetToken(rest, token, usn);
    if (usn->code != 0) return;
    // Only the first dollar sign is dropped: "$$5" is written as "$5".
    if (token.starts_with("$$")) {
      std::fputs(token.c_str() + 1, stream);
    } else if (IsPlaceholder(token)) {
      uint32_t vChar = 0;
      // The whole token after the dollar sign is the name, punctuation included, so "$a;" looks up
      // "a;".
      bool known = LookUp(token.substr(1), vChar, usn);
      if (usn->code != 0) return;
      // An unknown name or an absent character writes nothing, while the separators around it are
      // still copied.
      if (known && analysis.IsCharacterPresent(vChar))
        std::fputs(MIFGlyphToken(analysis.GetValueGlyphName(vChar),
                                 analysis.GetGlyphForValue(vChar))
                       .c_str(),
                   stream);
    } else {
      std::fputs(token.c_str(), stream);
    }
  }
}

const char* GetToken(const char* text, std::string& token, USNBlock* usn) {
  token.clear();
  // Returning the end of the text stops the loops of the callers.
  if (usn->code != 0) {
    ReportError(usn);
    return text + std::strlen(text);
  }
  // The first character decides which kind of run is taken, so text that is not empty always
  // advances. "$a\t$b\n" gives "$a", the tab, "$b" and the line end, which lets the expansion keep
  // the template's spacing.
  bool separators = IsSeparator(*text);
  const char* end = text;
  while (*end && IsSeparator(*end) == separators) ++end;
  token.assign(text, end);
  return end;
}

}  // namespace kolminspect
