// The sample text's field: editing, the chunk it lays out, drawing, input methods and its
// accessible interface.
#include "SBTextField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

// How far a cut is looked for around a position, in units, before any grapheme boundary serves.
constexpr int kCutSearch = 256;
// The view's width of laid-out text kept beyond each of its edges before the chunk is cut back.
constexpr int kKeptViews = 2;
// The units each side of the cursor an input method is offered as its surroundings.
constexpr int kSurroundingUnits = 1024;
// A line edit's margins inside its frame.
constexpr int kHorizontalMargin = 2, kVerticalMargin = 1;

// Covers the embeddings, overrides and their pop (U+202A to U+202E) and the isolates and their pop
// (U+2066 to U+2069). Plain direction marks such as U+200F are outside both ranges, since they
// open no nested run that a cut could split.
bool IsExplicitBidi(char16_t unit) { return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069); }

// The word separators of Qt's own line edit, for the same word moves.
bool IsWordSeparator(QChar c) {
  // The underscore is absent from the list, so foo_bar is passed over as one word, while foo-bar
  // stops at the hyphen.
  switch (c.unicode()) {
    case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':': case ';': case '-':
    case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '=': case '/':
    case '+': case '%': case '&': case '^': case '*': case '\'': case '"': case '`': case '~': case '|':
    case '\\':
      return true;
    default:
      return false;
  }
}

// Keys whose text is typed, as a line edit takes them: format characters (ZWJ, RLM ...) always,
// nothing with Ctrl alone, then printable and private-use characters and surrogate pairs.
bool IsTypedText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const QChar c = text.at(0);
  // Tested before the modifiers, so a joiner or direction mark typed with Ctrl held still goes in.
  if (c.category() == QChar::Other_Format) return true;
  // The keypad flag is dropped so that keypad digits count as plain typing. Ctrl alone and Ctrl
  // with Shift are refused, but Ctrl with Alt passes, which is how AltGr characters arrive on some
  // platforms.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) return false;
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Characters a line edit shows as spaces: controls, line and paragraph separators, the object
// replacement character.
QChar Shown(QChar c) {
  // One unit is exchanged for exactly one unit, so positions in the laid-out string still match
  // positions in the text.
  return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
                 c == QChar::ObjectReplacementCharacter
             ? QChar(u' ')
             : c;
}

// The field as assistive tools see it: an editable text whose edits are the user's.
class SBTextFieldAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
 public:
  // Built by AccessibleFactory for an SBTextField and nothing else, which is what makes the
  // static_cast in field() valid.
  explicit SBTextFieldAccessible(SBTextField* field) : QAccessibleWidget(field, QAccessible::EditableText) {}
  SBTextField* field() const { return static_cast<SBTextField*>(widget()); }
  // Each interface is a separate base class, so the pointer has to be cast to that base before it
  // becomes a void pointer; returning plain this would hand the caller the wrong subobject.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.selectableText = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return field()->text();
    return QAccessibleWidget::text(t);
  }
  // A new value goes through replace() and not the field's setText(), because replace() ends in
  // edited() and so calls onEdited, while setText() does not report to it.
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) field()->replace(0, int(field()->text().size()), text);
    else QAccessibleWidget::setText(t, text);
  }

  // There is at most one selection, with index 0. Another index, or no selection, gives the empty
  // range 0 to 0 and not the -1 that selectionStart() returns.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && field()->hasSelectedText()) {
      *start = field()->selectionStart();
      *end = field()->selectionEnd();
    }
  }
  int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) field()->deselect();
  }
  // The interface speaks of a start and an end, the field of a start and a length. An end before
  // the start becomes a negative length, which puts the cursor before the anchor.
  void setSelection(int index, int start, int end) override {
    if (index == 0) field()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return field()->cursorPosition(); }
  void setCursorPosition(int position) override { field()->setCursorPosition(position); }
  // Out-of-range offsets are clamped, and the end is held at or after the start, so a reversed
  // range gives an empty string.
  QString text(int start, int end) const override {
    const QString& all = field()->text();
    start = std::clamp(start, 0, int(all.size()));
    end = std::clamp(end, start, int(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return int(field()->text().size()); }
  // The field's rectangle is in its own coordinates and assistive tools want the screen's. An
  // empty one, as for a character outside the chunk, is passed on unmapped so that it stays
  // recognisably empty.
  QRect characterRect(int offset) const override {
    const QRect r = field()->characterRect(offset);
    return r.isEmpty() ? r : QRect(field()->mapToGlobal(r.topLeft()), r.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return field()->positionAt(field()->mapFromGlobal(point));
  }
  // Scrolling follows the cursor, so the end is brought into view first and the start last: when
  // both do not fit, the start is the one left showing. The cursor stays at the start and any
  // selection is dropped.
  void scrollToSubstring(int start, int end) override {
    field()->setCursorPosition(end);
    field()->setCursorPosition(start);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // Deleting and inserting are both replacements with one side empty, so the clamping and the
  // reporting of the edit are done in one place.
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    const int size = int(field()->text().size());
    start = std::clamp(start, 0, size);
    end = std::clamp(end, start, size);
    field()->replace(start, end - start, text);
  }
};

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
  // The factory is asked about other objects too; a null result leaves them to whatever other
  // factory knows them.
  auto* field = dynamic_cast<SBTextField*>(object);
  return field ? new SBTextFieldAccessible(field) : nullptr;
}

}  // namespace

SBTextField::SBTextField(QWidget* parent) : QWidget(parent) {
  static const bool installed = (QAccessible::installFactory(AccessibleFactory), true);
  (void)installed;
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_MacShowFocusRect);
  setAcceptDrops(true);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  // Keeps the shaped glyphs after endLayout(), since each layout is then asked for many cursor
  // positions and drawn repeatedly as the cursor blinks.
  layout_.setCacheEnabled(true);
  reflow();
}

SBTextField::~SBTextField() = default;

// The actions stay owned by the caller, and either may be null. They supply extra undo shortcuts
// for isUndoKey() and the first entries of the context menu; the field keeps no undo history
// itself.
void SBTextField::setUndoActions(QAction* undo, QAction* redo) {
  undo_ = undo;
  redo_ = redo;
}

// ---------------------------------------------------------------------------------------------
// The text and the cursor.

void SBTextField::setText(const QString& text) {
  // Replaces everything from the program's side: cursor to the end, selection gone, onEdited not
  // called. The chunk is emptied at 0, so for a non-empty text reflow() finds the cursor after the
  // chunk and lays out just the stretch around the text's end.
  const QString before = std::exchange(text_, text);
  cursor_ = anchor_ = int(text_.size());
  explicitBidi_ = std::any_of(text_.begin(), text_.end(), [](QChar c) { return IsExplicitBidi(c.unicode()); });
  chunkStart_ = chunkEnd_ = 0;
  scroll_ = 0;
  reflow();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, before, text_);
    QAccessible::updateAccessibility(&event);
  }
}

void SBTextField::setCursorPosition(int position) { moveCursor(position, false); }

QString SBTextField::selectedText() const {
  return hasSelectedText() ? text_.mid(selectionStart(), selectionEnd() - selectionStart()) : QString();
}

// Returns -1 without a selection, as does selectionEnd(), so callers test hasSelectedText() before
// using either as a position.
int SBTextField::selectionStart() const { return hasSelectedText() ? std::min(cursor_, anchor_) : -1; }

int SBTextField::selectionEnd() const { return hasSelectedText() ? std::max(cursor_, anchor_) : -1; }

// The sum is made in 64 bits so that a huge length cannot overflow before it is clamped. The
// anchor is set first because moveCursor() with mark leaves it alone. With start 5 and length -3
// the anchor is 5 and the cursor 2, selecting units 2 to 4.
void SBTextField::setSelection(int start, int length) {
  start = std::clamp(start, 0, int(text_.size()));
  anchor_ = start;
  moveCursor(int(std::clamp<qint64>(qint64(start) + length, 0, text_.size())), true);
}

void SBTextField::selectAll() { setSelection(0, int(text_.size())); }

// The cursor stays where it is, so no reflow is needed; the repaint comes from selectionChanged().
void SBTextField::deselect() {
  if (!hasSelectedText()) return;
  anchor_ = cursor_;
  selectionChanged();
}

void SBTextField::home(bool mark) { moveCursor(0, mark); }

void SBTextField::end(bool mark) { moveCursor(int(text_.size()), mark); }

// The common path for cursor moves that change no text. With mark the anchor stays and the
// selection stretches; without it the anchor follows and the selection goes.
void SBTextField::moveCursor(int position, bool mark) {
  position = std::clamp(position, 0, int(text_.size()));
  // Worked out before the cursor moves, so that it covers both a selection about to be dropped and
  // one about to appear; afterwards the dropped one could no longer be seen.
  const bool selection = hasSelectedText() || (mark && position != anchor_);
  const int before = cursor_;
  cursor_ = position;
  if (!mark) anchor_ = cursor_;
  if (hasFocus()) startBlinking();  // the cursor shown while it moves
  reflow();
  if (selection) selectionChanged();
  if (before != cursor_ && QAccessible::isActive()) {
    QAccessibleTextCursorEvent event(this, cursor_);
    QAccessible::updateAccessibility(&event);
  }
}

void SBTextField::selectionChanged() {
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent event(this, std::min(cursor_, anchor_), std::max(cursor_, anchor_));
    event.setCursorPosition(cursor_);
    QAccessible::updateAccessibility(&event);
  }
}

// Moves by whole grapheme clusters in text order, so a base letter and its marks are one step. A
// negative count goes back; the ends of the text stop it.
void SBTextField::cursorForward(bool mark, int steps) {
  int position = cursor_;
  for (; steps > 0; --steps) position = graphemeBoundary(position, 1);
  for (; steps < 0; ++steps) position = graphemeBoundary(position, -1);
  moveCursor(position, mark);
}

// Passes one run of separators or one run of word characters, then the spaces after it. In "ab,
// cd" position 0 goes to 2, at the comma, and position 2 goes to 4, at the c.
int SBTextField::wordForwardFrom(int p) const {
  const int n = int(text_.size());
  if (p < n && IsWordSeparator(text_[p])) {
    while (p < n && IsWordSeparator(text_[p])) ++p;
  } else {
    while (p < n && !text_[p].isSpace() && !IsWordSeparator(text_[p])) ++p;
  }
  while (p < n && text_[p].isSpace()) ++p;
  return p;
}

// The mirror of wordForwardFrom(): spaces first, then one run of a single kind. In "ab, cd"
// position 4 goes back over the space to 3 and over the comma to 2.
int SBTextField::wordBackwardFrom(int p) const {
  while (p > 0 && text_[p - 1].isSpace()) --p;
  if (p > 0 && IsWordSeparator(text_[p - 1])) {
    while (p > 0 && IsWordSeparator(text_[p - 1])) --p;
  } else {
    while (p > 0 && !text_[p - 1].isSpace() && !IsWordSeparator(text_[p - 1])) --p;
  }
  return p;
}

void SBTextField::cursorWordForward(bool mark) { moveCursor(wordForwardFrom(cursor_), mark); }

void SBTextField::cursorWordBackward(bool mark) { moveCursor(wordBackwardFrom(cursor_), mark); }

// ---------------------------------------------------------------------------------------------
// Edits.

void SBTextField::replace(int start, int length, const QString& text) {
  // The single way in for edits by keys, clipboard, drops and assistive tools; input methods build
  // their own edit and call edited() directly. The start is clamped before the length, whose limit
  // depends on it.
  start = std::clamp(start, 0, int(text_.size()));
  length = std::clamp(length, 0, int(text_.size()) - start);
  const QString removed = text_.mid(start, length);
  // Putting back what is already there moves the cursor but reports no edit, so onEdited is not
  // called for a change that changes nothing.
  if (removed == text) {
    moveCursor(start + int(text.size()), false);
    return;
  }
  text_.replace(start, length, text);
  // Set before edited(), whose reflow() brings cursor_ into view and needs it to be valid for the
  // new text.
  cursor_ = anchor_ = start + int(text.size());
  edited(start, removed, text);
}

void SBTextField::insert(const QString& text) {
  // Replaces the selection and inserts in a single step, so that onEdited hears of one edit and
  // not a deletion followed by an insertion.
  const int start = hasSelectedText() ? selectionStart() : cursor_;
  replace(start, hasSelectedText() ? selectionEnd() - start : 0, text);
}

void SBTextField::del() {
  if (hasSelectedText()) return insert({});
  // Removes the whole cluster after the cursor, marks included, unlike backspace(). At the end of
  // the text nothing happens.
  if (cursor_ < text_.size()) replace(cursor_, graphemeBoundary(cursor_, 1) - cursor_, {});
}

void SBTextField::backspace() {
  if (hasSelectedText()) return insert({});
  if (cursor_ == 0) return;
  // One character, not the whole cluster: a mark can be taken off its base.
  const int start = cursor_ > 1 && text_[cursor_ - 1].isLowSurrogate() && text_[cursor_ - 2].isHighSurrogate()
                        ? cursor_ - 2
                        : cursor_ - 1;
  replace(start, cursor_ - start, {});
}

void SBTextField::cut() {
  if (!hasSelectedText()) return;
  // The copy has to come first, since del() takes away the selection it reads.
  copy();
  del();
}

void SBTextField::copy() const {
  if (hasSelectedText()) QGuiApplication::clipboard()->setText(selectedText());
}

void SBTextField::paste() {
  const QString clip = QGuiApplication::clipboard()->text();
  // With a selection, an empty clipboard text still goes through insert() and so removes the
  // selection; with neither there is nothing to do.
  if (!clip.isEmpty() || hasSelectedText()) insert(clip);
}

// Called once text_ and cursor_ already hold the new state; start and removed describe the old
// text. It repairs the chunk's bounds, refreshes explicitBidi_, lays out, then tells assistive
// tools and the owner.
void SBTextField::edited(int start, const QString& removed, const QString& inserted) {
  // The chunk keeps its place in the text: an edit before it moves it, one inside or at its
  // edges widens it over what was put in.
  const int grown = int(inserted.size()) - int(removed.size());
  const int end = start + int(removed.size());
  if (end < chunkStart_ || (removed.isEmpty() && start < chunkStart_)) {
    // The edit lies wholly before the chunk, so both bounds shift by the change in length. With a
    // chunk of 100 to 200, replacing two units at 10 by five moves it to 103 to 203, over the same
    // characters.
    chunkStart_ += grown;
    chunkEnd_ += grown;
  } else if (start <= chunkEnd_) {
    // The edit touches the chunk. With a chunk of 100 to 200, replacing units 190 to 219 by five
    // units gives max(195, 175) = 195 as the new end: the first term covers a removal that runs
    // past the old end. An edit beyond the chunk changes neither bound.
    chunkStart_ = std::min(chunkStart_, start);
    chunkEnd_ = std::max(start + int(inserted.size()), chunkEnd_ + grown);
  }
  auto holdsBidi = [](const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return IsExplicitBidi(c.unicode()); });
  };
  // The flag spares embeddedUnits() its scan from the start of the text. Inserted controls can
  // just set it; the full text is searched again when controls were removed, since others may
  // remain.
  if (holdsBidi(inserted)) explicitBidi_ = true;
  else if (explicitBidi_ && holdsBidi(removed)) explicitBidi_ = holdsBidi(text_);
  if (hasFocus()) startBlinking();
  reflow();
  if (QAccessible::isActive()) {
    if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent event(this, start, removed);
      QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
      QAccessibleTextInsertEvent event(this, start, inserted);
      QAccessible::updateAccessibility(&event);
    }
  }
  // Last, so that the owner's callback finds the text, cursor and layout already agreeing. It gets
  // the removed length in units of the old text.
  if (onEdited) onEdited(start, int(removed.size()), inserted);
}

// ---------------------------------------------------------------------------------------------
// The chunk.

int SBTextField::graphemeBoundary(int position, int direction) const {
  // Finds the next or previous cluster boundary without running the finder over a long text; at
  // either end of the text it returns that end.
  const int n = int(text_.size());
  if (direction > 0 && position >= n) return n;
  if (direction < 0 && position <= 0) return 0;
  // A window of the text around the position, widened while the boundary found is its edge.
  for (int reach = 64;; reach *= 4) {
    const int from = std::max(0, position - reach), to = std::min(n, position + reach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + from, to - from);
    finder.setPosition(position - from);
    const qsizetype found = direction > 0 ? finder.toNextBoundary() : finder.toPreviousBoundary();
    const int at = found < 0 ? (direction > 0 ? to : from) : from + int(found);
    // A boundary at the window's edge may be there just because the window stops, so it is trusted
    // only where the text stops too. Otherwise the reach grows from 64 to 256 to 1024 units and so
    // on, until the window covers the text at the latest.
    const bool windowEdge = direction > 0 ? at == to && to < n : at == from && from > 0;
    if (!windowEdge) return at;
  }
}

bool SBTextField::isGraphemeBoundary(int position) const {
  // Judges from 32 units on either side, without widening; both ends of the text count as
  // boundaries.
  const int n = int(text_.size());
  if (position <= 0 || position >= n) return true;
  const int from = std::max(0, position - 32), to = std::min(n, position + 32);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + from, to - from);
  finder.setPosition(position - from);
  return finder.isAtBoundary();
}

// For the units [from, to): whether each lies inside an embedding, override or isolate.
std::vector<bool> SBTextField::embeddedUnits(int from, int to) const {
  std::vector<bool> embedded;
  // An empty result means that nothing is embedded, and isCut() reads it so. This keeps ordinary
  // text free of the scan below.
  if (!explicitBidi_) return embedded;
  embedded.reserve(size_t(std::max(0, to - from)));
  int depth = 0;
  // The scan begins at unit 0 whatever from is, because the depth at from depends on what was
  // opened before it. The extra unit past the text's end, which callers may ask for, reads as a
  // space.
  for (int i = 0; i < to; ++i) {
    const char16_t c = i < text_.size() ? text_[i].unicode() : u' ';
    // Closers lower the depth before the unit is recorded and openers raise it after, so both
    // count as outside. For a, U+202B, b, U+202C the result is false, false, true, false. A stray
    // closer cannot take the depth below zero.
    if (c == 0x202C || c == 0x2069) depth = std::max(0, depth - 1);
    if (i >= from) embedded.push_back(depth > 0);
    if ((c >= 0x202A && c <= 0x202E && c != 0x202C) || (c >= 0x2066 && c <= 0x2068)) ++depth;
  }
  return embedded;
}

// A cut between units position-1 and position: a grapheme boundary, outside every explicit
// embedding, after a space whose last strong character runs in the line's direction. Text on
// either side of it takes the same levels alone as in the whole line.
bool SBTextField::isCut(int position, const std::vector<bool>& embedded, int first) const {
  // The vector starts at unit first and, unless empty, must hold both units beside the position;
  // cutBefore() and cutAfter() ask for ranges that do.
  if (position <= 0 || position >= text_.size()) return true;
  if (!text_[position - 1].isSpace()) return false;
  if (!embedded.empty() && (embedded[size_t(position - 1 - first)] || embedded[size_t(position - first)])) return false;
  for (int i = position - 1, stop = std::max(0, position - kCutSearch); i >= stop; --i) {
    char32_t c = text_[i].unicode();
    // Walking backwards meets the low half of a pair first. The two are joined to look up the real
    // character's direction, and the extra step skips the high half.
    if (text_[i].isLowSurrogate() && i > 0 && text_[i - 1].isHighSurrogate()) {
      c = QChar::surrogateToUcs4(text_[i - 1], text_[i]);
      --i;
    }
    switch (QChar::direction(c)) {
      case QChar::DirL:
        // The nearest strong character decides; digits, spaces and punctuation are passed over. In
        // a left-to-right line "abc 12 x" can be cut before the x, because the search runs back
        // past 12 to the c. If that character were Hebrew, the place would be refused.
        return !rightToLeft_ && isGraphemeBoundary(position);
      case QChar::DirR:
      case QChar::DirAL:
        return rightToLeft_ && isGraphemeBoundary(position);
      default:
        break;
    }
  }
  return false;
}

int SBTextField::cutBefore(int position) const {
  position = std::clamp(position, 0, int(text_.size()));
  const int floor = std::max(0, position - kCutSearch);
  // Within kCutSearch units of the start the start itself serves, being a cut in any case. From
  // 200 the result is 0; from 1000 the search tries 1000 down to 745.
  if (floor == 0) return 0;
  const std::vector<bool> embedded = embeddedUnits(floor - 1, position + 1);
  for (int q = position; q > floor; --q)
    if (isCut(q, embedded, floor - 1)) return q;
  // None near: the nearest cluster boundary, where the order or the shaping at the chunk's edge
  // may differ from the whole line's.
  return isGraphemeBoundary(position) ? position : graphemeBoundary(position, -1);
}

int SBTextField::cutAfter(int position) const {
  const int n = int(text_.size());
  position = std::clamp(position, 0, n);
  const int ceiling = std::min(n, position + kCutSearch);
  // Likewise at the other end: with the text's end at most kCutSearch units off, the chunk simply
  // runs to it.
  if (ceiling == n) return n;
  const std::vector<bool> embedded = embeddedUnits(position - 1 < 0 ? 0 : position - 1, ceiling + 1);
  for (int q = position; q < ceiling; ++q)
    if (isCut(q, embedded, position - 1 < 0 ? 0 : position - 1)) return q;
  // The fallback goes forward where cutBefore() goes back, so a chunk made from both still
  // contains the position it was asked for.
  return isGraphemeBoundary(position) ? position : graphemeBoundary(position, 1);
}

int SBTextField::layoutPosition(int position) const {
  // The layout holds the chunk with the preedit text inserted at the cursor. Positions after the
  // cursor shift by its length; the cursor itself maps to the preedit's start.
  const int p = position - chunkStart_;
  return !preedit_.isEmpty() && position > cursor_ ? p + int(preedit_.size()) : p;
}

int SBTextField::textPosition(int layoutPosition) const {
  // The inverse of layoutPosition(). With the chunk at 100, the cursor at 105 and three preedit
  // units, layout 9 gives 109 and then 106. Layout 7 lies inside the preedit and gives max(105,
  // 104) = 105, the cursor.
  int p = layoutPosition + chunkStart_;
  if (!preedit_.isEmpty() && p > cursor_) p = std::max(cursor_, p - int(preedit_.size()));
  return std::clamp(p, chunkStart_, chunkEnd_);
}

// Rebuilds the layout from the current bounds, font, direction and preedit. It must run after any
// change to chunkStart_ or chunkEnd_, as the position mapping subtracts chunkStart_ and would
// otherwise read the old line with the new offset.
void SBTextField::layOutChunk() {
  QString shown = text_.mid(chunkStart_, chunkEnd_ - chunkStart_);
  for (QChar& c : shown) c = Shown(c);
  layout_.setText(shown);
  layout_.setFont(font());
  // AlignAbsolute keeps the line at the left for right-to-left text as well. Without it Qt would
  // turn the alignment round and place the text at the far side of the very wide line set below.
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight);
  layout_.setTextOption(option);
  const bool preeditHere = !preedit_.isEmpty() && cursor_ >= chunkStart_ && cursor_ <= chunkEnd_;
  // A position of -1 with an empty string clears the preedit left in the layout from an earlier
  // pass.
  layout_.setPreeditArea(preeditHere ? cursor_ - chunkStart_ : -1, preeditHere ? preedit_ : QString());
  QList<QTextLayout::FormatRange> formats;
  if (preeditHere)
    for (QTextLayout::FormatRange f : preeditFormats_) {
      // The input method counts from the preedit's start, the layout from the chunk's, so a copy
      // of each range is shifted and the stored one left as it was.
      f.start += cursor_ - chunkStart_;
      formats.append(f);
    }
  layout_.setFormats(formats);
  layout_.beginLayout();
  QTextLine line = layout_.createLine();
  line.setLineWidth(1e7);
  layout_.endLayout();
  chunkWidth_ = line.naturalTextWidth();
}

// The distance from the chunk's leading edge: the left one for left-to-right text, the right one
// otherwise. scroll_ is measured the same way, so reflow() needs no separate cases for the two
// directions. The layout must match the current bounds.
qreal SBTextField::lead(int position) const {
  const qreal x = layout_.lineAt(0).cursorToX(layoutPosition(std::clamp(position, chunkStart_, chunkEnd_)));
  return rightToLeft_ ? chunkWidth_ - x : x;
}

int SBTextField::positionAtLead(qreal lead) const {
  const qreal x = rightToLeft_ ? chunkWidth_ - lead : lead;
  return textPosition(layout_.lineAt(0).xToCursor(x));
}

// At least 1, since a very narrow field can leave a zero or negative line width and reflow() uses
// multiples of this as its limits.
qreal SBTextField::viewWidth() const { return std::max(1, lineRect().width()); }

// An estimate from the average character width, so callers check the real width after laying out.
// A view of 300 pixels at 7 a character gives 42 + 1 = 43; 32 is the least.
int SBTextField::unitsPerView() const {
  return std::max(32, int(viewWidth() / std::max(1, fontMetrics().averageCharWidth())) + 1);
}

// Lays the chunk out further, while it falls short of the reach and the text goes on.
void SBTextField::extendChunk(qreal reach) {
  const int n = int(text_.size());
  while (chunkEnd_ < n && chunkWidth_ < reach) {
    // The step is at least the chunk's present length, so the chunk about doubles each round and a
    // distant reach takes few layouts. cutAfter() may move the end a little further.
    chunkEnd_ = cutAfter(std::min(n, chunkEnd_ + std::max(unitsPerView(), chunkEnd_ - chunkStart_)));
    layOutChunk();
  }
}

// Lays out the chunk the view needs, the cursor inside the view, the view filled to its edge
// where the text goes on, the chunk cut back to the view and a margin on each side.
void SBTextField::reflow() {
  const int n = int(text_.size());
  // Settled before anything else, because the cuts, lead() and the layout all depend on it. An
  // empty text has no direction of its own and takes the widget's.
  rightToLeft_ = text_.isEmpty() ? layoutDirection() == Qt::RightToLeft : text_.isRightToLeft();
  const qreal width = viewWidth();
  const qreal cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  // The stored bounds may have outlived the text they were made for; the end is held at or after
  // the start so that the length stays non-negative.
  chunkStart_ = std::clamp(chunkStart_, 0, n);
  chunkEnd_ = std::clamp(chunkEnd_, chunkStart_, n);
  if (cursor_ < chunkStart_) {
    // From before the chunk: the cursor at the view's leading edge.
    chunkStart_ = cutBefore(cursor_);
    chunkEnd_ = cutAfter(cursor_);
    layOutChunk();
    scroll_ = lead(cursor_);
  } else if (cursor_ > chunkEnd_) {
    // From after it: the cursor at the trailing edge, with the text before it in view.
    for (int back = unitsPerView();; back *= 2) {
      // The guess of one view's units can be too short where the glyphs are narrow, so the
      // distance back is doubled until the text before the cursor fills the view or the text's
      // start is reached.
      chunkStart_ = cutBefore(cursor_ - back);
      chunkEnd_ = cutAfter(cursor_);
      layOutChunk();
      if (chunkStart_ == 0 || lead(cursor_) - lead(chunkStart_) >= width) break;
    }
    scroll_ = lead(cursor_) - width + cursorWidth;
  } else {
    layOutChunk();
  }
  const int shownCursor = cursor_;
  // Where the cursor is really drawn. During a composition that is inside the preedit, so the view
  // follows the input method's caret and not the place where the preedit begins.
  qreal at = lead(shownCursor);
  if (!preedit_.isEmpty()) {
    at = rightToLeft_ ? chunkWidth_ - layout_.lineAt(0).cursorToX(layoutPosition(cursor_) + preeditCursor_)
                      : layout_.lineAt(0).cursorToX(layoutPosition(cursor_) + preeditCursor_);
  }
  // Scrolls by the least that shows the cursor, leaving its own width free at the trailing edge; a
  // cursor already in view leaves the scroll alone.
  if (at < scroll_) scroll_ = at;
  else if (at > scroll_ + width - cursorWidth) scroll_ = at - width + cursorWidth;
  extendChunk(scroll_ + width + unitsPerView());
  // No empty room past the text's end while text before the view could fill it.
  if (chunkEnd_ == n && chunkWidth_ - scroll_ < width) {
    // After a deletion near the end the view is pulled back so that the text ends at its edge. A
    // negative result means that the chunk is too short to fill the view, and earlier text is laid
    // out until it does or the start is reached.
    scroll_ = chunkWidth_ - width + cursorWidth;
    while (scroll_ < 0 && chunkStart_ > 0) {
      const int old = chunkStart_;
      chunkStart_ = cutBefore(chunkStart_ - unitsPerView());
      layOutChunk();
      // scroll_ counts from the chunk's leading edge, which has just moved back. In the new layout
      // the old start's lead is the width that was added, so the same text stays in view.
      scroll_ += lead(old);
    }
  }
  // A text shorter than the view leaves a negative scroll above; it starts at the leading edge
  // instead.
  scroll_ = std::max<qreal>(0, scroll_);
  // The chunk cut back to the view and a margin of kKeptViews views each side.
  if (scroll_ > (kKeptViews + 1) * width) {
    // Cutting starts past three views but leaves two, so that small moves do not trim each time.
    // In a view of 300, a scroll above 900 drops the text more than about 600 before the view.
    const int start = cutBefore(positionAtLead(scroll_ - kKeptViews * width));
    if (start > chunkStart_) {
      // Measured while the layout still belongs to the old chunk; once chunkStart_ has changed,
      // the layout and the mapping would disagree until the next layOutChunk().
      const qreal shift = lead(start);
      chunkStart_ = start;
      scroll_ -= shift;
      layOutChunk();
    }
  }
  if (chunkWidth_ > scroll_ + (kKeptViews + 2) * width) {
    // The same slack at the trailing side: text running beyond four views from scroll_ is cut at
    // about three. The cursor's position is a lower limit, so the cut cannot leave the cursor
    // outside the chunk.
    const int end = cutAfter(std::max(positionAtLead(scroll_ + (kKeptViews + 1) * width), cursor_));
    if (end < chunkEnd_) {
      chunkEnd_ = end;
      layOutChunk();
    }
  }
  update();
  // The cursor rectangle may have moved, and the input method places its candidate window by it.
  updateMicroFocus();
}

// ---------------------------------------------------------------------------------------------
// Geometry and drawing.

void SBTextField::initStyleOption(QStyleOptionFrame* option) const {
  option->initFrom(this);
  option->rect = contentsRect();
  option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
  option->midLineWidth = 0;
  option->state |= QStyle::State_Sunken;
  option->features = QStyleOptionFrame::None;
}

// The strip the text is drawn in: one font height tall, centred in the style's line-edit contents
// and inset at both sides. Its width is the view's.
QRect SBTextField::lineRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  const int height = fontMetrics().height();
  return QRect(r.x() + kHorizontalMargin, r.y() + (r.height() - height + 1) / 2, r.width() - 2 * kHorizontalMargin,
               height);
}

QPointF SBTextField::layoutOrigin() const {
  const QRect line = lineRect();
  qreal x = line.left() - scroll_;
  if (rightToLeft_) {
    // The leading edge is the right one, less the cursor's width; a text that fits whole stands
    // a pixel further in, as in a line edit.
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    // Places the chunk's right edge one cursor width inside the line's, moved right by the scroll.
    // With the line at 2, width 300, cursor 1, chunk 500 and no scroll, x is -199 and the chunk
    // ends at 301.
    x = line.left() + line.width() - cursorWidth - chunkWidth_ + scroll_;
    if (chunkStart_ == 0 && chunkEnd_ == text_.size() && qRound(chunkWidth_) + 1 <= line.width()) x -= 1;
  }
  // Aligns baselines and not tops: a fallback font can make the line's ascent larger than the
  // field font's. With a top of 5 and ascents of 18 and 14, y is 1, and the baseline 19 is where
  // the field's own font would put it.
  return QPointF(x, line.top() - (layout_.lineAt(0).ascent() - fontMetrics().ascent()));
}

QSize SBTextField::sizeHint() const {
  ensurePolished();
  const QFontMetrics fm = fontMetrics();
  const int h = std::max(fm.height(), 14) + 2 * kVerticalMargin;
  const int w = fm.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
  QStyleOptionFrame option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QSize SBTextField::minimumSizeHint() const {
  ensurePolished();
  const QFontMetrics fm = fontMetrics();
  const int h = fm.height() + std::max(2 * kVerticalMargin, fm.leading());
  const int w = fm.maxWidth();
  QStyleOptionFrame option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

// Wider than the drawn cursor, by its width on the left and a pixel on the right, so that
// repainting this rectangle covers the cursor despite rounding. It serves both the blinking and
// the input method.
QRect SBTextField::cursorRect() const {
  const QPointF origin = layoutOrigin();
  int position = layoutPosition(cursor_);
  if (!preedit_.isEmpty()) position += preeditCursor_;
  const QTextLine line = layout_.lineAt(0);
  const qreal x = origin.x() + line.cursorToX(position);
  const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  return QRect(int(x) - cursorWidth, int(origin.y()), 2 * cursorWidth + 1, int(line.height()) + 1);
}

QRect SBTextField::characterRect(int offset) const {
  // Outside the chunk there is no layout to measure, so the result is empty.
  if (offset < chunkStart_ || offset >= chunkEnd_) return {};
  const QPointF origin = layoutOrigin();
  const QTextLine line = layout_.lineAt(0);
  // In a right-to-left run the next position lies to the left, hence the minimum and the absolute
  // difference below.
  const qreal a = line.cursorToX(layoutPosition(offset)), b = line.cursorToX(layoutPosition(offset + 1));
  return QRectF(origin.x() + std::min(a, b), origin.y(), std::abs(b - a), line.height()).toAlignedRect();
}

// Just the x counts. A point beyond either side gives a position within the chunk, and one on the
// preedit gives the cursor.
int SBTextField::positionAt(const QPoint& point) const {
  return textPosition(layout_.lineAt(0).xToCursor(point.x() - layoutOrigin().x()));
}

void SBTextField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  painter.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this));
  const QPointF origin = layoutOrigin();
  QList<QTextLayout::FormatRange> selections;
  if (hasSelectedText()) {
    // A selection can reach far beyond the chunk. It is clipped to what is laid out, and one lying
    // wholly outside yields start >= end and is not drawn.
    const int start = std::max(selectionStart(), chunkStart_), end = std::min(selectionEnd(), chunkEnd_);
    if (start < end) {
      QTextLayout::FormatRange range;
      range.start = layoutPosition(start);
      range.length = layoutPosition(end) - range.start;
      const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
      range.format.setBackground(palette().brush(group, QPalette::Highlight));
      range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
      selections.append(range);
    }
  }
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  layout_.draw(&painter, origin, selections);
  if (hasFocus() && cursorOn_ && (preedit_.isEmpty() || preeditCursorShown_)) {
    int position = layoutPosition(cursor_);
    if (!preedit_.isEmpty()) position += preeditCursor_;
    layout_.drawCursor(&painter, origin, position, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
  }
}

void SBTextField::resizeEvent(QResizeEvent*) { reflow(); }

// Changes that affect measurements need a new layout; changes of colour or state need just a
// repaint.
void SBTextField::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
      reflow();
      break;
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
      update();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Keys.

bool SBTextField::isUndoKey(QKeyEvent* event) const {
  // Besides the platform's standard keys it takes the shortcuts set on the two actions. event()
  // and keyPressEvent() both ask here, so a key left to the window as a shortcut is also not typed
  // into the field.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) return true;
  const QKeySequence key(event->keyCombination());
  for (const QAction* action : {undo_, redo_})
    if (action && action->shortcuts().contains(key)) return true;
  return false;
}

bool SBTextField::editByKey(QKeyEvent* event) {
  // The Next and Previous keys are the right and left arrows, while the cursor methods work in
  // text order. In a right-to-left line the right arrow therefore steps back through the text.
  const bool ltr = !rightToLeft_;
  const int forward = ltr ? 1 : -1;
  struct Binding {
    QKeySequence::StandardKey key;
    std::function<void()> act;
  };
  const Binding bindings[] = {
      {QKeySequence::SelectAll, [&] { selectAll(); }},
      {QKeySequence::Copy, [&] { copy(); }},
      {QKeySequence::Paste, [&] { paste(); }},
      {QKeySequence::Cut, [&] { cut(); }},
      {QKeySequence::DeleteEndOfLine,
       [&] {
         // Selects from the cursor to the end and cuts, so the removed text lands on the
         // clipboard. At the end of the text the selection is empty and cut() leaves the clipboard
         // alone.
         setSelection(cursor_, int(text_.size()) - cursor_);
         cut();
       }},
      {QKeySequence::DeleteCompleteLine,
       [&] {
         selectAll();
         cut();
       }},
      {QKeySequence::MoveToStartOfLine, [&] { home(false); }},
      {QKeySequence::MoveToStartOfBlock, [&] { home(false); }},
      {QKeySequence::MoveToStartOfDocument, [&] { home(false); }},
      {QKeySequence::MoveToEndOfLine, [&] { end(false); }},
      {QKeySequence::MoveToEndOfBlock, [&] { end(false); }},
      {QKeySequence::MoveToEndOfDocument, [&] { end(false); }},
      {QKeySequence::SelectStartOfLine, [&] { home(true); }},
      {QKeySequence::SelectStartOfBlock, [&] { home(true); }},
      {QKeySequence::SelectStartOfDocument, [&] { home(true); }},
      {QKeySequence::SelectEndOfLine, [&] { end(true); }},
      {QKeySequence::SelectEndOfBlock, [&] { end(true); }},
      {QKeySequence::SelectEndOfDocument, [&] { end(true); }},
      {QKeySequence::MoveToNextChar, [&] { cursorForward(false, forward); }},
      {QKeySequence::MoveToPreviousChar, [&] { cursorForward(false, -forward); }},
      {QKeySequence::SelectNextChar, [&] { cursorForward(true, forward); }},
      {QKeySequence::SelectPreviousChar, [&] { cursorForward(true, -forward); }},
      {QKeySequence::MoveToNextWord, [&] { ltr ? cursorWordForward(false) : cursorWordBackward(false); }},
      {QKeySequence::MoveToPreviousWord, [&] { ltr ? cursorWordBackward(false) : cursorWordForward(false); }},
      {QKeySequence::SelectNextWord, [&] { ltr ? cursorWordForward(true) : cursorWordBackward(true); }},
      {QKeySequence::SelectPreviousWord, [&] { ltr ? cursorWordBackward(true) : cursorWordForward(true); }},
      {QKeySequence::Delete, [&] { del(); }},
      {QKeySequence::DeleteEndOfWord,
       [&] {
         if (!hasSelectedText()) cursorWordForward(true);
         del();
       }},
      {QKeySequence::DeleteStartOfWord,
       [&] {
         if (!hasSelectedText()) cursorWordBackward(true);
         // At the start of the text the word move selects nothing, and del() would then remove the
         // character after the cursor. The forward case needs no such test, because del() at the
         // text's end does nothing.
         if (hasSelectedText()) del();
       }},
  };
  for (const Binding& binding : bindings) {
    // The first match wins, and the standard bindings come before typed text, so a key that is
    // both acts as the command.
    if (event->matches(binding.key)) {
      binding.act();
      return true;
    }
  }
  // Shift with Backspace erases like Backspace alone. Other combinations fall through, unless a
  // binding above has already taken them.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Backspace && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
    backspace();
    return true;
  }
  if (IsTypedText(event)) {
    insert(event->text());
    return true;
  }
  return false;
}

bool SBTextField::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Left unclaimed, the undo and redo keys become the window's shortcuts; the field's own keys
    // are claimed from the window's.
    if (isUndoKey(key)) {
      // Ignoring the override lets Qt go on to match the window's shortcuts.
      event->ignore();
      return false;
    }
    const QKeySequence::StandardKey own[] = {
        QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::SelectAll,
        QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord, QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::Delete};
    if (std::any_of(std::begin(own), std::end(own), [key](QKeySequence::StandardKey k) { return key->matches(k); }) ||
        (IsTypedText(key) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))) {
      // Accepting makes Qt deliver the key as an ordinary key press, which reaches editByKey(),
      // even if the window has a shortcut on the same key.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void SBTextField::keyPressEvent(QKeyEvent* event) {
  // Reached when the window's action is disabled: nothing to undo, and no undo of the field's.
  if (isUndoKey(event) || !editByKey(event)) {
    event->ignore();
    return;
  }
  event->accept();
  // Where the platform has a primary selection, one made by keys is offered there, as
  // mouseReleaseEvent() does for the mouse.
  if (hasSelectedText() && QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

// ---------------------------------------------------------------------------------------------
// Input methods.

void SBTextField::inputMethodEvent(QInputMethodEvent* event) {
  const bool input = !event->commitString().isEmpty() || event->preeditString() != preedit_ ||
                     event->replacementLength() > 0;
  // What the input method replaces and commits is one edit.
  QString removed, inserted;
  int start = cursor_;
  // A starting composition replaces the selection even with nothing committed yet; a composition
  // without a selection leaves the text itself untouched.
  if (input && (hasSelectedText() || !event->commitString().isEmpty() || event->replacementLength() > 0)) {
    int from = hasSelectedText() ? selectionStart() : cursor_;
    int to = hasSelectedText() ? selectionEnd() : cursor_;
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
      // The replacement's start is relative to the cursor: with the cursor at 10, a start of -3
      // and a length of 3 replace units 7 to 9. A selection widens the range so that both go in
      // the same edit.
      from = std::clamp(cursor_ + event->replacementStart(), 0, int(text_.size()));
      to = std::clamp(from + event->replacementLength(), from, int(text_.size()));
      if (hasSelectedText()) {
        from = std::min(from, selectionStart());
        to = std::max(to, selectionEnd());
      }
    }
    start = from;
    removed = text_.mid(from, to - from);
    inserted = event->commitString();
  }
  // The new preedit is stored before the edit, since edited() lays out again and would otherwise
  // draw the old composition at the new cursor.
  preedit_ = event->preeditString();
  // The caret stands at the preedit's end and is shown, unless a Cursor attribute below says
  // otherwise; a length of 0 there hides it.
  preeditCursor_ = int(preedit_.size());
  preeditCursorShown_ = true;
  preeditFormats_.clear();
  std::vector<std::pair<int, int>> selection;
  for (const QInputMethodEvent::Attribute& a : event->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      preeditCursor_ = a.start;
      preeditCursorShown_ = a.length != 0;
    } else if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (format.isValid()) preeditFormats_.append({a.start, a.length, format});
    } else if (a.type == QInputMethodEvent::Selection) {
      // Held back until the commit is in the text, because its positions refer to the text after
      // the edit.
      selection.emplace_back(a.start, a.length);
    }
  }
  if (removed != inserted) {
    text_.replace(start, removed.size(), inserted);
    cursor_ = anchor_ = start + int(inserted.size());
    edited(start, removed, inserted);
  } else if (!inserted.isEmpty()) {
    // The commit equals what it replaces, so the text and the owner are left alone, but the cursor
    // still goes to its end as after any commit.
    moveCursor(start + int(inserted.size()), false);
  }
  for (const auto& [s, length] : selection) {
    // The selection's start and length in the text: the anchor at start, the cursor after it.
    anchor_ = std::clamp(s, 0, int(text_.size()));
    moveCursor(anchor_ + length, true);
  }
  // Needed when just the preedit changed: neither branch above has laid anything out then.
  reflow();
}

QVariant SBTextField::inputMethodQuery(Qt::InputMethodQuery query) const {
  const int low = std::min(cursor_, anchor_), high = std::max(cursor_, anchor_);
  // Positions in the surroundings count from this slice, not from the text's start. In a long text
  // with the cursor at 5000 and no selection, the slice is 3976 to 6024 and the cursor is reported
  // at 1024. The anchor lies inside as well, because the slice surrounds the whole selection.
  const int from = std::max(0, low - kSurroundingUnits), to = std::min(int(text_.size()), high + kSurroundingUnits);
  switch (query) {
    case Qt::ImEnabled:
      return isEnabled();
    case Qt::ImCursorRectangle:
      return cursorRect();
    case Qt::ImAnchorRectangle: {
      // An anchor outside the chunk has no place in the layout, so the cursor's rectangle stands
      // in for it.
      if (anchor_ < chunkStart_ || anchor_ > chunkEnd_) return cursorRect();
      const QPointF origin = layoutOrigin();
      const QTextLine line = layout_.lineAt(0);
      return QRect(int(origin.x() + line.cursorToX(layoutPosition(anchor_))), int(origin.y()), 1, int(line.height()));
    }
    case Qt::ImFont:
      return font();
    case Qt::ImSurroundingText:
      return text_.mid(from, to - from);
    case Qt::ImCursorPosition:
      return cursor_ - from;
    case Qt::ImAnchorPosition:
      return anchor_ - from;
    case Qt::ImAbsolutePosition:
      return cursor_;
    case Qt::ImCurrentSelection:
      return selectedText();
    case Qt::ImTextBeforeCursor:
      return text_.mid(from, cursor_ - from);
    case Qt::ImTextAfterCursor:
      return text_.mid(cursor_, to - cursor_);
    case Qt::ImMaximumTextLength:
      return INT_MAX;
    case Qt::ImHints:
      return int(inputMethodHints());
    case Qt::ImReadOnly:
      return false;
    default:
      return QWidget::inputMethodQuery(query);
  }
}

// ---------------------------------------------------------------------------------------------
// The mouse, focus and the cursor's blinking.

void SBTextField::mousePressEvent(QMouseEvent* event) {
  const int position = positionAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    // The timer runs from the last double click, so a press close by while it is active is the
    // third click and selects everything.
    if (tripleClick_.isActive() &&
        (event->position().toPoint() - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
      selectAll();
      tripleClick_.stop();
    } else {
      moveCursor(position, event->modifiers() & Qt::ShiftModifier);
    }
    // Lets the moves that follow extend the selection from the anchor until the button is
    // released.
    selecting_ = true;
    event->accept();
    return;
  }
  event->ignore();
}

void SBTextField::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  moveCursor(positionAt(event->position().toPoint()), true);
}

void SBTextField::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::LeftButton) {
    selecting_ = false;
    // The primary selection is set once at the release, not at each step of the drag.
    if (hasSelectedText() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
  } else if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
    const QString text = clipboard->text(QClipboard::Selection);
    if (!text.isEmpty()) {
      // The move drops the selection first, so the pasted text goes in at the point and does not
      // replace what was selected.
      moveCursor(positionAt(event->position().toPoint()), false);
      insert(text);
    }
  }
}

void SBTextField::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The word under the point, found as the word keys find words, without its trailing spaces.
  const int at = positionAt(event->position().toPoint());
  // Starting one unit further on keeps a word whose first letter was hit. In "ab cd" a hit at 3
  // searches back from 4 and finds 3; searching from 3 itself would find 0, the word before.
  const int start = wordBackwardFrom(std::min(at + 1, int(text_.size())));
  int end = wordForwardFrom(start);
  while (end > at && text_[end - 1].isSpace()) --end;
  anchor_ = start;
  moveCursor(end, true);
  tripleClick_.start(QApplication::doubleClickInterval(), this);
  tripleClickPoint_ = event->position().toPoint();
}

void SBTextField::focusInEvent(QFocusEvent* event) {
  // Arriving by keyboard selects the whole text, ready to be typed over. An existing selection is
  // kept, and a mouse click leaves the choice to mousePressEvent().
  if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
       event->reason() == Qt::ShortcutFocusReason) &&
      !hasSelectedText())
    selectAll();
  startBlinking();
  update();
  QWidget::focusInEvent(event);
}

void SBTextField::focusOutEvent(QFocusEvent* event) {
  // The selection survives a change of window or an opened popup; the context menu's Cut and Copy
  // need it to.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) deselect();
  blink_.stop();
  cursorOn_ = false;
  update();
  QWidget::focusOutEvent(event);
}

void SBTextField::startBlinking() {
  // The cursor is turned on at once and a full phase starts anew, so it stays visible during
  // typing and movement. A flash time of 1000 toggles it every 500 milliseconds; below 2 it stays
  // on without blinking.
  cursorOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (flash >= 2) blink_.start(flash / 2, this);
  else blink_.stop();
}

void SBTextField::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    cursorOn_ = !cursorOn_;
    update(cursorRect());
  } else if (event->timerId() == tripleClick_.timerId()) {
    // The time for a third click has run out, so the next press is an ordinary one.
    tripleClick_.stop();
  } else {
    QWidget::timerEvent(event);
  }
}

// ---------------------------------------------------------------------------------------------
// The context menu and drops.

void SBTextField::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  // The window's own actions are shown, not copies, so their text and enabled state are current;
  // the menu does not take ownership of them.
  if (undo_) menu.addAction(undo_);
  if (redo_) menu.addAction(redo_);
  if (undo_ || redo_) menu.addSeparator();
  const bool selection = hasSelectedText();
  // The entries are enabled from the state at opening, which is enough because exec() below runs
  // until the menu closes.
  menu.addAction("Cu&t", QKeySequence::Cut, [this] { cut(); })->setEnabled(selection);
  menu.addAction("&Copy", QKeySequence::Copy, [this] { copy(); })->setEnabled(selection);
  menu.addAction("&Paste", QKeySequence::Paste, [this] { paste(); })
      ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  menu.addAction("Delete", [this] { del(); })->setEnabled(selection);
  menu.addSeparator();
  menu.addAction("Select All", QKeySequence::SelectAll, [this] { selectAll(); })->setEnabled(!text_.isEmpty());
  menu.exec(event->globalPos());
}

void SBTextField::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void SBTextField::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasText()) return;
  // The cursor follows the drag to show where the text would land, which also drops any selection.
  moveCursor(positionAt(event->position().toPoint()), false);
  event->acceptProposedAction();
}

void SBTextField::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasText()) return;
  // Placed again from the drop's own point, with no selection left, so that insert() adds the text
  // and replaces nothing.
  moveCursor(positionAt(event->position().toPoint()), false);
  insert(event->mimeData()->text());
  event->acceptProposedAction();
}
