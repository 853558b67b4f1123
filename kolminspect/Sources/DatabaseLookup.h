// The analyser's data files outside the program: property lists of ligatures, glyph groups and
// scripts, per-script glyph and template lists, and Morph Input File templates. They are looked
// for in the framework's resources folder (required where a status block is passed) and in the
// fixed shared-data folder (always optional).
#ifndef KOLMINSPECT_DATABASE_LOOKUP_H
#define KOLMINSPECT_DATABASE_LOOKUP_H

#include <cstdio>
#include <memory>
#include <string>

#include "Kolm.h"
#include "KolmDatabase.h"

namespace kolminspect {

struct PlistArrayDeleter {
  void operator()(const KolmPlistValue* list) const { KolmDisposePropertyList(list); }
};
// An array read from a property list, owned by the caller.
using PlistArray = std::unique_ptr<const KolmPlistValue, PlistArrayDeleter>;

inline constexpr char kSharedDataFolder[] = "/usr/share/kolm/";

// The shared-data folder (with its final '/'); tests point it at a fixture folder, and an empty
// path restores kSharedDataFolder.
const std::string& SharedDataFolder();
void SetSharedDataFolder(const std::string& folder);

// The resources folder's array (name, "plist"); null, silently, when there is none.
PlistArray FetchBundleArray(const char* name);
// The resources folder's array (name, type); -35 (no folder) or -36 (no readable array) is set
// and reported otherwise.
PlistArray FetchDatabaseArray(const char* name, const char* type, USNBlock* usn);
// The shared folder's array name.type; null, silently, when there is none, the path does not
// fit 255 bytes, or the block already holds a failure (which is reported).
PlistArray FetchUserDatabaseArray(const char* name, const char* type, USNBlock* usn);
// The template (name, "mift") of the resources folder, open for reading; -35 or -36 as for
// FetchDatabaseArray, and null without a status when the file cannot be opened.
FILE* OpenTemplateFile(const char* name, USNBlock* usn);
// The shared folder's template name.mift; null, silently, as for FetchUserDatabaseArray.
FILE* OpenUserTemplateFile(const char* name, USNBlock* usn);

PlistArray FetchScriptsWithMIFs(USNBlock* usn);
PlistArray FetchScriptGlyphList(const char* script, USNBlock* usn);
PlistArray FetchScriptTemplateList(const char* script, USNBlock* usn);
PlistArray FetchUserScriptsWithMIFs(USNBlock* usn);
PlistArray FetchUserScriptGlyphList(const char* script, USNBlock* usn);
PlistArray FetchUserScriptTemplateList(const char* script, USNBlock* usn);

// A name from a data file that may become part of a path: not empty, no '/', no leading '.'.
bool IsSafeDataName(const char* name);

// The value under key in a dictionary; null when there is none (or it is no dictionary).
const KolmPlistValue* PlistLookup(const KolmPlistValue* dictionary, const char* key);
// A string value's text; null for any other kind.
const char* PlistString(const KolmPlistValue* value);

}  // namespace kolminspect

#endif
