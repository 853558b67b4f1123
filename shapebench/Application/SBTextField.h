// The editable sample text: a one-line text field that holds the document's whole text, however
// long, and lays out only the part of it around what it shows, so that a key typed at the end of
// a long text costs what it costs in a short one.
#ifndef SHAPEBENCH_SB_TEXT_FIELD_H
#define SHAPEBENCH_SB_TEXT_FIELD_H

#include <QBasicTimer>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <functional>

class QAction;
class QStyleOptionFrame;

// Edits as a line edit does (keys, mouse, clipboard, the X selection, input methods, assistive
// tools), with no undo of its own: the undo and redo keys go to the window's actions (the
// document's undo stack), and its context menu offers those actions.
//
// The part laid out is a run of the text (the chunk) that starts and ends, where it can, after a
// space whose last strong character runs in the line's direction, so that the bidirectional
// order and the shaping inside it are those of the whole line; the chunk reaches a little past
// the field's edges and follows the cursor.
class SBTextField : public QWidget {
 public:
  explicit SBTextField(QWidget* parent = nullptr);
  ~SBTextField() override;

  // Called once after each change the user makes (typing, deleting, cutting, pasting, dropping,
  // an input method's commit, an assistive tool's edit), with the units replaced (`removed` of
  // them at `at`) and the text put in their place; not after setText.
  std::function<void(int at, int removed, const QString& inserted)> onEdited;
  void setUndoActions(QAction* undo, QAction* redo);

  const QString& text() const { return text_; }
  // Replaces the text without onEdited: the cursor at its end, nothing selected.
  void setText(const QString& text);
  int cursorPosition() const { return cursor_; }
  void setCursorPosition(int position);
  bool hasSelectedText() const { return cursor_ != anchor_; }
  QString selectedText() const;
  int selectionStart() const;  // -1 when nothing is selected
  int selectionEnd() const;    // -1 when nothing is selected
  // The cursor at start + length, the anchor at start (a negative length selects backwards).
  void setSelection(int start, int length);
  void selectAll();
  void deselect();
  void home(bool mark);
  void end(bool mark);
  // Moves by grapheme clusters and by words as a line edit does, in logical order.
  void cursorForward(bool mark, int steps);
  void cursorWordForward(bool mark);
  void cursorWordBackward(bool mark);

  // The user's edits: each calls onEdited once when it changed the text.
  void insert(const QString& text);  // in place of the selection
  void del();                        // the selection, else the grapheme cluster after the cursor
  void backspace();                  // the selection, else the character before the cursor
  void cut();
  void copy() const;
  void paste();
  // Replaces the units [start, start + length) with the text, the cursor after it.
  void replace(int start, int length, const QString& text);

  // The part laid out now, as units of the text (for checks of what a key costs).
  int laidOutStart() const { return chunkStart_; }
  int laidOutLength() const { return chunkEnd_ - chunkStart_; }
  QRect cursorRect() const;
  // The offset of the character shown at the point, as the field lays it out.
  int positionAt(const QPoint& point) const;
  // The rectangle of the unit at the offset, empty when it is not laid out.
  QRect characterRect(int offset) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool isUndoKey(QKeyEvent* event) const;
  int wordForwardFrom(int position) const;
  int wordBackwardFrom(int position) const;
  // Carries out the key; false when it is not the field's.
  bool editByKey(QKeyEvent* event);
  void initStyleOption(QStyleOptionFrame* option) const;
  QRect lineRect() const;
  // The cursor (and the anchor unless mark) to the position, the view following it.
  void moveCursor(int position, bool mark);
  // The text changed by the user: the view follows, onEdited and assistive tools are told.
  void edited(int start, const QString& removed, const QString& inserted);
  void selectionChanged();
  void startBlinking();

  // The chunk: where it lies, its layout, the view's place in it.
  void reflow();
  void layOutChunk();
  void extendChunk(qreal reach);
  int cutBefore(int position) const;
  int cutAfter(int position) const;
  bool isCut(int position, const std::vector<bool>& embedded, int first) const;
  std::vector<bool> embeddedUnits(int from, int to) const;
  int graphemeBoundary(int position, int direction) const;
  bool isGraphemeBoundary(int position) const;
  // A position of the text in the layout's own units (the preedit sits at the cursor) and back.
  int layoutPosition(int position) const;
  int textPosition(int layoutPosition) const;
  // Distances from the chunk's leading edge (its left in a left-to-right line).
  qreal lead(int position) const;
  int positionAtLead(qreal lead) const;
  qreal viewWidth() const;
  QPointF layoutOrigin() const;
  int unitsPerView() const;

  QString text_;
  int cursor_ = 0, anchor_ = 0;
  bool rightToLeft_ = false;
  bool explicitBidi_ = false;  // the text holds embedding, override or isolate controls
  QString preedit_;
  int preeditCursor_ = 0;
  bool preeditCursorShown_ = true;
  QList<QTextLayout::FormatRange> preeditFormats_;

  int chunkStart_ = 0, chunkEnd_ = 0;
  qreal scroll_ = 0;  // how far the view's leading edge is from the chunk's
  QTextLayout layout_;
  qreal chunkWidth_ = 0;

  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QBasicTimer blink_;
  bool cursorOn_ = false;
  bool selecting_ = false;
  QBasicTimer tripleClick_;
  QPoint tripleClickPoint_;
};

#endif
