// shapebench's window, drawn offscreen: the shaped text of the ligature font where the field
// puts it, the image and the glyph table with the ligature turned off, printing to a one-page
// PDF, undo of string changes, and the glyph cell's empty numbers. The window's image is kept
// under the build tree (shapebench-window-*.png) for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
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

// fontconfig and Qt read their settings once a process: the font folder and the offscreen
// platform are in force before the first test.
class Application : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    folder_ = std::make_unique<kolmtest::FontFolder>();
    folder_->Add("BenchLigatures.ttf", shapingfixture::LigatureFont());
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

// A document of the ligature font at 24 points holding "fi", as a file.
std::string FiDocument(const kolmtest::ScratchDir& folder) {
  shapebench::SBDocument document({shapingfixture::kPostScriptName, 24});
  document.setString(u"fi");
  std::string error;
  const std::string path = folder.File("fi.sbdoc");
  EXPECT_TRUE(document.writeToFile(path, error)) << error;
  return path;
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
