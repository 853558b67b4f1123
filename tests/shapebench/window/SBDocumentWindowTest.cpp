// shapebench's window, drawn offscreen: the shaped text of the ligature font where the field
// puts it, the image and the glyph table with the ligature turned off, right-to-left text in
// visual order, the glyph table's clusters and character cell, a document whose font is not
// installed, a font whose insertions would grow without end, the feature table's whole names,
// printing to a one-page PDF, undo of string changes, and the glyph cell's empty numbers. The
// window's image is kept under the build tree (shapebench-window-*.png) for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QPainter>
#include <QPrinter>
#include <QTableView>
#include <QTableWidget>
#include <QUndoStack>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FontFolder.h"
#include "RunProgram.h"
#include "SBDocumentWindow.h"
#include "SBViews.h"
#include "ShapingFixture.h"
#include "TestSupport.h"

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// fontconfig and Qt read their settings once a process: the font folder and the offscreen
// platform are in force before the first test.
class Application : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    folder_ = std::make_unique<kolmtest::FontFolder>();
    folder_->Add("BenchLigatures.ttf", shapingfixture::LigatureFont());
    folder_->Add("BenchGrowth.ttf", shapingfixture::GrowthFont());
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

// A document of the font at 24 points holding the text, as a file.
std::string Document(const kolmtest::ScratchDir& folder, const std::string& font, const std::u16string& text,
                     const std::string& name) {
  shapebench::SBDocument document({font, 24});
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

// The ligature's row holds both its characters, which the character cell draws with the
// document's layout; the deleted glyph's row, of the same cluster, none.
TEST(SBDocumentWindow, GlyphTableRowsHoldTheirClusters) {
  kolmtest::ScratchDir folder;
  Shown shown = Show(FiDocument(folder), "shapebench-window-ligature.png");
  QTableView* table = shown.window->glyphTable();
  EXPECT_EQ(Column(table, int(shapebench::GlyphColumn::kUnicode)), (std::vector<std::string>{"fi", ""}));
  EXPECT_EQ(Column(table, int(shapebench::GlyphColumn::kCodePoint)), (std::vector<std::string>{"U+0066 U+0069", ""}));
  EXPECT_EQ(table->itemDelegateForColumn(int(shapebench::GlyphColumn::kUnicode)), shown.window->characterCell());
  for (int row : {0, 1}) {
    const QRect cell = table->visualRect(table->model()->index(row, int(shapebench::GlyphColumn::kUnicode)));
    const QRect inWindow(table->viewport()->mapTo(shown.window.get(), cell.topLeft()), cell.size());
    EXPECT_EQ(DarkColumns(shown.image, inWindow).first >= 0, row == 0) << row;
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

TEST(SBDocumentWindow, FontAndStringChangesUndo) {
  kolmtest::ScratchDir folder;
  SBDocumentWindow window;
  QString error;
  ASSERT_TRUE(window.openFile(QString::fromStdString(FiDocument(folder)), error));
  window.changeString(u"f");
  window.changeString(u"ff");
  EXPECT_EQ(window.document().glyphs().size(), 2u);
  window.undoStack()->undo();  // typing merges into one change
  EXPECT_EQ(window.document().string(), u"fi");
  EXPECT_EQ(window.document().glyphs(), (std::vector<uint32_t>{shapingfixture::kFI, shapebench::kDeletedGlyph}));
  window.undoStack()->redo();
  EXPECT_EQ(window.document().string(), u"ff");
  window.changeFont({shapingfixture::kPostScriptName, 30});
  EXPECT_EQ(window.document().font().pointSize, 30);
  window.undoStack()->undo();
  EXPECT_EQ(window.document().font().pointSize, 24);
  EXPECT_EQ(window.document().string(), u"ff");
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
