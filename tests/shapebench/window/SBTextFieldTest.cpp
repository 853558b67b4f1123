// shapebench's text field, checked against Qt's own line edit, whose editing it keeps: a table of
// key sequences (text, cursor and selection after them, the same in both), the same picture for
// a short text and for the end of a long one, input methods, the clipboard, assistive tools; and
// in the window, the document's undo of a paste, of an input method's commit and of an assistive
// tool's edit, a long paste, and typing at the end of a long text that lays out only a part.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QTimer>
#include <QTest>
#include <QUndoStack>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "SBDocumentWindow.h"
#include "SBTextField.h"

// Texts in failures as text, long ones cut.
void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << (text.size() > 40 ? text.left(40) + "…" : text).toStdString() << '"';
}

namespace {

using Step = std::function<void(QWidget*)>;

Step Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [=](QWidget* w) { QTest::keyClick(w, key, modifiers); };
}
Step Type(const QString& text) {
  return [=](QWidget* w) { QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier); };
}

// What an editor shows after the keys: text, cursor, selection (start, length).
struct State {
  QString text;
  int cursor, selectionStart, selectionLength;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& out, const State& s) {
  const std::string text = s.text.size() > 40 ? s.text.left(40).toStdString() + "…" : s.text.toStdString();
  return out << '"' << text << "\" (" << s.text.size() << " units) cursor " << s.cursor << " selection " << s.selectionStart << '+'
             << s.selectionLength;
}

template <class Editor>
State EditWith(Editor& editor, const QString& text, int anchor, int cursor, const std::vector<Step>& steps) {
  editor.setText(text);
  editor.setSelection(anchor, cursor - anchor);
  for (const Step& step : steps) step(&editor);
  return {editor.text(), editor.cursorPosition(), editor.selectionStart(), int(editor.selectedText().size())};
}

QString Repeated(int length) {
  QString text;
  while (text.size() < length) text += "flashy fish. ";
  text.truncate(length);
  return text;
}

const QString kHello = "hello world";
const QString kMarks = QString::fromUtf16(u"a\u0301b\U0001F600c");
const QString kHebrew = QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");

struct KeyCase {
  const char* what;
  QString text;
  int anchor, cursor;
  std::vector<Step> keys;
  State expected;
};

// Each row's keys give the expected state in the field and the same in a QLineEdit.
TEST(SBTextField, KeysEditAsALineEditDoes) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
  const std::vector<KeyCase> cases = {
      {"Home", kHello, 11, 11, {Key(Qt::Key_Home)}, {kHello, 0, -1, 0}},
      {"End", kHello, 0, 0, {Key(Qt::Key_End)}, {kHello, 11, -1, 0}},
      {"Shift+Home", kHello, 11, 11, {Key(Qt::Key_Home, shift)}, {kHello, 0, 0, 11}},
      {"Shift+End", kHello, 3, 3, {Key(Qt::Key_End, shift)}, {kHello, 11, 3, 8}},
      {"Ctrl+Left", kHello, 11, 11, {Key(Qt::Key_Left, ctrl)}, {kHello, 6, -1, 0}},
      {"Ctrl+Left twice", kHello, 11, 11, {Key(Qt::Key_Left, ctrl), Key(Qt::Key_Left, ctrl)}, {kHello, 0, -1, 0}},
      {"Ctrl+Right", kHello, 0, 0, {Key(Qt::Key_Right, ctrl)}, {kHello, 6, -1, 0}},
      {"Ctrl+Shift+Left", kHello, 11, 11, {Key(Qt::Key_Left, ctrl | shift)}, {kHello, 6, 6, 5}},
      {"Ctrl+Right over separators", "foo.bar baz", 0, 0,
       {Key(Qt::Key_Right, ctrl), Key(Qt::Key_Right, ctrl), Key(Qt::Key_Right, ctrl)}, {"foo.bar baz", 8, -1, 0}},
      {"Backspace", kHello, 11, 11, {Key(Qt::Key_Backspace)}, {"hello worl", 10, -1, 0}},
      {"Ctrl+Backspace", kHello, 11, 11, {Key(Qt::Key_Backspace, ctrl)}, {"hello ", 6, -1, 0}},
      {"Delete", kHello, 0, 0, {Key(Qt::Key_Delete)}, {"ello world", 0, -1, 0}},
      {"Ctrl+Delete", kHello, 0, 0, {Key(Qt::Key_Delete, ctrl)}, {"world", 0, -1, 0}},
      {"Shift+Right thrice, then a key", kHello, 0, 0,
       {Key(Qt::Key_Right, shift), Key(Qt::Key_Right, shift), Key(Qt::Key_Right, shift), Key(Qt::Key_X, shift)},
       {"xlo world", 1, -1, 0}},
      {"Ctrl+A, then a key", kHello, 4, 4, {Key(Qt::Key_A, ctrl), Key(Qt::Key_Q, shift)}, {"q", 1, -1, 0}},
      {"Right on a selection", kHello, 2, 5, {Key(Qt::Key_Right)}, {kHello, 6, -1, 0}},
      {"Left on a selection", kHello, 5, 2, {Key(Qt::Key_Left)}, {kHello, 1, -1, 0}},
      {"Right over clusters", kMarks, 0, 0, {Key(Qt::Key_Right), Key(Qt::Key_Right), Key(Qt::Key_Right)},
       {kMarks, 5, -1, 0}},
      {"Left over a pair", kMarks, 5, 5, {Key(Qt::Key_Left)}, {kMarks, 3, -1, 0}},
      {"Backspace takes the mark alone", kMarks, 2, 2, {Key(Qt::Key_Backspace)},
       {QString::fromUtf16(u"ab\U0001F600c"), 1, -1, 0}},
      {"Delete takes the cluster", kMarks, 0, 0, {Key(Qt::Key_Delete)}, {QString::fromUtf16(u"b\U0001F600c"), 0, -1, 0}},
      {"Backspace takes the pair", kMarks, 5, 5, {Key(Qt::Key_Backspace)}, {QString::fromUtf16(u"a\u0301bc"), 3, -1, 0}},
      {"Ctrl and a letter type nothing", kHello, 5, 5, {Key(Qt::Key_B, ctrl)}, {kHello, 5, -1, 0}},
      {"Return types nothing", kHello, 5, 5, {Key(Qt::Key_Return)}, {kHello, 5, -1, 0}},
      {"A joiner is typed", "ab", 1, 1, {Type(QString::fromUtf16(u"\u200D"))}, {QString::fromUtf16(u"a\u200Db"), 2, -1, 0}},
      {"A character beyond the BMP", "ab", 1, 1, {Type(QString::fromUtf16(u"\U0001F600"))},
       {QString::fromUtf16(u"a\U0001F600b"), 3, -1, 0}},
      {"Right in a right-to-left line", kHebrew, 4, 4, {Key(Qt::Key_Right)}, {kHebrew, 3, -1, 0}},
      {"Left in a right-to-left line", kHebrew, 4, 4, {Key(Qt::Key_Left)}, {kHebrew, 5, -1, 0}},
      {"Ctrl+Right in a right-to-left line", kHebrew, 9, 9, {Key(Qt::Key_Right, ctrl)}, {kHebrew, 5, -1, 0}},
  };
  for (const KeyCase& c : cases) {
    SBTextField field;
    QLineEdit edit;
    EXPECT_EQ(EditWith(field, c.text, c.anchor, c.cursor, c.keys), c.expected) << c.what;
    EXPECT_EQ(EditWith(edit, c.text, c.anchor, c.cursor, c.keys), c.expected) << c.what << " (QLineEdit)";
  }
}

// Each user edit reaches onEdited once, with the units it replaced and what it put in their
// place; setText and moves do not.
TEST(SBTextField, EditsAreReportedOnce) {
  SBTextField field;
  struct Edit {
    int at, removed;
    QString inserted, text;
    bool operator==(const Edit&) const = default;
  };
  std::vector<Edit> edits;
  field.onEdited = [&](int at, int removed, const QString& inserted) {
    edits.push_back({at, removed, inserted, field.text()});
  };
  field.setText(kHello);
  QTest::keyClick(&field, Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(&field, Qt::Key_Backspace, Qt::ControlModifier);
  QTest::keyClicks(&field, "XY");
  field.setSelection(0, 2);
  field.insert("Z");
  const std::vector<Edit> expected = {
      {0, 6, "", "world"}, {0, 0, "X", "Xworld"}, {1, 0, "Y", "XYworld"}, {0, 2, "Z", "Zworld"}};
  EXPECT_TRUE(edits == expected);
}

TEST(SBTextField, ClipboardCutCopyPaste) {
  SBTextField field;
  field.setText(kHello);
  field.setSelection(6, 5);
  QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "world");
  QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(field.text(), "hello ");
  QTest::keyClick(&field, Qt::Key_Home);
  QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field.text(), "worldhello ");
  EXPECT_EQ(field.cursorPosition(), 5);
}

// An input method's preedit is shown, not edited in; its commit replaces what it names as one
// edit; its selection and cursor are taken.
TEST(SBTextField, InputMethodCommits) {
  SBTextField field;
  std::vector<QString> edits;
  field.onEdited = [&](int, int, const QString&) { edits.push_back(field.text()); };
  field.setText("ab");
  QInputMethodEvent preedit("u\u0308", {{QInputMethodEvent::Cursor, 2, 1, {}}});
  QApplication::sendEvent(&field, &preedit);
  EXPECT_EQ(field.text(), "ab");
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(field.inputMethodQuery(Qt::ImSurroundingText).toString(), "ab");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf16(u"\u00FC"), -1, 1);  // replaces the b
  QApplication::sendEvent(&field, &commit);
  EXPECT_EQ(field.text(), QString::fromUtf16(u"a\u00FC"));
  EXPECT_EQ(field.cursorPosition(), 2);
  EXPECT_EQ(edits, (std::vector<QString>{QString::fromUtf16(u"a\u00FC")}));
  QInputMethodEvent select("", {{QInputMethodEvent::Selection, 0, 1, {}}});
  QApplication::sendEvent(&field, &select);
  EXPECT_EQ(field.selectedText(), "a");
  EXPECT_EQ(field.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
  EXPECT_EQ(field.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 0);
  EXPECT_EQ(field.inputMethodQuery(Qt::ImCurrentSelection).toString(), "a");
}

// The first and last columns with a dark pixel inside the frame, to tell pictures apart.
std::string DarkColumns(const QImage& image) {
  int first = -1, last = -1;
  for (int x = 3; x < image.width() - 3; ++x)
    for (int y = 3; y < image.height() - 3; ++y)
      if (qGray(image.pixel(x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return "dark columns " + std::to_string(first) + " to " + std::to_string(last);
}

// Widgets of one size and font, unfocused, side by side: the field draws what the line edit does.
template <class Editor>
QImage Picture(const QString& text, bool atEnd) {
  QWidget top;
  Editor* editor = new Editor(&top);
  editor->setFocusPolicy(Qt::NoFocus);  // no cursor, which blinks
  editor->resize(400, editor->sizeHint().height());
  top.resize(editor->size());
  editor->setText(text);
  if (atEnd) editor->end(false);
  else editor->home(false);
  top.show();
  QApplication::processEvents();
  return editor->grab().toImage();
}

TEST(SBTextField, DrawsWhatALineEditDraws) {
  QString longText, longHebrew, longMixed, longWord;
  while (longText.size() < 20000) longText += "flashy fish. ";
  while (longHebrew.size() < 20000) longHebrew += kHebrew + " ";
  while (longMixed.size() < 20000) longMixed += "flashy " + kHebrew + " 12 fish. ";
  while (longWord.size() < 20000) longWord += "flashyfish";
  const struct {
    const char* what;
    QString text;
    bool atEnd;
  } cases[] = {{"short", kHello, false}, {"right to left", kHebrew, false},
               {"the start of a long text", longText, false}, {"the end of a long text", longText, true},
               {"the start of a long right-to-left text", longHebrew, false},
               {"the end of a long right-to-left text", longHebrew, true},
               {"the start of a long mixed text", longMixed, false},
               {"the end of a long mixed text", longMixed, true},
               {"the end of a long text without spaces", longWord, true}};
  for (const auto& c : cases) {
    const QImage field = Picture<SBTextField>(c.text, c.atEnd), edit = Picture<QLineEdit>(c.text, c.atEnd);
    EXPECT_TRUE(field == edit) << c.what << ": " << DarkColumns(field) << ", line edit " << DarkColumns(edit);
    const std::string name = std::string(KOLM_BINARY_DIR) + "/shapebench-artefacts/text-field-" + std::to_string(&c - cases);
    field.save(QString::fromStdString(name + ".png"));
    if (field != edit) edit.save(QString::fromStdString(name + "-line-edit.png"));
  }
}

// The mouse on the field and on a line edit of its size, across a short line and the end of a
// long one: a click every few pixels puts the cursor at the same place, a double click selects
// the same word, a shift-click and a drag select the same text.
TEST(SBTextField, MouseSelectsAsInALineEdit) {
  for (const QString& text : {QString("flashy fish. foo.bar, baz"), Repeated(20000)}) {
    QWidget top;
    SBTextField* field = new SBTextField(&top);
    QLineEdit* edit = new QLineEdit(&top);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(edit)}) w->resize(300, field->sizeHint().height());
    edit->move(0, field->height());
    field->setText(text);
    edit->setMaxLength(INT_MAX);
    edit->setText(text);
    top.show();
    QApplication::processEvents();
    // The same acts on each, the states read before the other takes the focus (a line edit
    // gives its selection up with it).
    const int y = field->height() / 2;
    auto same = [&](const std::function<void(QWidget*)>& act) {
      act(field);
      const State fieldState{field->text(), field->cursorPosition(), field->selectionStart(),
                             int(field->selectedText().size())};
      act(edit);
      return std::pair(fieldState, State{edit->text(), edit->cursorPosition(), edit->selectionStart(),
                                         int(edit->selectedText().size())});
    };
    // Points further apart than a drag's start, so that no click makes a triple click.
    const int step = QApplication::startDragDistance() + 1;
    for (int x = 0; x < field->width(); x += step) {
      const auto [f, e] = same([&](QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(field->width() - 1 - x / 2, y));
      });
      EXPECT_EQ(f, e) << "click at " << x << ", shift-click";
    }
    for (int x = 0; x < field->width(); x += step) {
      const auto [f, e] = same([&](QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(x, y)); });
      EXPECT_EQ(f, e) << "double click at " << x;
    }
    auto [f, e] = same([&](QWidget* w) {
      QTest::mousePress(w, Qt::LeftButton, {}, QPoint(20, y));
      QMouseEvent move(QEvent::MouseMove, QPointF(200, y), w->mapToGlobal(QPointF(200, y)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &move);
      QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, y));
    });
    EXPECT_EQ(f, e) << "drag";
    EXPECT_GT(f.selectionLength, 0);
  }
}

// Assistive tools read the field as editable text and edit it as the user does.
TEST(SBTextField, AccessibleAsEditableText) {
  SBTextField field;
  std::vector<QString> edits;
  field.onEdited = [&](int, int, const QString&) { edits.push_back(field.text()); };
  field.setText(kHello);
  field.setSelection(0, 5);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_TRUE(accessible->state().editable);
  EXPECT_EQ(accessible->text(QAccessible::Value), kHello);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 11);
  EXPECT_EQ(text->text(6, 11), "world");
  EXPECT_EQ(text->cursorPosition(), 5);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 5));
  QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
  ASSERT_NE(editable, nullptr);
  editable->replaceText(0, 5, "HELLO");
  EXPECT_EQ(field.text(), "HELLO world");
  EXPECT_EQ(edits, (std::vector<QString>{"HELLO world"}));
}

// --- In the window -------------------------------------------------------------------------

void ShowActive(SBDocumentWindow& window) {
  window.move(0, 0);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// A paste, an input method's commit and an assistive tool's edit are each one change on the
// document's undo stack.
TEST(SBTextFieldInTheWindow, EditsAreUndoneThroughTheDocument) {
  SBDocumentWindow window;
  ShowActive(window);
  SBTextField* field = window.textField();
  field->setFocus();
  const std::u16string start = window.document().string();
  QTest::keyClick(field, Qt::Key_End);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf16(u"\u00FC"));
  QApplication::sendEvent(field, &commit);
  QTest::keyClick(field, Qt::Key_Home);
  QGuiApplication::clipboard()->setText("pasted ");
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  QAccessible::queryAccessibleInterface(field)->editableTextInterface()->insertText(int(field->text().size()), ">");
  EXPECT_EQ(window.document().string(), u"pasted " + start + u"\u00FC>");
  const std::u16string undone[] = {u"pasted " + start + u"\u00FC", start + u"\u00FC", start};
  for (const std::u16string& text : undone) {
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.document().string(), text);
    EXPECT_EQ(field->text().toStdU16String(), text);
  }
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(window.document().string(), start + u"\u00FC");
}

// The field's context menu offers the window's Undo and Redo beside its own edits.
TEST(SBTextFieldInTheWindow, ContextMenuOffersTheDocumentsUndo) {
  SBDocumentWindow window;
  ShowActive(window);
  SBTextField* field = window.textField();
  field->setSelection(0, 3);
  QList<QAction*> actions;
  QStringList texts;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    actions = menu->actions();
    for (const QAction* action : actions)
      if (!action->isSeparator()) texts << action->text();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(field, &event);
  EXPECT_TRUE(actions.contains(window.undoAction()));
  EXPECT_TRUE(actions.contains(window.redoAction()));
  EXPECT_EQ(texts.mid(2), QStringList({"Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
}

// A paste of 100,000 characters reaches the document whole; the field lays out a part near the
// cursor, at the text's end, and shows it there.
TEST(SBTextFieldInTheWindow, LongPasteIsLaidOutInPart) {
  SBDocumentWindow window;
  ShowActive(window);
  SBTextField* field = window.textField();
  field->setFocus();
  field->selectAll();
  const QString text = Repeated(100000);
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(window.document().string(), text.toStdU16String());
  EXPECT_EQ(field->cursorPosition(), 100000);
  EXPECT_LT(field->laidOutLength(), 5000);
  EXPECT_LE(field->laidOutStart() + field->laidOutLength(), 100000);
  EXPECT_GE(field->positionAt(field->cursorRect().center() - QPoint(2, 0)), 99990);
  QTest::keyClick(field, Qt::Key_Home);
  EXPECT_EQ(field->laidOutStart(), 0);
  EXPECT_LT(field->laidOutLength(), 5000);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window.document().string(), u"flashy fish.");
}

// Typing at the end of a long text keeps every key and the part laid out small, whatever the
// number of keys.
TEST(SBTextFieldInTheWindow, TypingAtTheEndOfALongText) {
  SBDocumentWindow window;
  window.changeString(Repeated(100000).toStdU16String());
  ShowActive(window);
  SBTextField* field = window.textField();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_End);
  int largest = 0;
  for (int k = 0; k < 300; ++k) {
    QTest::keyClick(field, Qt::Key_A);
    largest = std::max(largest, field->laidOutLength());
  }
  EXPECT_EQ(window.document().string(), Repeated(100000).toStdU16String() + std::u16string(300, u'a'));
  EXPECT_LT(largest, 5000);
  EXPECT_EQ(field->cursorPosition(), 100300);
}

}  // namespace
