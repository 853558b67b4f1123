// One window for each shaping document: the font name, the editable sample text, the shaped
// text, the glyph table and, in a dock, the feature table. Font and string changes go through
// the document's one undo stack; the title marks unsaved changes, and a close or quit that would
// drop them asks first.
#ifndef SHAPEBENCH_SB_DOCUMENT_WINDOW_H
#define SHAPEBENCH_SB_DOCUMENT_WINDOW_H

#include <QMainWindow>
#include <QString>

#include "SBDocument.h"

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QPrinter;
class QTimer;
class QTableView;
class QTableWidget;
class QUndoStack;
class SBGlyphCell;
class SBGlyphTableModel;
class SBLorvaneCell;
class SBLorvaneTextField;
class SBTextField;

class SBDocumentWindow : public QMainWindow {
 public:
  // The window's size when it opens, so that its views have known places.
  static constexpr int kDefaultWidth = 960, kDefaultHeight = 640;
  // A text of kLongText units or more that took longer than kQuickLayoutMilliseconds to lay out
  // is laid out again once the typing has paused for kLayoutPauseMilliseconds; until then the
  // shaped text and the glyph table show the text as it was laid out last. Other texts are laid
  // out at each change.
  static constexpr size_t kLongText = 1000;
  static constexpr int kQuickLayoutMilliseconds = 10;
  static constexpr int kLayoutPauseMilliseconds = 150;
  // A new document in the application's default font at twice its size.
  explicit SBDocumentWindow(QWidget* parent = nullptr);
  ~SBDocumentWindow() override;

  shapebench::SBDocument& document() { return document_; }
  SBLorvaneTextField* shapedText() const { return lorvaneText_; }
  QTableView* glyphTable() const { return glyphsTable_; }
  QTableWidget* featureTable() const { return featureTable_; }
  QUndoStack* undoStack() const { return undo_; }
  SBTextField* textField() const { return text_; }
  QAction* undoAction() const { return undoAction_; }
  QAction* redoAction() const { return redoAction_; }
  // What the Features dock says about a 'feat' table that cannot be read whole.
  QLabel* featureWarning() const { return featureWarning_; }
  SBGlyphCell* glyphCell() const { return dataCell_; }
  SBLorvaneCell* characterCell() const { return characterCell_; }
  // Shown while the document's font is not installed.
  QLabel* fontWarning() const { return fontWarning_; }

  bool openFile(const QString& path, QString& error);
  bool saveFile(const QString& path, QString& error);
  // When the document has unsaved changes, asks whether to save them: true when they were saved
  // or are to be discarded, false when the user cancelled or the save failed.
  bool maySaveChanges();
  // Font and string changes through the undo stack.
  void changeFont(const shapebench::SBFontChoice& font);
  void changeString(const std::u16string& text);
  void toggleFeature(int row);
  // The window's content scaled onto one page.
  void printTo(QPrinter& printer);
  void trace();

  // Without undo: what the undo stack's commands call.
  void applyFont(const shapebench::SBFontChoice& font);
  void applyString(const std::u16string& text);
  // Lays out a string change still waiting for a pause in the typing.
  void flushLayout();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  // Reads or writes the document's file; on success the window takes the file's name.
  bool useFile(bool (shapebench::SBDocument::*operation)(const std::string&, std::string&),
               const QString& path, QString& error);
  void synchData();
  // The document's string in the text field, the cursor kept where it can be.
  void showString();
  // A new layout now, timed, when the last one was quick; else after a pause in the typing.
  void requestLayout();
  void layOutNow();
  void reloadGlyphTable();
  void reloadFeatureTable();
  // The title's mark: changes on the undo stack since the last save, or feature settings changed.
  void updateModified();
  // False when the user cancelled or the save failed (the failure shown).
  bool save(bool choosePath);
  void open();
  void print();
  void chooseFont();

  shapebench::SBDocument document_;
  QString path_;
  QLineEdit* fontField_ = nullptr;
  QLabel* fontWarning_ = nullptr;
  SBTextField* text_ = nullptr;
  SBLorvaneTextField* lorvaneText_ = nullptr;
  QTableView* glyphsTable_ = nullptr;
  SBGlyphTableModel* glyphModel_ = nullptr;
  QDockWidget* featureDrawer_ = nullptr;
  QTableWidget* featureTable_ = nullptr;
  QLabel* featureWarning_ = nullptr;
  SBGlyphCell* dataCell_ = nullptr;
  SBLorvaneCell* characterCell_ = nullptr;
  QUndoStack* undo_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  // The undos and redos so far: an edit merges only into the change pushed last, while this
  // count stands as it stood then.
  uint64_t undoMoves_ = 0;
  // Feature settings are not on the undo stack: their changes since the last save or open.
  bool featuresChanged_ = false;
  bool reloading_ = false;
  QTimer* layoutTimer_ = nullptr;
  qint64 lastLayoutMilliseconds_ = 0;
};

#endif
