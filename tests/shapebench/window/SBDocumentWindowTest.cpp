// shapebench's window, drawn offscreen: the shaped text of the ligature font where the field
// puts it, the image and the glyph table with the ligature turned off, right-to-left text in
// visual order, the glyph table's clusters and cells (a ligature's characters on its row in
// either direction, characters and glyphs whole at a large size), a document whose font is not
// installed, a font whose insertions would grow without end, the feature table's whole names and
// a 'feat' table that cannot be read, printing to a one-page PDF, undo of string changes (keys in
// the text field, across a save), a text longer than a line edit's default maximum, the question
// before unsaved changes are closed, and the glyph cell's empty numbers. The window's image is
// kept under the build tree (shapebench-window-*.png) for people to look at.
#include <gtest/gtest.h>
#include <hb.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "FontFolder.h"
#include "RunProgram.h"
#include "SBDocumentWindow.h"
#include "SBViews.h"
#include "ShapingFixture.h"
#include "TestSupport.h"

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The ligature font with the Hebrew letters alef and bet on its f and i.
constexpr char kHebrewPostScriptName[] = "BenchHebrew-Regular";
constexpr char16_t kAlef = 0x05D0, kBet = 0x05D1;
// Where the font whose 'feat' table is cut short is installed.
std::string gDamagedFeatPath;

// fontconfig and Qt read their settings once a process: the font folder and the offscreen
// platform are in force before the first test.
class Application : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    folder_ = std::make_unique<kolmtest::FontFolder>();
    folder_->Add("BenchGrowth.ttf", shapingfixture::GrowthFont());
    folder_->Add("BenchHebrew.ttf", shapingfixture::LigatureFont("Bench Hebrew", kHebrewPostScriptName,
                                                                 {{kAlef, shapingfixture::kF}, {kBet, shapingfixture::kI}}));
    gDamagedFeatPath = folder_->Add("BenchDamagedFeat.ttf", shapingfixture::DamagedFeatFont(2));
    // The fonts made for the checks by hand are kept with the pictures, to drive the window with.
    const std::string kept = std::string(KOLM_BINARY_DIR) + "/shapebench-artefacts/fonts/";
    std::filesystem::create_directories(kept);
    for (const auto& [name, bytes] : {std::pair{"BenchRequiredOff.ttf", shapingfixture::RequiredLigatureOffFont()},
                                      std::pair{"BenchOutOfOrder.ttf", shapingfixture::OutOfOrderCmapFont()},
                                      std::pair{"BenchLigatures.ttf", shapingfixture::LigatureFont()},
                                      std::pair{"BenchDamagedFeatKept.ttf", shapingfixture::DamagedFeatFont(2)}}) {
      kolmtest::WriteFile(kept + name, bytes);
      folder_->Add(name, bytes);
    }
    if (std::filesystem::exists(kDejaVuSans)) folder_->Copy(kDejaVuSans);
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    folder_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "shapebench";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<kolmtest::FontFolder> folder_;
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new Application);

const std::string kArtefacts = std::string(KOLM_BINARY_DIR) + "/shapebench-artefacts";

// A document of the font at the size holding the text, as a file.
std::string Document(const kolmtest::ScratchDir& folder, const std::string& font, const std::u16string& text,
                     const std::string& name, double pointSize = 24) {
  shapebench::SBDocument document({font, pointSize});
  document.setString(text);
  std::string error;
  const std::string path = folder.File(name);
  EXPECT_TRUE(document.writeToFile(path, error)) << error;
  return path;
}

std::string FiDocument(const kolmtest::ScratchDir& folder) {
  return Document(folder, shapingfixture::kPostScriptName, u"fi", "fi.sbdoc");
}

// The window opened on the file, shown at the origin, and its image.
struct Shown {
  std::unique_ptr<SBDocumentWindow> window;
  QImage image;
  QRect field;  // the shaped text's place in the image
};

Shown Show(const std::string& path, const char* artefact) {
  Shown shown{std::make_unique<SBDocumentWindow>(), QImage(), QRect()};
  QString error;
  EXPECT_TRUE(shown.window->openFile(QString::fromStdString(path), error)) << error.toStdString();
  shown.window->move(0, 0);
  shown.window->show();
  QApplication::processEvents();
  shown.image = shown.window->grab().toImage();
  SBLorvaneTextField* field = shown.window->shapedText();
  shown.field = QRect(field->mapTo(shown.window.get(), QPoint(0, 0)), field->size());
  std::filesystem::create_directories(kArtefacts);
  shown.image.save(QString::fromStdString(kArtefacts + "/" + artefact));
  return shown;
}

bool Dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// The first and last columns of the rectangle that hold a dark pixel; (-1, -1) for none.
std::pair<int, int> DarkColumns(const QImage& image, const QRect& r) {
  int first = -1, last = -1;
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (Dark(image, x, y)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

std::vector<std::string> Column(QTableView* table, int column) {
  std::vector<std::string> texts;
  const QAbstractItemModel* model = table->model();
  for (int row = 0; row < model->rowCount(); ++row)
    texts.push_back(model->index(row, column).data().toString().toStdString());
  return texts;
}

TEST(SBDocumentWindow, ShapedTextSitsWhereTheFieldDrawsIt) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(FiDocument(folder), "shapebench-window-ligature.png");
  ASSERT_EQ(shown.window->pos(), QPoint(0, 0));
  ASSERT_EQ(shown.window->size(), QSize(SBDocumentWindow::kDefaultWidth, SBDocumentWindow::kDefaultHeight));
  const auto [first, last] = DarkColumns(shown.image, shown.field);
  ASSERT_GE(first, 0) << "no dark pixels in the shaped-text field";
  EXPECT_NEAR(first - shown.field.left(), SBLorvaneTextField::kInset, 2);
  // The ligature's box fills its advance: 1600 units at 24 points.
  const double advance = shapingfixture::kAdvances[shapingfixture::kFI] * 24.0 / shapingfixture::kUnitsPerEm;
  EXPECT_NEAR(last - first + 1, advance, 2);
  EXPECT_EQ(Column(shown.window->glyphTable(), int(shapebench::GlyphColumn::kGID)),
            (std::vector<std::string>{"3", "\u2205"}));
}

TEST(SBDocumentWindow, LigatureTurnedOff) {
  kolmtest::ScratchDir folder;
  const std::string path = FiDocument(folder);
  Shown on = Show(path, "shapebench-window-ligature.png");
  // The document saved with the setting off, through the feature table's check box.
  Shown off{std::make_unique<SBDocumentWindow>(), QImage(), QRect()};
  QString error;
  ASSERT_TRUE(off.window->openFile(QString::fromStdString(path), error));
  QTableWidget* features = off.window->featureTable();
  int row = 0;
  while (row < features->rowCount() && features->item(row, 2)->text() != "Common Ligatures") ++row;
  ASSERT_LT(row, features->rowCount());
  features->item(row, 0)->setCheckState(Qt::Unchecked);
  ASSERT_TRUE(off.window->saveFile(QString::fromStdString(folder.File("fi-off.sbdoc")), error));
  off = Show(folder.File("fi-off.sbdoc"), "shapebench-window-no-ligature.png");
  EXPECT_EQ(off.window->featureTable()->item(row, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(Column(off.window->glyphTable(), int(shapebench::GlyphColumn::kGID)),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(off.window->glyphTable(), int(shapebench::GlyphColumn::kName)),
            (std::vector<std::string>{"f", "i"}));
  ASSERT_EQ(off.field, on.field);
  EXPECT_NE(off.image.copy(off.field), on.image.copy(on.field));
}

// A Hebrew line holding a Latin word, drawn by the field: the image is that of the glyphs of the
// characters in visual order (the Latin word left to right at the left end, the Hebrew words
// from their last letter), each at the advances of those before it.
TEST(SBDocumentWindow, RightToLeftTextInVisualOrder) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  kolmtest::ScratchDir folder;
  const std::u16string text = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD abc";
  Shown shown = Show(Document(folder, "DejaVuSans", text, "hebrew.sbdoc"), "shapebench-window-hebrew.png");
  const std::vector<size_t> visual = {10, 11, 12, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  auto face = kolm::platform::LayoutFont::Open(kDejaVuSans, 0, SBLorvaneTextField::kPointSize);
  ASSERT_NE(face, nullptr);
  QImage expected(shown.field.size(), QImage::Format_RGB32);
  expected.fill(Qt::white);
  QPainter painter(&expected);
  painter.setRenderHint(QPainter::Antialiasing);
  double x = SBLorvaneTextField::kInset;
  const double baseline = shown.field.height() - SBLorvaneTextField::kInset;
  std::vector<std::string> characters;
  for (size_t at : visual) {
    const uint32_t glyph = face->NominalGlyph(text[at]);
    painter.fillPath(GlyphPath(*face, glyph).translated(x, baseline), Qt::black);
    x += face->GlyphAdvance(glyph) / 64.0;
    characters.push_back(QString(QChar(text[at])).toStdString());
  }
  painter.end();
  const QImage drawn = shown.image.copy(shown.field).convertToFormat(QImage::Format_RGB32);
  int differ = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) differ += std::abs(qGray(drawn.pixel(x, y)) - qGray(expected.pixel(x, y))) > 64;
  EXPECT_EQ(differ, 0);
  expected.save(QString::fromStdString(kArtefacts + "/shapebench-window-hebrew-expected.png"));
  // The glyph table lists the glyphs in the same order, each with its character.
  EXPECT_EQ(Column(shown.window->glyphTable(), int(shapebench::GlyphColumn::kUnicode)), characters);
}

// A ligature's row holds all its characters, which the character cell draws with the
// document's layout; the deleted glyph's row, of the same cluster, none; in either direction.
TEST(SBDocumentWindow, GlyphTableRowsHoldTheirClusters) {
  struct Case {
    const char* font;
    std::u16string text;
    const char* characters;
    const char* codes;
  };
  const std::vector<Case> cases = {
      {shapingfixture::kPostScriptName, u"fi", "fi", "U+0066 U+0069"},
      // Bet then alef: laid out right to left they are f then i from the left, which the
      // ligature list (forward, so in layout order) joins.
      {kHebrewPostScriptName, {kBet, kAlef}, "\u05D1\u05D0", "U+05D1 U+05D0"},
  };
  kolmtest::ScratchDir folder;
  for (const Case& c : cases) {
    Shown shown = Show(Document(folder, c.font, c.text, "clusters.sbdoc"), "shapebench-window-clusters.png");
    QTableView* table = shown.window->glyphTable();
    const std::vector<std::string> glyphs = Column(table, int(shapebench::GlyphColumn::kGID));
    ASSERT_EQ(std::set<std::string>(glyphs.begin(), glyphs.end()), (std::set<std::string>{"3", "\u2205"})) << c.codes;
    EXPECT_EQ(table->itemDelegateForColumn(int(shapebench::GlyphColumn::kUnicode)), shown.window->characterCell());
    for (int row : {0, 1}) {
      const bool ligature = glyphs[size_t(row)] == "3";
      const QModelIndex index = table->model()->index(row, int(shapebench::GlyphColumn::kUnicode));
      EXPECT_EQ(index.data().toString().toStdString(), ligature ? c.characters : "") << c.codes << row;
      EXPECT_EQ(table->model()->index(row, int(shapebench::GlyphColumn::kCodePoint)).data().toString().toStdString(),
                ligature ? c.codes : "") << row;
      const QRect cell = table->visualRect(index);
      const QRect inWindow(table->viewport()->mapTo(shown.window.get(), cell.topLeft()), cell.size());
      EXPECT_EQ(DarkColumns(shown.image, inWindow).first >= 0, ligature) << c.codes << row;
    }
  }
}

// The box of the dark pixels in the rectangle; empty for none.
QRect DarkBox(const QImage& image, const QRect& r) {
  QRect box;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (Dark(image, x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// At 72 points the glyph table's rows and drawn columns hold the ligature whole: its box drawn at
// its full size, inside the cell, in both the character and the glyph column.
TEST(SBDocumentWindow, GlyphTableCellsHoldLargeText) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(Document(folder, shapingfixture::kPostScriptName, u"fi", "large.sbdoc", 72),
                     "shapebench-window-large.png");
  QTableView* table = shown.window->glyphTable();
  const double scale = 72.0 / shapingfixture::kUnitsPerEm;
  for (shapebench::GlyphColumn column : {shapebench::GlyphColumn::kUnicode, shapebench::GlyphColumn::kGlyph}) {
    const QRect cell = table->visualRect(table->model()->index(0, int(column)));
    const QRect inWindow(table->viewport()->mapTo(shown.window.get(), cell.topLeft()), cell.size());
    const QRect ink = DarkBox(shown.image, inWindow);
    EXPECT_NEAR(ink.height(), shapingfixture::kBoxHeights[shapingfixture::kFI] * scale, 2) << int(column);
    EXPECT_NEAR(ink.width(), shapingfixture::kAdvances[shapingfixture::kFI] * scale, 2) << int(column);
    EXPECT_TRUE(inWindow.contains(ink)) << int(column);
  }
}

// The character cell draws a character the document's font lacks from an installed font that
// has it.
TEST(SBLorvaneCell, DrawsWithTheDocumentsLayoutAndFallsBack) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  shapebench::SBDocument document({shapingfixture::kPostScriptName, 24});
  SBLorvaneCell cell;
  cell.setDocument(&document);
  for (const QString& text : {QString("f"), QString(QChar(0x0416))}) {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawCharacters(&painter, QRectF(0, 0, 64, 32), text);
    painter.end();
    const auto [first, last] = DarkColumns(image, image.rect());
    EXPECT_GE(first, 0) << text.toStdString();
    EXPECT_LE(first, 3) << text.toStdString();
  }
}

// A document whose font is not installed says so, keeps the font's name and size, and is saved
// with them; choosing a font ends the warning.
TEST(SBDocumentWindow, MissingFontIsShownAndKept) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("missing.sbdoc");
  kolmtest::WriteFile(path, [] {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
        "<key>Font</key><string>NoSuchFont-Bold</string><key>Point size</key><real>50</real>"
        "<key>String</key><string>fi</string></dict></plist>\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  Shown shown = Show(path, "shapebench-window-missing-font.png");
  SBDocumentWindow& window = *shown.window;
  ASSERT_TRUE(window.fontWarning()->isVisibleTo(&window));
  EXPECT_NE(window.fontWarning()->text().indexOf("NoSuchFont-Bold"), -1);
  EXPECT_EQ(window.document().font(), (shapebench::SBFontChoice{"NoSuchFont-Bold", 50}));
  EXPECT_EQ(window.findChild<QLineEdit*>()->text(), "NoSuchFont-Bold");
  QString error;
  ASSERT_TRUE(window.saveFile(QString::fromStdString(folder.File("saved.sbdoc")), error));
  const std::string saved = kolmtest::ReadText(folder.File("saved.sbdoc"));
  EXPECT_NE(saved.find("<string>NoSuchFont-Bold</string>"), std::string::npos) << saved;
  window.changeFont({shapingfixture::kPostScriptName, 24});
  EXPECT_FALSE(window.fontWarning()->isVisibleTo(&window));
}

// A font whose insertions would grow the run tenfold a subtable: the window opens, its run held
// at its bound.
TEST(SBDocumentWindow, EndlessInsertionsStillShowTheWindow) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(Document(folder, shapingfixture::kGrowthPostScriptName, u"ff", "growth.sbdoc"),
                     "shapebench-window-growth.png");
  EXPECT_TRUE(shown.window->isVisible());
  const size_t rows = shown.window->document().glyphRowCount();
  EXPECT_GE(rows, 200u);
  EXPECT_LE(rows, 256u);
  EXPECT_GE(DarkColumns(shown.image, shown.field).first, 0);
}

// A font whose 'feat' table is cut short: the Features dock names the font file and the fault
// above the settings read before it; a font read whole shows no such line.
TEST(SBDocumentWindow, DamagedFeatTableIsReported) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(FiDocument(folder), "shapebench-window-damaged-feat.png");
  SBDocumentWindow& window = *shown.window;
  EXPECT_FALSE(window.featureWarning()->isVisibleTo(&window));
  window.changeFont({shapingfixture::kDamagedFeatPostScriptName, 24});
  ASSERT_TRUE(window.featureWarning()->isVisibleTo(&window));
  const std::string text = window.featureWarning()->text().toStdString();
  EXPECT_EQ(text.find("The 'feat' table of \u201C" + gDamagedFeatPath + "\u201D cannot be read whole: the settings of "
                      "feature type "), 0u) << text;
  EXPECT_NE(text.find(" run past the table's end ("), std::string::npos) << text;
  EXPECT_NE(text.find("Only the settings before the damage are listed."), std::string::npos) << text;
  EXPECT_GT(window.featureTable()->rowCount(), 0);
  window.undoStack()->undo();
  EXPECT_FALSE(window.featureWarning()->isVisibleTo(&window));
}

// The feature table's columns are as wide as their texts, and the table needs no scrolling
// sideways.
TEST(SBDocumentWindow, FeatureNamesShowWhole) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(FiDocument(folder), "shapebench-window-features.png");
  QTableWidget* features = shown.window->featureTable();
  ASSERT_GT(features->rowCount(), 0);
  for (int row = 0; row < features->rowCount(); ++row) {
    for (int column : {1, 2}) {
      const QString text = features->item(row, column)->text();
      EXPECT_GE(features->columnWidth(column), features->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
  }
  EXPECT_EQ(features->horizontalScrollBar()->maximum(), 0);
}

// Typing on is one edit; a deletion after it is another, and so is typing after an undo.
TEST(SBDocumentWindow, FontAndStringChangesUndo) {
  kolmtest::ScratchDir folder;
  SBDocumentWindow window;
  QString error;
  ASSERT_TRUE(window.openFile(QString::fromStdString(FiDocument(folder)), error));
  window.changeString(u"fix");
  window.changeString(u"fixy");
  window.changeString(u"fix");
  EXPECT_EQ(window.document().glyphs().size(), 3u);
  window.undoStack()->undo();
  EXPECT_EQ(window.document().string(), u"fixy");
  window.undoStack()->undo();
  EXPECT_EQ(window.document().string(), u"fi");
  EXPECT_EQ(window.document().glyphs(), (std::vector<uint32_t>{shapingfixture::kFI, shapebench::kDeletedGlyph}));
  window.undoStack()->redo();
  EXPECT_EQ(window.document().string(), u"fixy");
  window.changeString(u"fixyz");
  window.undoStack()->undo();
  EXPECT_EQ(window.document().string(), u"fixy");
  window.changeFont({shapingfixture::kPostScriptName, 30});
  EXPECT_EQ(window.document().font().pointSize, 30);
  window.undoStack()->undo();
  EXPECT_EQ(window.document().font().pointSize, 24);
  EXPECT_EQ(window.document().string(), u"fixy");
}

// The window shown, at the origin, and active, so that its shortcuts take keys.
void ShowActive(SBDocumentWindow& window) {
  window.move(0, 0);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

std::u16string SavedString(const std::string& path) {
  shapebench::SBDocument saved({shapingfixture::kPostScriptName, 24});
  std::string error;
  EXPECT_TRUE(saved.readFromFile(path, error)) << error;
  return saved.string();
}

// Ctrl+Z in the text field undoes the document's last edit, not the field's own typing, also
// across a save; Edit ▸ Redo and Ctrl+Shift+Z redo it; the title's mark follows the saved state.
TEST(SBDocumentWindow, UndoInTheTextFieldAcrossASave) {
  kolmtest::ScratchDir folder;
  const std::string path = FiDocument(folder);
  SBDocumentWindow window;
  QString error;
  ASSERT_TRUE(window.openFile(QString::fromStdString(path), error));
  ShowActive(window);
  EXPECT_EQ(window.windowTitle(), "fi.sbdoc[*]");
  SBTextField* field = window.textField();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClicks(field, "abc");
  ASSERT_TRUE(window.saveFile(QString::fromStdString(path), error));
  EXPECT_FALSE(window.isWindowModified());
  QTest::keyClicks(field, "QQ");
  EXPECT_TRUE(window.isWindowModified());
  struct Step {
    const char* what;
    std::function<void()> act;
    std::u16string text;
    bool modified;
  };
  const std::vector<Step> steps = {
      {"Ctrl+Z", [&] { QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier); }, u"fiabc", false},
      {"Ctrl+Z again", [&] { QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier); }, u"fi", true},
      {"Edit > Redo", [&] { window.redoAction()->trigger(); }, u"fiabc", false},
      {"Ctrl+Shift+Z", [&] { QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
       u"fiabcQQ", true},
      {"Ctrl+Shift+Z with nothing to redo", [&] { QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
       u"fiabcQQ", true},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(window.document().string(), step.text) << step.what;
    EXPECT_EQ(field->text().toStdU16String(), step.text) << step.what;
    EXPECT_EQ(window.isWindowModified(), step.modified) << step.what;
  }
  EXPECT_EQ(SavedString(path), u"fiabc");
}

// A text longer than a line edit's default maximum length (32,767 units) is held whole by the
// text field; typed at its end and saved, the file holds every character.
TEST(SBDocumentWindow, LongTextIsKeptWhole) {
  kolmtest::ScratchDir folder;
  const std::u16string text(40000, u'i');
  const std::string path = Document(folder, shapingfixture::kPostScriptName, text, "long.sbdoc");
  SBDocumentWindow window;
  QString error;
  ASSERT_TRUE(window.openFile(QString::fromStdString(path), error));
  ShowActive(window);
  SBTextField* field = window.textField();
  EXPECT_EQ(field->text().size(), 40000);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClick(field, 'f');
  EXPECT_EQ(window.document().string(), text + u"f");
  ASSERT_TRUE(window.saveFile(QString::fromStdString(path), error));
  EXPECT_EQ(SavedString(path), text + u"f");
}

// Answers the message box that opens next with the button, and keeps its question; nothing when
// none opens.
class Answer {
 public:
  explicit Answer(QMessageBox::StandardButton button) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      question_ = box->text().toStdString();
      for (QAbstractButton* offered : box->buttons()) buttons_.push_back(offered->text().toStdString());
      box->button(button)->click();
    });
    timer_.start(0);
  }
  const std::string& question() const { return question_; }
  const std::vector<std::string>& buttons() const { return buttons_; }

 private:
  QTimer timer_;
  std::string question_;
  std::vector<std::string> buttons_;
};

// The window opened on the document, shown, and the keys typed at the end of its text.
void OpenAndType(SBDocumentWindow& window, const std::string& path, const char* keys) {
  QString error;
  ASSERT_TRUE(window.openFile(QString::fromStdString(path), error)) << error.toStdString();
  ShowActive(window);
  QTest::keyClick(window.textField(), Qt::Key_End);
  QTest::keyClicks(window.textField(), keys);
}

// Ctrl+W with unsaved changes asks; Save saves and closes, Discard closes and leaves the file as
// it was, Cancel keeps the window open with its changes. Without changes nothing is asked.
TEST(SBDocumentWindow, ClosingAsksBeforeDroppingChanges) {
  struct Case {
    QMessageBox::StandardButton answer;
    bool closed;
    std::u16string saved;
  };
  const std::vector<Case> cases = {
      {QMessageBox::Save, true, u"fiQQ"},
      {QMessageBox::Discard, true, u"fi"},
      {QMessageBox::Cancel, false, u"fi"},
  };
  kolmtest::ScratchDir folder;
  for (const Case& c : cases) {
    const std::string path = FiDocument(folder);
    const std::vector<uint8_t> before = kolmtest::ReadFile(path);
    SBDocumentWindow window;
    OpenAndType(window, path, "QQ");
    Answer answer(c.answer);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(answer.question(), "Do you want to save the changes you made to \u201C" "fi.sbdoc\u201D?") << c.answer;
    EXPECT_EQ(window.isVisible(), !c.closed) << c.answer;
    EXPECT_EQ(window.isWindowModified(), c.answer != QMessageBox::Save) << c.answer;
    EXPECT_EQ(SavedString(path), c.saved) << c.answer;
    if (c.answer != QMessageBox::Save) {
      EXPECT_EQ(kolmtest::ReadFile(path), before) << c.answer;
    }
  }
  SBDocumentWindow window;
  QString error;
  ASSERT_TRUE(window.openFile(QString::fromStdString(FiDocument(folder)), error));
  ShowActive(window);
  {
    Answer answer(QMessageBox::Cancel);
    EXPECT_TRUE(window.close());
    QApplication::processEvents();
    EXPECT_EQ(answer.question(), "");
  }
  // A feature setting changed is a change too, asked about like the others.
  ShowActive(window);
  window.toggleFeature(0);
  EXPECT_TRUE(window.isWindowModified());
  Answer answer(QMessageBox::Cancel);
  EXPECT_FALSE(window.close());
  EXPECT_NE(answer.question(), "");
}

TEST(SBDocumentWindow, PrintsOnePage) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(FiDocument(folder), "shapebench-window-print.png");
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = folder.File("fi.pdf");
  printer.setOutputFileName(QString::fromStdString(pdf));
  shown.window->printTo(printer);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const kolmtest::RunResult info = kolmtest::RunProgram("/usr/bin/pdfinfo", {pdf});
  const size_t pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out << info.err;
  EXPECT_EQ(std::stoi(info.out.substr(pages + 6)), 1) << info.out;
  const kolmtest::RunResult render = kolmtest::RunProgram("/usr/bin/pdftoppm", {"-r", "40", "-png", "-singlefile", pdf, folder.File("page")});
  ASSERT_EQ(render.status, 0) << render.err;
  QImage page(QString::fromStdString(folder.File("page.png")));
  ASSERT_FALSE(page.isNull());
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += Dark(page, x, y);
  EXPECT_GT(dark, 0);
}

// shapebench given a folder or a FIFO as its document says so and ends (status 1), without
// waiting for a writer or reading a folder.
TEST(SBDocumentWindow, FoldersAndFifosAreRefused) {
  kolmtest::ScratchDir folder;
  const std::string directory = folder.File("folder.sbdoc"), fifo = folder.File("fifo.sbdoc");
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {{directory, "it is a folder"},
                                                       {fifo, "it is a FIFO (a named pipe), not a file"}};
  for (const auto& [path, fault] : cases) {
    const kolmtest::RunResult run = kolmtest::RunProgram(KOLM_BINARY_DIR "/shapebench/shapebench", {path});
    EXPECT_EQ(run.status, 1) << path;
    // Qt may say something of its own before.
    const std::string message = "shapebench: The document \u201C" + path + "\u201D could not be opened: " + fault + ".\n";
    EXPECT_TRUE(run.err.ends_with(message)) << run.err;
  }
}

// Save of a document the user may not write says so, offers Save As, and leaves the file as it
// was; Cancel keeps the changes unsaved.
TEST(SBDocumentWindow, WriteProtectedDocumentIsNotReplaced) {
  kolmtest::ScratchDir folder;
  const std::string path = FiDocument(folder);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::vector<uint8_t> before = kolmtest::ReadFile(path);
  SBDocumentWindow window;
  OpenAndType(window, path, "QQ");
  Answer answer(QMessageBox::Cancel);
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(answer.question(), "The document was not saved: \u201C" + path +
                                   "\u201D is write-protected. Save it under another name with Save As\u2026");
  EXPECT_NE(std::find(answer.buttons().begin(), answer.buttons().end(), "Save As\u2026"), answer.buttons().end());
  EXPECT_EQ(kolmtest::ReadFile(path), before);
  EXPECT_TRUE(window.isWindowModified());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A document whose point size cannot be used says so under the font name, and saved after an edit
// still names its font and that size.
TEST(SBDocumentWindow, PointSizeOutOfRangeIsShownAndKept) {
  kolmtest::ScratchDir folder;
  const std::string path = Document(folder, shapingfixture::kPostScriptName, u"fi", "minus.sbdoc", -5);
  Shown shown = Show(path, "shapebench-window-minus-five.png");
  SBDocumentWindow& window = *shown.window;
  ASSERT_TRUE(window.fontWarning()->isVisibleTo(&window));
  EXPECT_NE(window.fontWarning()->text().indexOf("The point size -5 is outside 1 to 32767."), -1);
  EXPECT_EQ(Column(window.glyphTable(), int(shapebench::GlyphColumn::kGID)), (std::vector<std::string>{"3", "\u2205"}));
  // The characters' cell draws at the size the text is shown at, not at -5.
  QTableView* table = window.glyphTable();
  const QRect cell = table->visualRect(table->model()->index(0, int(shapebench::GlyphColumn::kUnicode)));
  const QRect inWindow(table->viewport()->mapTo(&window, cell.topLeft()), cell.size());
  EXPECT_GT(DarkBox(shown.image, inWindow).height(), 10);
  window.changeString(u"fi fi");
  QString error;
  ASSERT_TRUE(window.saveFile(QString::fromStdString(path), error)) << error.toStdString();
  const std::string saved = kolmtest::ReadText(path);
  EXPECT_NE(saved.find(std::string("<string>") + shapingfixture::kPostScriptName + "</string>"), std::string::npos);
  EXPECT_NE(saved.find("<real>-5</real>"), std::string::npos) << saved;
}

// The feature table starts at the font's own defaults: required ligatures off as its 'feat'
// names them, and the window draws no ligature.
TEST(SBDocumentWindow, FeatureTableStartsAtTheFontsDefaults) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(Document(folder, shapingfixture::kRequiredOffPostScriptName, u"fi", "required.sbdoc"),
                     "shapebench-window-required-off.png");
  QTableWidget* features = shown.window->featureTable();
  ASSERT_EQ(features->rowCount(), 2);
  EXPECT_EQ(features->item(0, 2)->text(), "Required Ligatures On");
  EXPECT_EQ(features->item(0, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(features->item(1, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(Column(shown.window->glyphTable(), int(shapebench::GlyphColumn::kGID)), (std::vector<std::string>{"1", "2"}));
  // The ink of f and i side by side, not the ligature's.
  const auto [first, last] = DarkColumns(shown.image, shown.field);
  const double scale = 24.0 / shapingfixture::kUnitsPerEm;
  EXPECT_NEAR(last - first + 1, (shapingfixture::kAdvances[shapingfixture::kF] + shapingfixture::kAdvances[shapingfixture::kI]) * scale, 2);
}

// A default-ignorable character between two letters draws nothing and takes no room: f, U+202E
// and i draw as f and i side by side.
TEST(SBDocumentWindow, DefaultIgnorablesDrawNothing) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(Document(folder, shapingfixture::kPostScriptName, u"f\u202Ei\u200D", "ignorable.sbdoc"),
                     "shapebench-window-ignorable.png");
  const auto [first, last] = DarkColumns(shown.image, shown.field);
  const double scale = 24.0 / shapingfixture::kUnitsPerEm;
  EXPECT_NEAR(first - shown.field.left(), SBLorvaneTextField::kInset, 2);
  EXPECT_NEAR(last - first + 1, (shapingfixture::kAdvances[shapingfixture::kF] + shapingfixture::kAdvances[shapingfixture::kI]) * scale, 2);
}

// Three tildes on a: HarfBuzz makes ã of the first and stacks the next two over it, the last
// raised (DejaVu Sans: 0 and 397 units). The field draws each glyph where HarfBuzz (its own
// shaping of the text, outside the document's layout) places it, its y offset too.
TEST(SBDocumentWindow, StackedMarksAtHarfBuzzsOffsets) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  kolmtest::ScratchDir folder;
  const std::u16string text = u"a\u0303\u0303\u0303";
  Shown shown = Show(Document(folder, "DejaVuSans", text, "tildes.sbdoc"), "shapebench-window-tildes.png");
  const std::vector<uint8_t> bytes = kolmtest::ReadFile(kDejaVuSans);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_font_set_scale(font, SBLorvaneTextField::kPointSize * 64, SBLorvaneTextField::kPointSize * 64);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, nullptr);
  auto layoutFace = kolm::platform::LayoutFont::Open(kDejaVuSans, 0, SBLorvaneTextField::kPointSize);
  // ã and two marks, the second above the first.
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(count == 3 && position[2].y_offset > position[1].y_offset);
  EXPECT_NE(layoutFace, nullptr);
  QImage expected(shown.field.size(), QImage::Format_RGB32);
  expected.fill(Qt::white);
  QPainter painter(&expected);
  painter.setRenderHint(QPainter::Antialiasing);
  double pen = 0;
  const double baseline = shown.field.height() - SBLorvaneTextField::kInset;
  for (unsigned i = 0; i < count && layoutFace; ++i) {
    painter.fillPath(GlyphPath(*layoutFace, info[i].codepoint)
                         .translated(SBLorvaneTextField::kInset + (pen + position[i].x_offset) / 64.0,
                                     baseline - position[i].y_offset / 64.0),
                     Qt::black);
    pen += position[i].x_advance;
  }
  painter.end();
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  expected.save(QString::fromStdString(kArtefacts + "/shapebench-window-tildes-expected.png"));
  const QImage drawn = shown.image.copy(shown.field).convertToFormat(QImage::Format_RGB32);
  int differ = 0, dark = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      differ += std::abs(qGray(drawn.pixel(x, y)) - qGray(expected.pixel(x, y))) > 64;
      dark += Dark(expected, x, y);
    }
  EXPECT_GT(dark, 100);
  EXPECT_EQ(differ, 0);
  // The glyph table's rows are tall enough for the stack: the character cell holds it whole.
  QTableView* table = shown.window->glyphTable();
  const QRect cell = table->visualRect(table->model()->index(0, int(shapebench::GlyphColumn::kUnicode)));
  const QRect inWindow(table->viewport()->mapTo(shown.window.get(), cell.topLeft()), cell.size());
  const QRect ink = DarkBox(shown.image, inWindow);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GT(ink.top(), inWindow.top());
  EXPECT_LT(ink.bottom(), inWindow.bottom());
}

// The codes' column is as wide as its longest text, so that no cell is cut; the Glyph column
// draws glyph 0, which has an outline in most fonts.
TEST(SBDocumentWindow, CellsShowWhole) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(Document(folder, shapingfixture::kPostScriptName, u"fi fi \U0001F600", "codes.sbdoc"),
                     "shapebench-window-codes.png");
  QTableView* table = shown.window->glyphTable();
  const int column = int(shapebench::GlyphColumn::kCodePoint);
  const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
  for (int row = 0; row < table->model()->rowCount(); ++row) {
    const QString text = table->model()->index(row, column).data().toString();
    EXPECT_GE(table->columnWidth(column), table->fontMetrics().horizontalAdvance(text) + 2 * margin) << text.toStdString();
  }
  if (!std::filesystem::exists(kDejaVuSans)) return;
  SBGlyphCell cell;
  cell.setFace(kolm::platform::LayoutFont::Open(kDejaVuSans, 0, 24));
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  cell.drawGlyph(&painter, QRectF(0, 0, 64, 48), 0);
  painter.end();
  EXPECT_FALSE(DarkBox(image, image.rect()).isEmpty());
}

// A font whose Unicode 'cmap' subtable holds its segments out of order: the window names the
// damage under the font name and draws nothing.
TEST(SBDocumentWindow, DamagedCharacterMapIsNamed) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(Document(folder, shapingfixture::kOutOfOrderPostScriptName, u"fi f", "damaged.sbdoc"),
                     "shapebench-window-damaged-cmap.png");
  SBDocumentWindow& window = *shown.window;
  ASSERT_TRUE(window.fontWarning()->isVisibleTo(&window));
  EXPECT_EQ(window.fontWarning()->text().indexOf("The 'cmap' subtable (platform 0, encoding 3, format 4) is damaged"), 0);
  EXPECT_EQ(DarkColumns(shown.image, shown.field).first, -1);
}

// While a long text waits for a pause in the typing to be laid out again, the glyph table shows
// the text as laid out last, whole, however the text changed meanwhile; after the pause it shows
// the text as it is.
TEST(SBDocumentWindow, TypingIntoALongTextKeepsTheTableWhole) {
  kolmtest::ScratchDir folder;
  const std::u16string text(20000, u'f');
  SBDocumentWindow window;
  QString error;
  ASSERT_TRUE(window.openFile(QString::fromStdString(Document(folder, shapingfixture::kPostScriptName, text, "long.sbdoc")), error));
  ShowActive(window);
  SBTextField* field = window.textField();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_End);
  for (int k = 0; k < 4; ++k) QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, "fi");
  QTableView* table = window.glyphTable();
  const int rows = table->model()->rowCount();
  ASSERT_GT(rows, 0);
  for (int row : {0, rows - 1})
    for (int column = 0; column < table->model()->columnCount(); ++column) table->model()->index(row, column).data();
  window.grab();
  QTest::qWait(SBDocumentWindow::kLayoutPauseMilliseconds * 2);
  window.flushLayout();
  EXPECT_FALSE(window.document().layoutPending());
  EXPECT_EQ(window.document().laidOutString(), std::u16string(19996, u'f') + u"fi");
  EXPECT_EQ(window.document().glyphs().size(), 19996u + 2u);
  EXPECT_EQ(window.document().glyphs().back(), shapebench::kDeletedGlyph);
}

TEST(SBGlyphCell, NumbersWithoutAGlyphDrawNothing) {
  SBGlyphCell cell;
  kolm::platform::InstalledFont font;
  shapebench::SBDocument document({shapingfixture::kPostScriptName, 24});
  ASSERT_TRUE(document.installedFont(font));
  cell.setFace(kolm::platform::LayoutFont::Open(font.path, font.faceIndex, 24));
  for (int64_t number : {int64_t(0), int64_t(-1), int64_t(0xFFFFFF), int64_t(0xFFFF), int64_t(shapingfixture::kF)}) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawGlyph(&painter, QRectF(0, 0, 64, 48), number);
    painter.end();
    bool any = false;
    for (int y = 0; y < image.height() && !any; ++y)
      for (int x = 0; x < image.width() && !any; ++x) any = Dark(image, x, y);
    EXPECT_EQ(any, number == shapingfixture::kF) << number;
  }
}

}  // namespace
