// shapebench's views: the field that draws the sample string with the document's settings, the
// glyph table's cells that draw a row's characters with the document's layout and a glyph's
// outline, and the font chooser.
#ifndef SHAPEBENCH_SB_VIEWS_H
#define SHAPEBENCH_SB_VIEWS_H

#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>

#include "SBDocument.h"

// The glyph's outline at the face's size, y downwards from the baseline at 0.
QPainterPath GlyphPath(const kolm::platform::LayoutFont& face, uint32_t glyph);

// Draws the document's string at 24 points, the run's origin 16 pixels in from the left and
// bottom edges (a pixel is a point), in black on white.
class SBLorvaneTextField : public QWidget {
 public:
  explicit SBLorvaneTextField(QWidget* parent = nullptr);
  void setSBDocument(shapebench::SBDocument* document) { document_ = document; }
  shapebench::SBDocument* SBDocument() const { return document_; }
  static constexpr int kPointSize = 24;
  static constexpr int kInset = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  shapebench::SBDocument* document_ = nullptr;
};

// The "Unicode" column's cell: the row's characters (Qt::UserRole, as text) drawn as the
// document lays them out, in its font at the whole part of its size with its feature settings;
// a character the font lacks comes from an installed font that has it. The text starts at the
// cell's left edge on a baseline 16 pixels below its top.
class SBLorvaneCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void setDocument(shapebench::SBDocument* document) { document_ = document; }
  shapebench::SBDocument* document() const { return document_; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void drawCharacters(QPainter* painter, const QRectF& frame, const QString& text) const;
  static constexpr int kBaseline = 16;

 private:
  shapebench::SBDocument* document_ = nullptr;
};

// The "Glyph" column's cell: the glyph number (Qt::UserRole) drawn as an outline in the
// document's font, centred, its baseline half the font's height above the cell's bottom.
class SBGlyphCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The face to draw with (null: nothing is drawn).
  void setFace(std::unique_ptr<kolm::platform::LayoutFont> face) { face_ = std::move(face); }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Draws nothing for 0 and for the numbers that name no glyph (-1, 0xFFFF, 0xFFFFFF).
  void drawGlyph(QPainter* painter, const QRectF& frame, int64_t glyph) const;

 private:
  std::unique_ptr<kolm::platform::LayoutFont> face_;
};

// Lets the user pick an installed font by PostScript name and a size; false when cancelled.
bool ChooseFont(QWidget* parent, shapebench::SBFontChoice& font);

#endif
