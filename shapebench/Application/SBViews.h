// shapebench's views: the field that draws the sample string with the document's settings, the
// glyph table's cells that draw a row's characters with the document's layout and a glyph's
// outline, and the font chooser.
#ifndef SHAPEBENCH_SB_VIEWS_H
#define SHAPEBENCH_SB_VIEWS_H

#include <QLineEdit>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>

#include "SBDocument.h"

// The glyph's outline at the face's size, y downwards from the baseline at 0.
QPainterPath GlyphPath(const kolm::platform::LayoutFont& face, uint32_t glyph);

// Where a placed glyph's outline goes from the run's origin, in the views' coordinates (y down).
QPointF GlyphOffset(const shapebench::PlacedGlyph& glyph);

// The baseline of a glyph-table cell: the height the extents give centred in the cell.
double GlyphTableBaseline(const QRectF& frame, const shapebench::GlyphTableExtents& extents);

// The editable sample text: it holds the document's whole text, however long, and has no undo
// of its own. The undo and redo keys go to the window's actions (the document's undo stack),
// and its context menu offers those actions in place of its own Undo and Redo.
class SBTextField : public QLineEdit {
 public:
  explicit SBTextField(QWidget* parent = nullptr);
  void setUndoActions(QAction* undo, QAction* redo);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool isUndoKey(QKeyEvent* event) const;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
};

// Draws the string of the document's latest layout at 24 points, the run's origin 16 pixels in
// from the left and bottom edges (a pixel is a point), in black on white. The run is laid out
// once for each layout of the document, not for each paint.
class SBLorvaneTextField : public QWidget {
 public:
  explicit SBLorvaneTextField(QWidget* parent = nullptr);
  void setSBDocument(shapebench::SBDocument* document) { document_ = document; }
  shapebench::SBDocument* SBDocument() const { return document_; }
  // Lays the run out anew when the document was laid out since, and asks for a paint.
  void refresh();
  static constexpr int kPointSize = 24;
  static constexpr int kInset = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void layOut();
  shapebench::SBDocument* document_ = nullptr;
  shapebench::LaidOutRun run_;
  uint64_t generation_ = UINT64_MAX;  // the document's layout the run is of
};

// The "Unicode" column's cell: the row's characters (Qt::UserRole, as text) drawn as the
// document lays them out, in its font at the whole part of its size with its feature settings;
// a character the font lacks comes from an installed font that has it. The text starts at the
// cell's left edge, on the baseline that centres the document's glyph-table extents.
class SBLorvaneCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void setDocument(shapebench::SBDocument* document) { document_ = document; }
  shapebench::SBDocument* document() const { return document_; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void drawCharacters(QPainter* painter, const QRectF& frame, const QString& text) const;

 private:
  shapebench::SBDocument* document_ = nullptr;
};

// The "Glyph" column's cell: the glyph number (Qt::UserRole) drawn as an outline in the
// document's font at its size, its ink centred across the cell, on the baseline that centres the
// glyph-table extents.
class SBGlyphCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The face to draw with (null: nothing is drawn).
  void setFace(std::unique_ptr<kolm::platform::LayoutFont> face) { face_ = std::move(face); }
  void setExtents(const shapebench::GlyphTableExtents& extents) { extents_ = extents; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Draws glyph 0 (.notdef) as the font draws it, and nothing for the numbers that name no glyph
  // (-1, 0xFFFF, 0xFFFFFF).
  void drawGlyph(QPainter* painter, const QRectF& frame, int64_t glyph) const;

 private:
  std::unique_ptr<kolm::platform::LayoutFont> face_;
  shapebench::GlyphTableExtents extents_;
};

// Lets the user pick an installed font by PostScript name and a size; false when cancelled.
bool ChooseFont(QWidget* parent, shapebench::SBFontChoice& font);

#endif
