// The base of the class-based fusers: it copies the input to a temporary file, runs the callback
// parser over it and turns each node into a call of one of its handlers. A subclass recognises
// its elements in CreateElementNodeType, collects their values, and builds and stores its table
// in EndStructure when its root element ends.
#ifndef KOLMXML_TABLE_FUSER_H
#define KOLMXML_TABLE_FUSER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Kolm.h"
#include "SaxParser.h"
#include "XMLNodeParser.h"

class TTableFuser : public TXMLNodeParser {
 public:
  using StructureHandle = kolm::xml::StructureHandle;
  using SaxNode = kolm::xml::SaxNode;

  TTableFuser(KmemHandle font, uint32_t tag);
  // A copy has a fresh status record and no parser.
  TTableFuser(const TTableFuser& other);
  TTableFuser& operator=(const TTableFuser& other);
  ~TTableFuser() override = default;

  // Parses the tool's input; every failure is thrown. The stream is not used.
  virtual void Fuse(FILE* stream);
  virtual KmemHandle GetFont() const { return fFont; }
  virtual uint32_t GetTag() const { return fTag; }
  virtual USNBlock* USN() { return &fUSN; }
  // Throws the mapped code when the framework cannot count the glyphs.
  virtual uint32_t GetGlyphCount();

  // The handle of a node: the handler of its kind decides; none skips the node and its content.
  virtual StructureHandle CreateStructure(const SaxNode* node);
  virtual void EndStructure(const std::string& structure);
  virtual void AddChild(const std::string& parent, const std::string& child);

  virtual StructureHandle CreateAttributeListDeclarationNodeType(const SaxNode* node);
  virtual StructureHandle CreateCDATASectionNodeType(const SaxNode* node);
  virtual StructureHandle CreateCommentNodeType(const SaxNode* node);
  virtual StructureHandle CreateDocumentTypeNodeType(const SaxNode* node);
  virtual StructureHandle CreateDocumentNodeType(const SaxNode* node);
  virtual StructureHandle CreateElementNodeType(const SaxNode* node);
  virtual StructureHandle CreateElementTypeDeclarationNodeType(const SaxNode* node);
  virtual StructureHandle CreateEntityReferenceNodeType(const SaxNode* node);
  virtual StructureHandle CreateNotationNodeType(const SaxNode* node);
  virtual StructureHandle CreateProcessingInstructionNodeType(const SaxNode* node);
  virtual StructureHandle CreateTextNodeType(const SaxNode* node);
  virtual StructureHandle CreateUnknownNodeType(const SaxNode* node);
  virtual StructureHandle CreateWhitespaceNodeType(const SaxNode* node);

  // The glyph of the element's glyphRefID and glyphName (the name decides under -G).
  virtual uint16_t GetGlyphIDFromNode(const SaxNode* node);

  void SetUpUSN();

  // For subclasses: an element's name, and the end of an element as EndStructure sees it (the
  // name itself or its description); both compare without regard to case.
  static bool NodeIsElement(const SaxNode* node, const char* elementName);
  static bool StructureEndsElement(const std::string& structure, const char* elementName);
  // A text for a trace line: itself when it is plain ASCII of under 256 bytes, else "?????".
  static const char* TraceText(const std::string& text);
  // Adds or replaces the fuser's table in the font; a framework failure is thrown mapped.
  // Returns the framework's "added" answer.
  bool StoreTable(const std::vector<uint8_t>& table);

 protected:
  kolm::xml::SaxParser* fParser = nullptr;  // set while Fuse runs

 private:
  KmemHandle fFont;
  uint32_t fTag;
  USNBlock fUSN;
};

#endif
