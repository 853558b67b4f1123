// The document window: its views, menus, undo, unsaved changes, saving, printing and tracing.
#include "SBDocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QStyle>
#include <QTimer>
#include <QSettings>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

#include "SBViews.h"

using shapebench::GlyphColumn;
using shapebench::SBFontChoice;

namespace {

// QChar holds one UTF-16 unit, so the units are taken over one for one, surrogate pairs included,
// and the result owns its copy. Offsets into the document's string are therefore also offsets into
// the QString, and the other way round.
QString FromUtf16(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// The length is given rather than found from a terminator, so a U+0000 inside the text does not
// cut it short.
std::u16string ToUtf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// Written by closeEvent() and read by the window's constructor; under another key, the layouts
// users have already stored would no longer be found.
constexpr char kColumnLayoutKey[] = "Glyph table columns";

// The platform's keys for the action, with the one named first: some platform themes give Close
// only Ctrl+F4, Quit no key and Redo only Ctrl+Y.
QList<QKeySequence> Keys(QKeySequence::StandardKey action, const char* expected) {
  QList<QKeySequence> keys = QKeySequence::keyBindings(action);
  // Removed before it is put first, so that it stands in the list once: Qt takes the first
  // shortcut of an action as its primary one, the one a menu shows.
  keys.removeAll(QKeySequence(expected));
  keys.prepend(QKeySequence(expected));
  return keys;
}

double ApplicationPointSize() {
  const double size = QFontInfo(QApplication::font()).pointSizeF();
  return size > 0 ? size : 12;
}

}  // namespace

// The glyph table's rows, read from the document when shown: a long string costs no more than
// the rows on screen.
class SBGlyphTableModel : public QAbstractTableModel {
 public:
  SBGlyphTableModel(shapebench::SBDocument& document, QObject* parent)
      : QAbstractTableModel(parent), document_(document) {}
  int rowCount(const QModelIndex& parent) const override {
    // Qt asks for the rows under a cell too; cells have no children, so a valid parent gives 0. Qt
    // counts rows in int, hence the cap before the cast.
    return parent.isValid() ? 0 : int(std::min<size_t>(document_.glyphRowCount(), INT_MAX));
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(std::size(shapebench::kGlyphColumnIdentifiers));
  }
  // The two drawn columns hand their delegates raw values under Qt::UserRole: the glyph's number,
  // and the row's characters. The glyph column gives nothing for any other role, so no number
  // appears beside the drawing. A row past the end of glyphs() gives an empty value.
  QVariant data(const QModelIndex& index, int role) const override {
    const size_t row = size_t(index.row());
    const GlyphColumn column = GlyphColumn(index.column());
    if (column == GlyphColumn::kGlyph) {
      // The number is for the glyph cell to draw, not to show.
      if (role == Qt::UserRole && row < document_.glyphs().size()) return qlonglong(document_.glyphs()[row]);
      return {};
    }
    // The characters, for the character cell to draw.
    if (column == GlyphColumn::kUnicode && role == Qt::UserRole) {
      return FromUtf16(document_.glyphRowCharacters(row));
    }
    if (role != Qt::DisplayRole) return {};
    return FromUtf16(document_.glyphTableText(row, column));
  }
  // The section is tested for being negative before the cast to size_t, which would turn -1 into a
  // huge index.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        size_t(section) >= std::size(shapebench::kGlyphColumnIdentifiers))
      return {};
    return QString(shapebench::kGlyphColumnIdentifiers[section]);
  }
  // The rows live in the document, so nothing changes between the two calls: the reset makes the
  // view ask for the row count and the cells anew. It also drops the view's selection and current
  // cell.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  // Borrowed, not copied: the cells show whatever the document holds when they are asked for, so a
  // change of its rows must be followed by reload().
  shapebench::SBDocument& document_;
};

namespace {

// A change on the window's undo stack. Every undo, and every redo after the change's first run,
// counts as a move of the stack, so that an edit made afterwards is never merged into an older one.
class Change : public QUndoCommand {
 public:
  // The count is read at construction, so a change has to be pushed as soon as it is made; an undo
  // in between would make it look old from the start.
  Change(const char* name, uint64_t& moves) : QUndoCommand(name), moves_(moves), movesAtPush_(moves) {}
  // QUndoStack::push() calls this once before it tries to merge, and that run must not count, or
  // latest() would fail for every change from its own push on. Example: a change pushed at count 0
  // is undone (1) and redone (2); 2 is not 0, so the next edit is not merged into it.
  void redo() final {
    if (ran_) ++moves_;
    ran_ = true;
    apply(false);
  }
  void undo() final {
    ++moves_;
    apply(true);
  }

 protected:
  // Puts the state before the change in place when undo is true, the state after it otherwise. It
  // must set the state directly: going through the window's change functions would push another
  // command from inside the stack.
  virtual void apply(bool undo) = 0;
  // True while nothing was undone or redone since this change was pushed.
  bool latest() const { return moves_ == movesAtPush_; }

 private:
  // The window's own counter, shared by all the changes on its stack.
  uint64_t& moves_;
  const uint64_t movesAtPush_;
  bool ran_ = false;
};

// Holds both font choices whole, so either can be put back whatever happened in between. It keeps
// QUndoCommand's default id of -1, which the stack does not merge, so each font change is an undo
// step of its own.
class FontChange : public Change {
 public:
  FontChange(SBDocumentWindow* window, uint64_t& moves, SBFontChoice before, SBFontChoice after)
      : Change("Font Change", moves), window_(window), before_(std::move(before)), after_(std::move(after)) {}
  void apply(bool undo) override { window_->applyFont(undo ? before_ : after_); }

 private:
  SBDocumentWindow* window_;
  SBFontChoice before_, after_;
};

// Where a string change replaced units: removed units at `at` gave way to inserted ones.
struct TextEdit {
  // In UTF-16 units. The offset holds for both texts, since what stands before it is the same in
  // both.
  size_t at = 0, removed = 0, inserted = 0;
};

// Strips the common start, then the common end, and what is left is the edit. Only the two texts
// are compared, so a character typed into a run of its equals is placed at the end of the run:
// "aa" to "aaa" gives {2, 0, 1} wherever the "a" was typed. Equal texts give an edit that removes
// and inserts nothing.
TextEdit EditBetween(const std::u16string& before, const std::u16string& after) {
  const size_t shorter = std::min(before.size(), after.size());
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // The suffix may not reach into the prefix. For "aa" to "aaa" the prefix is already 2, so no
  // unit is left for the suffix; without the bound it would be 2 as well, and 2 - 2 - 2 would wrap
  // around in the unsigned sizes below.
  size_t suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

// One edit of the text. Typing on where the edit's typing ended, or deleting on from where its
// deletions reached, continues it while it is the latest change; anything else is an edit of its
// own. (The stack itself never merges into the change a save left clean.)
class StringChange : public Change {
 public:
  StringChange(SBDocumentWindow* window, uint64_t& moves, std::u16string before, std::u16string after)
      : Change("String Change", moves), window_(window), before_(std::move(before)), after_(std::move(after)),
        edit_(EditBetween(before_, after_)) {}
  void apply(bool undo) override { window_->applyString(undo ? before_ : after_); }
  // The stack tries mergeWith() only between commands of the same id other than -1. No other
  // change here has the id 1, which is what makes the static_cast in mergeWith() valid.
  int id() const override { return 1; }
  // The command is the newer change, already applied; on true the stack deletes it. Typing "a" at
  // 0 and then "b" at 1 gives {0, 0, 1} and {1, 0, 1}, merged to {0, 0, 2}. Backspacing "c" and
  // "b" from "abc" gives {2, 1, 0} and {1, 1, 0}, merged to {1, 2, 0}. An edit that both removes
  // and inserts, such as typing over a selection, fits no case and stays a step of its own.
  bool mergeWith(const QUndoCommand* command) override {
    const StringChange& next = *static_cast<const StringChange*>(command);
    const TextEdit& e = edit_;
    const TextEdit& n = next.edit_;
    TextEdit merged;
    if (!latest()) return false;
    if (e.removed == 0 && n.removed == 0 && n.inserted > 0 && n.at == e.at + e.inserted)
      merged = {e.at, 0, e.inserted + n.inserted};  // typing on
    else if (e.inserted == 0 && n.inserted == 0 && n.removed > 0 && n.at + n.removed == e.at)
      merged = {n.at, e.removed + n.removed, 0};  // deleting backwards
    else if (e.inserted == 0 && n.inserted == 0 && n.removed > 0 && n.at == e.at)
      merged = {e.at, e.removed + n.removed, 0};  // deleting forwards
    else
      return false;
    // before_ stays as it is, so one undo goes back past all the merged edits. edit_ must cover
    // the whole stretch, as the next edit is tested against it.
    after_ = next.after_;
    edit_ = merged;
    return true;
  }

 private:
  SBDocumentWindow* window_;
  std::u16string before_, after_;
  TextEdit edit_;
};

}  // namespace

// The order matters: the widgets come first, then the connections and the document's callback that
// use them, then the menus, which need the undo stack, the text field and the drawer. The document
// is shown and laid out last, when everything that onChange fills exists.
SBDocumentWindow::SBDocumentWindow(QWidget* parent)
    : QMainWindow(parent), document_(shapebench::DefaultDocumentFont(ApplicationPointSize())) {
  // Qt shows an asterisk in place of [*] while the window is marked modified; each title set later
  // needs the placeholder too.
  setWindowTitle("Untitled[*]");
  undo_ = new QUndoStack(this);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(new QLabel("Font:", central));
  fontField_ = new QLineEdit(central);
  fontField_->setReadOnly(true);
  fontRow->addWidget(fontField_, 1);
  auto* fontButton = new QPushButton("Font…", central);
  auto* traceButton = new QPushButton("Trace", central);
  auto* drawerButton = new QPushButton("Features", central);
  fontRow->addWidget(fontButton);
  fontRow->addWidget(traceButton);
  fontRow->addWidget(drawerButton);
  layout->addLayout(fontRow);
  fontWarning_ = new QLabel(central);
  fontWarning_->setWordWrap(true);
  fontWarning_->setStyleSheet("QLabel { color: #8a1c00; font-weight: bold; }");
  fontWarning_->hide();
  layout->addWidget(fontWarning_);
  text_ = new SBTextField(central);
  layout->addWidget(text_);
  lorvaneText_ = new SBLorvaneTextField(central);
  lorvaneText_->setSBDocument(&document_);
  layout->addWidget(lorvaneText_);
  glyphsTable_ = new QTableView(central);
  glyphModel_ = new SBGlyphTableModel(document_, glyphsTable_);
  // Set before the header's state is restored below, since the header takes its sections from the
  // model. With nothing stored, the restore has no effect and the default widths stay.
  glyphsTable_->setModel(glyphModel_);
  glyphsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  glyphsTable_->verticalHeader()->hide();
  // The column widths and order the user left in the last window closed.
  glyphsTable_->horizontalHeader()->restoreState(QSettings().value(kColumnLayoutKey).toByteArray());
  // A view does not take ownership of its delegates, so the table is made their parent.
  dataCell_ = new SBGlyphCell(glyphsTable_);
  glyphsTable_->setItemDelegateForColumn(int(GlyphColumn::kGlyph), dataCell_);
  characterCell_ = new SBLorvaneCell(glyphsTable_);
  characterCell_->setDocument(&document_);
  glyphsTable_->setItemDelegateForColumn(int(GlyphColumn::kUnicode), characterCell_);
  layout->addWidget(glyphsTable_, 1);
  setCentralWidget(central);

  featureDrawer_ = new QDockWidget("Features", this);
  auto* drawerContent = new QWidget(featureDrawer_);
  auto* drawerLayout = new QVBoxLayout(drawerContent);
  drawerLayout->setContentsMargins(0, 0, 0, 0);
  featureWarning_ = new QLabel(drawerContent);
  featureWarning_->setWordWrap(true);
  featureWarning_->setStyleSheet("QLabel { color: #8a1c00; font-weight: bold; }");
  featureWarning_->hide();
  drawerLayout->addWidget(featureWarning_);
  featureTable_ = new QTableWidget(0, 3, drawerContent);
  drawerLayout->addWidget(featureTable_, 1);
  featureTable_->setHorizontalHeaderLabels({"On", "Feature", "Selector"});
  featureTable_->verticalHeader()->hide();
  // Names and selectors whole: columns as wide as their texts, the dock as wide as the table.
  featureTable_->setTextElideMode(Qt::ElideNone);
  featureTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  featureDrawer_->setWidget(drawerContent);
  addDockWidget(Qt::RightDockWidgetArea, featureDrawer_);

  connect(fontButton, &QPushButton::clicked, this, [this] { chooseFont(); });
  connect(traceButton, &QPushButton::clicked, this, [this] { trace(); });
  connect(drawerButton, &QPushButton::clicked, this,
          [this] { featureDrawer_->setVisible(!featureDrawer_->isVisible()); });
  // textEdited is sent for the user's edits but not for setText(), so showString() can put a text
  // into the field during an undo without pushing a new change.
  connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) { changeString(ToUtf16(text)); });
  // itemChanged is also sent when the code sets an item, hence the test of reloading_; only the
  // first column has a check box.
  connect(featureTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!reloading_ && item->column() == 0) toggleFeature(item->row());
  });
  document_.onChange = [this] {
    reloadGlyphTable();
    reloadFeatureTable();
    lorvaneText_->refresh();
  };
  layoutTimer_ = new QTimer(this);
  // Starting a running timer begins its wait again, so steady typing keeps putting the layout off
  // until there is a pause.
  layoutTimer_->setSingleShot(true);
  connect(layoutTimer_, &QTimer::timeout, this, [this] { flushLayout(); });
  connect(undo_, &QUndoStack::cleanChanged, this, [this] { updateModified(); });
  buildMenus();
  resize(kDefaultWidth, kDefaultHeight);
  synchData();
  layOutNow();
}

SBDocumentWindow::~SBDocumentWindow() {
  // The callback captures this window, while the document, a member, is destroyed only after this
  // body has run.
  document_.onChange = nullptr;
  // The stack, a child, goes after this window's own parts and reports itself clean as it goes.
  disconnect(undo_, nullptr, this, nullptr);
}

// Ignoring the event keeps the window open. The column layout is stored only once the close goes
// ahead.
void SBDocumentWindow::closeEvent(QCloseEvent* event) {
  if (!maySaveChanges()) {
    event->ignore();
    return;
  }
  QSettings().setValue(kColumnLayoutKey, glyphsTable_->horizontalHeader()->saveState());
  QMainWindow::closeEvent(event);
}

// True when the window may go: nothing is unsaved, the user discards the changes, or the save
// succeeded. A save that fails or is cancelled in the file dialog counts as a refusal, so the
// changes stay in the open window.
bool SBDocumentWindow::maySaveChanges() {
  if (!isWindowModified()) return true;
  const QString name = path_.isEmpty() ? QString("Untitled") : QFileInfo(path_).fileName();
  QMessageBox question(QMessageBox::Warning, "shapebench",
                       QString("Do you want to save the changes you made to \u201C%1\u201D?").arg(name),
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  question.setInformativeText("Your changes will be lost if you don't save them.");
  question.setDefaultButton(QMessageBox::Save);
  question.setEscapeButton(QMessageBox::Cancel);
  switch (question.exec()) {
    case QMessageBox::Save:
      return save(false);
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

// Feature toggles are not on the undo stack, so they need a flag of their own: after one, undoing
// every text edit still leaves the window modified, until useFile() succeeds.
void SBDocumentWindow::updateModified() { setWindowModified(!undo_->isClean() || featuresChanged_); }

void SBDocumentWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("File");
  file->addAction("New", QKeySequence::New, [] {
    // The window has no parent to delete it; WA_DeleteOnClose frees it when it is closed.
    auto* window = new SBDocumentWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
  });
  file->addAction("Open…", QKeySequence::Open, [this] { open(); });
  file->addAction("Save", QKeySequence::Save, [this] { save(false); });
  file->addAction("Save As…", QKeySequence::SaveAs, [this] { save(true); });
  file->addSeparator();
  file->addAction("Print…", QKeySequence::Print, [this] { print(); });
  file->addSeparator();
  file->addAction("Close", [this] { close(); })->setShortcuts(Keys(QKeySequence::Close, "Ctrl+W"));
  // Each window asks in turn; the first one kept open ends the quit.
  file->addAction("Quit", [] { QApplication::closeAllWindows(); })->setShortcuts(Keys(QKeySequence::Quit, "Ctrl+Q"));
  QMenu* edit = menuBar()->addMenu("Edit");
  // The stack keeps the action's text and enabled state up to date, from the names and the place
  // of its changes.
  undoAction_ = undo_->createUndoAction(this);
  undoAction_->setShortcuts(Keys(QKeySequence::Undo, "Ctrl+Z"));
  redoAction_ = undo_->createRedoAction(this);
  redoAction_->setShortcuts(Keys(QKeySequence::Redo, "Ctrl+Shift+Z"));
  edit->addAction(undoAction_);
  edit->addAction(redoAction_);
  text_->setUndoActions(undoAction_, redoAction_);
  QMenu* tools = menuBar()->addMenu("Shaping");
  tools->addAction("Font…", QKeySequence("Ctrl+T"), [this] { chooseFont(); });
  tools->addAction("Trace", QKeySequence("Ctrl+R"), [this] { trace(); });
  tools->addAction(featureDrawer_->toggleViewAction());
}

// Brings the widgets in line with the document's font and string without laying anything out. It
// has to run after each change of the font, because the glyph cell draws with a face of its own,
// opened here at the size the text is laid out at. That face is null when the font is not
// installed or its file cannot be opened.
void SBDocumentWindow::synchData() {
  const SBFontChoice& font = document_.font();
  fontField_->setText(QString::fromStdString(font.postScriptName));
  const std::string notice = document_.fontNotice();
  fontWarning_->setText(QString::fromStdString(notice));
  fontWarning_->setVisible(!notice.empty());
  showString();
  kolm::platform::InstalledFont installed;
  dataCell_->setFace(document_.installedFont(installed)
                         ? kolm::platform::LayoutFont::Open(installed.path, installed.faceIndex,
                                                            document_.layoutPointSize())
                         : nullptr);
}

void SBDocumentWindow::showString() {
  const QString text = FromUtf16(document_.string());
  // While the user types, the field already holds the text when the change comes back through
  // applyString(). Setting it again would move the cursor to the end and clear the field's own
  // editing state.
  if (text_->text() != text) {
    const int cursor = text_->cursorPosition();
    text_->setText(text);
    // setText() leaves the cursor at the end, so its earlier place is restored, cut to the new
    // length: a cursor at 5 goes to 3 when an undo leaves three units.
    text_->setCursorPosition(std::min<qsizetype>(cursor, text.size()));
  }
}

// A short text is laid out at once, and so is a long one if the last layout was quick; otherwise
// the layout waits for a pause in the changes. The time is that of the last layout whatever its
// text was, so the first change to a long text may still be laid out at once.
void SBDocumentWindow::requestLayout() {
  if (document_.string().size() < kLongText || lastLayoutMilliseconds_ <= kQuickLayoutMilliseconds) {
    layOutNow();
  } else {
    layoutTimer_->start(kLayoutPauseMilliseconds);
  }
}

void SBDocumentWindow::layOutNow() {
  // A layout still waiting is covered by this one and must not run again.
  layoutTimer_->stop();
  QElapsedTimer timer;
  timer.start();
  document_.synchGlyphs();
  lastLayoutMilliseconds_ = timer.elapsed();
}

// Runs at the end of the typing pause, and before printing, which needs the glyphs of the present
// text.
void SBDocumentWindow::flushLayout() {
  if (document_.layoutPending()) layOutNow();
}

void SBDocumentWindow::reloadGlyphTable() {
  // Rows tall enough for the font's height and every glyph's ink at the document's size (at
  // least one and a half times the size), the drawn columns wide enough for their widest row.
  constexpr int kPadding = 4;
  const shapebench::GlyphTableExtents& extents = document_.glyphTableExtents();
  // The extents are in 26.6 units, rounded up to whole points. An ascent of 700 and a descent of
  // 200 give 900 / 64 = 14.06, so 15, and 23 with the padding; at 12 points that beats the minimum
  // of 18.
  const int height = int(std::ceil((extents.ascent + extents.descent) / 64.0)) + 2 * kPadding;
  glyphsTable_->verticalHeader()->setDefaultSectionSize(
      std::max({1, int(1.5 * document_.layoutPointSize()), height}));
  // The drawn columns as wide as their widest glyph and row of characters, the codes' column as
  // its longest text, so that no cell is cut.
  const QString codes = FromUtf16(document_.glyphTableText(document_.widestCodePointRow(), GlyphColumn::kCodePoint));
  const int codesWidth = glyphsTable_->fontMetrics().horizontalAdvance(codes) +
                         2 * glyphsTable_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, glyphsTable_) +
                         2 * kPadding;
  const std::pair<GlyphColumn, int> needed[] = {
      {GlyphColumn::kUnicode, int(std::ceil(extents.charactersWidth / 64.0)) + 2 * kPadding},
      {GlyphColumn::kGlyph, int(std::ceil(extents.glyphWidth / 64.0)) + 2 * kPadding},
      {GlyphColumn::kCodePoint, codesWidth}};
  for (const auto& [column, width] : needed) {
    // Columns are only widened here: a width the user chose or an earlier session left stays if it
    // is large enough, and a smaller font does not narrow it.
    if (glyphsTable_->columnWidth(int(column)) < width) glyphsTable_->setColumnWidth(int(column), width);
  }
  dataCell_->setExtents(extents);
  glyphModel_->reload();
}

// While reloading_ is set, the itemChanged signals sent by the changes below are not taken for the
// user's clicks; without it, showing a feature's state could toggle the feature. It is cleared
// only after the last item is set.
void SBDocumentWindow::reloadFeatureTable() {
  // Items are changed in place: a toggle arrives inside the signal of the item it changes.
  reloading_ = true;
  const std::vector<shapebench::SBFeature>& features = document_.featureController().features();
  // Surplus rows are deleted with their items. New rows start without items, which is why a
  // missing one is created below; setItem() gives it to the table.
  featureTable_->setRowCount(int(features.size()));
  for (size_t row = 0; row < features.size(); ++row) {
    const shapebench::SBFeature& f = features[row];
    for (int column : {0, 1, 2}) {
      QTableWidgetItem* item = featureTable_->item(int(row), column);
      if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(column == 0 ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
        featureTable_->setItem(int(row), column, item);
      }
      if (column == 0)
        item->setCheckState(f.isOn ? Qt::Checked : Qt::Unchecked);
      else
        item->setText(QString::fromStdString(column == 1 ? f.featureName : f.selectorName));
    }
  }
  reloading_ = false;
  const std::string& damage = document_.featureController().damage();
  featureWarning_->setText(QString::fromStdString(damage));
  featureWarning_->setVisible(!damage.empty());
  featureTable_->resizeColumnsToContents();
  // Measured after the columns have been fitted. Room for the vertical scroll bar is always
  // counted, so its appearing does not cover part of a column.
  int width = 2 * featureTable_->frameWidth() + featureTable_->verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < featureTable_->columnCount(); ++column) width += featureTable_->columnWidth(column);
  featureTable_->setMinimumWidth(width);
}

// Called by FontChange for the first run, undo and redo alike. setFont() is timed as a layout, for
// requestLayout() to judge by, and a layout still waiting for the old font is dropped first.
void SBDocumentWindow::applyFont(const SBFontChoice& font) {
  layoutTimer_->stop();
  QElapsedTimer timer;
  timer.start();
  document_.setFont(font);
  lastLayoutMilliseconds_ = timer.elapsed();
  synchData();
}

// The document and the field have the new text at once; only the glyphs may lag behind, until the
// layout timer runs.
void SBDocumentWindow::applyString(const std::u16string& text) {
  document_.setStringWithoutLayout(text);
  showString();
  requestLayout();
}

// Pushing runs the change's redo(), which calls applyFont(), so the font is not set here as well.
// The document's present font is copied into the change before that happens.
void SBDocumentWindow::changeFont(const SBFontChoice& font) {
  undo_->push(new FontChange(this, undoMoves_, document_.font(), font));
}

void SBDocumentWindow::changeString(const std::u16string& text) {
  undo_->push(new StringChange(this, undoMoves_, document_.string(), text));
}

// The row is the feature's index in the controller, as reloadFeatureTable() fills the table in
// that order.
void SBDocumentWindow::toggleFeature(int row) {
  if (row < 0) return;
  document_.featureController().toggleFeature(size_t(row));
  featuresChanged_ = true;
  updateModified();
}

// Runs the document's read or write on the path. On failure only the error is set: the window
// keeps its path, title and modified mark. On success the path becomes the window's own, for the
// next plain save. The undo stack is left to the callers, since a read must empty it and a write
// must keep it.
bool SBDocumentWindow::useFile(bool (shapebench::SBDocument::*operation)(const std::string&, std::string&),
                               const QString& path, QString& error) {
  std::string reason;
  if (!(document_.*operation)(path.toStdString(), reason)) {
    error = QString::fromStdString(reason);
    return false;
  }
  path_ = path;
  setWindowTitle(QFileInfo(path).fileName() + "[*]");
  featuresChanged_ = false;
  return true;
}

bool SBDocumentWindow::openFile(const QString& path, QString& error) {
  // Reading lays the text out (more than once): the time says whether typing may lay out at once.
  QElapsedTimer timer;
  timer.start();
  if (!useFile(&shapebench::SBDocument::readFromFile, path, error)) return false;
  lastLayoutMilliseconds_ = timer.elapsed();
  // The changes on the stack hold texts and fonts of the document as it was before the read, so
  // none of them may be undone into the new one. An emptied stack counts as clean.
  undo_->clear();
  synchData();
  updateModified();
  return true;
}

bool SBDocumentWindow::saveFile(const QString& path, QString& error) {
  if (!useFile(&shapebench::SBDocument::writeToFile, path, error)) return false;
  // The history is kept: undoing past the save is still possible and marks the window modified
  // again.
  undo_->setClean();
  // Needed besides the cleanChanged signal, which is not sent when the stack was already clean, as
  // after a save of feature toggles alone.
  updateModified();
  return true;
}

// Asks for a path when told to or when the document has none yet. True only once the file is
// written; a cancelled dialog gives false.
bool SBDocumentWindow::save(bool choosePath) {
  QString path = path_;
  if (choosePath || path.isEmpty()) {
    path = QFileDialog::getSaveFileName(this, "Save", path, "shapebench documents (*.sbdoc)");
    if (path.isEmpty()) return false;
    // A name without a suffix gets the document one, so "notes" becomes "notes.sbdoc"; "notes.txt"
    // is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += ".sbdoc";
  }
  QString error;
  if (saveFile(path, error)) return true;
  // A write-protected file is kept as it is: the document can go elsewhere.
  if (kolm::platform::IsWriteProtected(path.toStdString())) {
    QMessageBox refused(QMessageBox::Warning, "Save", error, QMessageBox::Cancel, this);
    QPushButton* saveAs = refused.addButton("Save As\u2026", QMessageBox::AcceptRole);
    refused.setDefaultButton(saveAs);
    refused.exec();
    // Asks for another path and tries again, until a write succeeds or the user cancels.
    return refused.clickedButton() == saveAs && save(true);
  }
  QMessageBox::warning(this, "Save", error);
  return false;
}

// The file goes into a window of its own, so this window's document is untouched. The new window
// is shown only after a successful read; on failure it was never closed, so WA_DeleteOnClose does
// not free it and it is deleted by hand.
void SBDocumentWindow::open() {
  const QString path = QFileDialog::getOpenFileName(this, "Open", QString(), "shapebench documents (*.sbdoc)");
  if (path.isEmpty()) return;
  auto* window = new SBDocumentWindow;
  window->setAttribute(Qt::WA_DeleteOnClose);
  QString error;
  if (!window->openFile(path, error)) {
    QMessageBox::warning(this, "Open", error);
    delete window;
    return;
  }
  window->show();
}

void SBDocumentWindow::printTo(QPrinter& printer) {
  flushLayout();
  QPainter painter(&printer);
  QWidget* content = centralWidget();
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  // The smaller ratio lets the whole content fit with its proportions kept: 800 by 600 on a page
  // of 4800 by 6600 pixels gives 6 and 11, so 6 is used.
  const double scale = std::min(page.width() / content->width(), page.height() / content->height());
  painter.scale(scale, scale);
  // Only the central widget is drawn; the menus and the feature drawer are not part of it.
  content->render(&painter);
}

void SBDocumentWindow::print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) printTo(printer);
}

void SBDocumentWindow::trace() { document_.trace(std::cerr); }

void SBDocumentWindow::chooseFont() {
  // A copy for the chooser to work on; the document's font changes only through changeFont(), so
  // that it can be undone.
  SBFontChoice font = document_.font();
  // The chooser starts at the size the text is shown at when the document's own cannot be used.
  if (!shapebench::IsUsablePointSize(font.pointSize)) font.pointSize = document_.layoutPointSize();
  // Choosing the font already in use pushes nothing, so it adds no empty undo step and does not
  // mark the window modified.
  if (ChooseFont(this, font) && !(font == document_.font())) changeFont(font);
}
