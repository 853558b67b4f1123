/* The framework's class layer: objects over the function interface that own a status block and
   throw TKolmException when a call fails. */
#ifndef KOLM_CLASSES_H
#define KOLM_CLASSES_H

#ifdef __cplusplus

#include <cstdio>
#include <ostream>
#include <string>

#include "KolmFont.h"
#include "KolmFontList.h"

struct _xmlNode;

class KOLM_EXPORT TKolmException {
 public:
  TKolmException();
  // From a block that holds a failure: its code, location and the error text.
  explicit TKolmException(const USNBlock& usn);
  TKolmException(int32_t code, const char* file, uint32_t line);
  TKolmException(const TKolmException&) = default;
  TKolmException& operator=(const TKolmException&) = default;
  virtual ~TKolmException() = default;

  virtual int32_t GetCode() const { return fCode; }
  virtual const char* GetFile() const { return fFile; }
  virtual uint32_t GetLine() const { return fLine; }
  virtual const char* GetUIMessage() const { return fUIMessage; }

 private:
  int32_t fCode = 0;
  char fFile[1024] = "";
  uint32_t fLine = 0;
  char fUIMessage[2048] = "";
};

class KOLM_EXPORT MUSNClass {
 public:
  MUSNClass();
  MUSNClass(const MUSNClass& other);
  MUSNClass& operator=(const MUSNClass& other);
  virtual ~MUSNClass() = default;

  virtual USNBlock* GetUSN() const { return &fUSN; }

  // The block's progress callback: writes the text to fgLog when one is set.
  static int32_t WriteStringToLog(intptr_t refCon, const unsigned char* text, uint32_t length);
  static FILE* fgLog;

 protected:
  // Throws the block's failure as a TKolmException.
  void ThrowIfFailed() const;

  mutable USNBlock fUSN;
};

class TKolmFontTable;

class KOLM_EXPORT TKolmFont : public MUSNClass {
 public:
  TKolmFont() = default;
  // Wraps a framework font; the wrapper never disposes of it.
  TKolmFont(KmemHandle font, bool readOnly);
  TKolmFont(const TKolmFont& other);
  TKolmFont& operator=(const TKolmFont& other);
  ~TKolmFont() override = default;

  virtual uint32_t CountTables();
  // Indices count from 1, as the framework's table calls do; 'NULL' outside 1 to CountTables().
  virtual KolmFourCharCode GetIndTableTag(uint32_t index);
  virtual TKolmFontTable* GetIndTable(uint32_t index);
  // A new table object the caller deletes, or null when the font lacks the table.
  virtual TKolmFontTable* GetTaggedTable(KolmFourCharCode tag);
  virtual bool HasTaggedTable(KolmFourCharCode tag);
  virtual void SetTable(KolmFourCharCode tag, const TKolmFontTable& table);
  virtual uint32_t GetFontUnitsPerEm();
  virtual bool IsHintedFont();
  virtual bool IsReadOnly() const { return fReadOnly; }
  virtual KmemHandle GetKolmFont() const { return fFontObject; }
  virtual uint32_t ApplyFontEncoding(uint32_t index, uint32_t* byteCount, const void* text,
                                     uint32_t length, uint16_t* glyphs, uint8_t* twoByte);
  virtual uint32_t CountFontEncodings();
  virtual uint32_t CountFontFeatureTypes();
  virtual uint32_t CountFontGlyphs();
  virtual uint32_t CountFontInstances();
  virtual uint32_t CountFontNames();
  virtual uint32_t CountFontVariations();
  virtual bool DeleteFontName(uint32_t index, int32_t nameCode, int32_t platform, int32_t script,
                              int32_t language, uint32_t* deletedIndex);
  virtual bool DeleteFontTable(uint32_t index, KolmFourCharCode tag, uint32_t* deletedIndex);
  virtual uint32_t FindFontEncoding(int32_t platform, int32_t script, int32_t language);
  virtual int32_t FindFontFeature(uint32_t featureType, uint32_t* featureFlags,
                                  uint32_t* settingCount, KolmFontFeatureSetting* settings,
                                  uint32_t* index);
  virtual uint32_t FindFontName(int32_t nameCode, int32_t platform, int32_t script,
                                int32_t language, void* buffer, uint32_t* index);
  virtual uint32_t FindFontUnicodeEncoding();
  virtual uint32_t FindFontVariation(KolmFourCharCode axis, KolmFixed* minimum,
                                     KolmFixed* defaultValue, KolmFixed* maximum,
                                     int32_t* nameID);
  virtual void GetFontDirectory(KolmSfntOffsetTable* offsetTable);
  virtual uint32_t GetFontEncoding(uint32_t index, int32_t* script, int32_t* language);
  virtual int32_t GetFontFeature(uint32_t index, uint32_t* featureFlags, uint32_t* settingCount,
                                 KolmFontFeatureSetting* settings, uint32_t* featureType);
  virtual uint32_t GetFontFormat();
  virtual int32_t GetFontInstance(uint32_t index, KolmFontVariation* values);
  virtual uint32_t GetFontName(uint32_t index, int32_t* nameCode, int32_t* platform,
                               int32_t* script, int32_t* language, void* buffer);
  virtual KolmFourCharCode GetFontVariation(uint32_t index, KolmFixed* minimum,
                                            KolmFixed* defaultValue, KolmFixed* maximum,
                                            int32_t* nameID);
  virtual void GetGlyphName(uint16_t glyph, char* name);
  virtual bool SetFontName(int32_t nameCode, int32_t platform, int32_t script, int32_t language,
                           uint32_t length, const void* bytes, uint32_t* index);
  virtual bool SetFontNameFromTessalyString(int32_t nameCode, int32_t platform, int32_t script,
                                            int32_t language, const std::u16string& text,
                                            uint32_t* index);

 private:
  KmemHandle fFontObject = nullptr;
  bool fReadOnly = true;
};

// Owns a font list. File references are paths here, so one constructor serves both kinds. The
// list is closed by Close(), which throws, or else by the destructor, which records a failure
// in the progress log instead of throwing; a list is never closed twice, so it moves but is not
// copied.
class KOLM_EXPORT TKolmFontList : public MUSNClass {
 public:
  TKolmFontList() = default;
  TKolmFontList(const KolmFSSpec& file, bool readOnly);
  TKolmFontList(TKolmFontList&& other) noexcept;
  TKolmFontList& operator=(TKolmFontList&& other) noexcept;
  TKolmFontList(const TKolmFontList&) = delete;
  TKolmFontList& operator=(const TKolmFontList&) = delete;
  ~TKolmFontList() override;

  // Saves the fonts' changes (discards them for a read-only list) and closes the list.
  void Close();

  virtual uint32_t GetFontCount() const { return fFontCount; }
  // A new font object (0-based index) the caller deletes, or null past the last font.
  virtual TKolmFont* GetIndFont(uint32_t index);
  virtual bool IsReadOnly() const { return fReadOnly; }

 private:
  void CloseQuietly() noexcept;

  KolmFontList fFontList = nullptr;
  uint32_t fFontCount = 0;
  bool fReadOnly = true;
};

class KOLM_EXPORT TKolmFontTable : public MUSNClass {
 public:
  TKolmFontTable();
  // Copies size bytes into a block of its own.
  TKolmFontTable(const TKolmFont& font, KolmFourCharCode tag, uint32_t size, const void* bytes);
  TKolmFontTable(const TKolmFontTable& other);
  TKolmFontTable& operator=(const TKolmFontTable& other);
  ~TKolmFontTable() override;

  virtual const TKolmFont& GetFont() const { return fOwnerFont; }
  virtual KolmFourCharCode GetTag() const { return fTag; }
  virtual uint32_t GetSize() const { return fSize; }
  virtual KmemPtr GetData() const { return fData; }
  virtual void ReadFromXML(_xmlNode* node);
  // The generic hex form: a genericSFNTTable element of dataLine elements of 16 bytes each.
  virtual void WriteToXML(std::ostream& out, int32_t indent) const;
  virtual std::ostream& operator<<(std::ostream& out) const;
  virtual void WriteTabs(std::ostream& out, int32_t count) const;

 private:
  void FreeData() noexcept;

  TKolmFont fOwnerFont;
  KolmFourCharCode fTag;
  uint32_t fSize = 0;
  KmemPtr fData = nullptr;
};

#endif

#endif
