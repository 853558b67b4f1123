// The views: outlines from FreeType as painter paths, filled in black.
#include "SBViews.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <climits>

using shapebench::IsNilGlyph;

// Turns font outlines into painter paths and paints them black in the sample field and the two
// glyph-table cells. Each view skips nil glyphs, builds a path per glyph and moves it to the run's
// origin plus the glyph's offset. The sample field keeps its run until the document's layout
// generation changes, while the character cell lays its text out at each paint. Alongside these
// are a text field that leaves undo to the window's actions and a modal font chooser.
QPainterPath GlyphPath(const kolm::platform::LayoutFont& face, uint32_t glyph) {
  QPainterPath path;
  // Contours of one glyph may overlap; the default odd-even rule would leave holes where they do.
  path.setFillRule(Qt::WindingFill);
  // Coordinates are in 64ths with y upwards, so (640, 320) becomes (10, -5) for the painter, whose
  // y runs down.
  auto at = [](const kolm::platform::OutlineStep& s, int i) { return QPointF(s.x[i] / 64.0, -s.y[i] / 64.0); };
  for (const kolm::platform::OutlineStep& s : face.GlyphOutline(glyph)) {
    switch (s.kind) {
      case kolm::platform::OutlineStep::kMove:
        path.moveTo(at(s, 0));
        break;
      case kolm::platform::OutlineStep::kLine:
        path.lineTo(at(s, 0));
        break;
      case kolm::platform::OutlineStep::kQuadratic:
        path.quadTo(at(s, 0), at(s, 1));
        break;
      case kolm::platform::OutlineStep::kCubic:
        path.cubicTo(at(s, 0), at(s, 1), at(s, 2));
        break;
    }
  }
  return path;
}

QPointF GlyphOffset(const shapebench::PlacedGlyph& glyph) { return QPointF(glyph.x / 64.0, -glyph.y / 64.0); }

// In a frame 40 high, an ascent of 1280 (20) and a descent of 320 (5) leave 15 spare: the baseline
// lies 7.5 + 20 = 27.5 below the top. A frame too short for both gets no negative margin, so the
// text keeps its top and loses its bottom.
double GlyphTableBaseline(const QRectF& frame, const shapebench::GlyphTableExtents& extents) {
  const double ascent = extents.ascent / 64.0, descent = extents.descent / 64.0;
  return frame.top() + std::max(0.0, (frame.height() - ascent - descent) / 2) + ascent;
}

// QLineEdit's default maximum length (32767) would cut a longer document's text.
SBTextField::SBTextField(QWidget* parent) : QLineEdit(parent) { setMaxLength(INT_MAX); }

// The actions are borrowed, not owned, and must outlive their use here. Either may be null.
void SBTextField::setUndoActions(QAction* undo, QAction* redo) {
  undo_ = undo;
  redo_ = redo;
}

bool SBTextField::isUndoKey(QKeyEvent* event) const {
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) return true;
  // Besides the platform's standard keys, any shortcut given to the actions themselves counts.
  const QKeySequence key(event->keyCombination());
  for (const QAction* action : {undo_, redo_})
    if (action && action->shortcuts().contains(key)) return true;
  return false;
}

bool SBTextField::event(QEvent* event) {
  // Left unclaimed, the undo and redo keys become the window's shortcuts.
  if (event->type() == QEvent::ShortcutOverride && isUndoKey(static_cast<QKeyEvent*>(event))) {
    event->ignore();
    return false;
  }
  return QLineEdit::event(event);
}

void SBTextField::keyPressEvent(QKeyEvent* event) {
  // Reached when the window's action is disabled: nothing to undo, and no undo of the field's.
  if (isUndoKey(event)) {
    event->ignore();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void SBTextField::contextMenuEvent(QContextMenuEvent* event) {
  // The caller owns the standard menu. Inserting the window's actions does not hand them over, so
  // they survive its deletion.
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  // actions() returns a copy of the list, so the menu can be changed inside the loop.
  for (QAction* own : menu->actions()) {
    QAction* replacement = own->objectName() == "edit-undo" ? undo_ : own->objectName() == "edit-redo" ? redo_ : nullptr;
    if (!replacement) continue;
    // Inserted before its counterpart is removed, because that one marks the position.
    menu->insertAction(own, replacement);
    menu->removeAction(own);
  }
  menu->exec(event->globalPos());
}

SBLorvaneTextField::SBLorvaneTextField(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(2 * kPointSize + 2 * kInset);
  // Qt no longer erases the background, so paintEvent has to fill the whole widget, even without a
  // document.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SBLorvaneTextField::refresh() {
  layOut();
  update();
}

void SBLorvaneTextField::layOut() {
  // generation_ starts at UINT64_MAX, which no ordinary count reaches, so the first call lays out.
  if (!document_ || generation_ == document_->layoutGeneration()) return;
  // Takes the string of the latest layout, not the current one: text set without layout stays
  // unseen until the document's next synchGlyphs.
  run_ = document_->layOut(document_->laidOutString(), kPointSize);
  generation_ = document_->layoutGeneration();
}

void SBLorvaneTextField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!document_) return;
  layOut();
  const shapebench::LaidOutRun& run = run_;
  if (!run.face) return;
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF origin(kInset, height() - kInset);
  // A long text runs far past the field: glyphs beyond its right edge (with room for a mark
  // pulled back over it) are not drawn.
  const double right = width() + 2.0 * kPointSize;
  for (const shapebench::PlacedGlyph& g : run.glyphs) {
    // Skips rather than stops, since a later glyph may have a smaller x.
    if (IsNilGlyph(g.glyph) || origin.x() + g.x / 64.0 > right) continue;
    painter.fillPath(GlyphPath(*run.face, g.glyph).translated(origin + GlyphOffset(g)), Qt::black);
  }
}

void SBLorvaneCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The empty index keeps the base class from writing the item's own data under the outlines.
  QStyledItemDelegate::paint(painter, option, QModelIndex());
  const QVariant text = index.data(Qt::UserRole);
  if (text.isValid()) drawCharacters(painter, option.rect, text.toString());
}

void SBLorvaneCell::drawCharacters(QPainter* painter, const QRectF& frame, const QString& text) const {
  if (!document_ || text.isEmpty()) return;
  const std::u16string units(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
  const shapebench::LaidOutRun run =
      document_->layOutWithFallback(units, document_->layoutPointSize());
  if (!run.face) return;
  // The view's painter goes on to other cells, so the clip and render hint must not outlast this
  // one.
  painter->save();
  painter->setClipRect(frame);
  painter->setRenderHint(QPainter::Antialiasing);
  const QPointF origin(frame.left(), GlyphTableBaseline(frame, document_->glyphTableExtents()));
  for (const shapebench::PlacedGlyph& g : run.glyphs) {
    if (IsNilGlyph(g.glyph)) continue;
    painter->fillPath(GlyphPath(*run.face, g.glyph).translated(origin + GlyphOffset(g)), Qt::black);
  }
  painter->restore();
}

void SBGlyphCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, QModelIndex());
  const QVariant number = index.data(Qt::UserRole);
  if (number.isValid()) drawGlyph(painter, option.rect, number.toLongLong());
}

void SBGlyphCell::drawGlyph(QPainter* painter, const QRectF& frame, int64_t glyph) const {
  // Checked at 64 bits before narrowing: 0x100000000 would otherwise turn into glyph 0 and be
  // drawn.
  if (!face_ || glyph < 0 || glyph > 0xFFFFFFFF || IsNilGlyph(uint32_t(glyph))) return;
  QPainterPath path = GlyphPath(*face_, uint32_t(glyph));
  const double baseline = GlyphTableBaseline(frame, extents_);
  // Centres the ink, not the advance: ink from 2 to 10 in a frame centred on 50 moves by 44, to 46
  // through 54.
  const double left = frame.center().x() - path.boundingRect().center().x();
  painter->save();
  painter->setClipRect(frame);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(path.translated(left, baseline), Qt::black);
  painter->restore();
}

// The font is written only on acceptance with a row selected; otherwise the caller's choice is
// untouched.
bool ChooseFont(QWidget* parent, shapebench::SBFontChoice& font) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Font");
  auto* list = new QListWidget(&dialog);
  for (const std::string& name : shapebench::InstalledPostScriptNames()) {
    list->addItem(QString::fromStdString(name));
    if (name == font.postScriptName) list->setCurrentRow(list->count() - 1);
  }
  auto* size = new QDoubleSpinBox(&dialog);
  // Set before the value, as the spin box's default maximum of 99.99 would cut a larger size.
  size->setRange(1, 1000);
  size->setValue(font.pointSize);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  // Needs no parent: addLayout below gives it to the dialog's layout.
  auto* form = new QFormLayout;
  form->addRow("Point size:", size);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return false;
  font = {list->currentItem()->text().toStdString(), size->value()};
  return true;
}
