// The document window: its views, menus, undo, saving, printing and tracing.
#include "SBDocumentWindow.h"

#include <QAction>
#include <QApplication>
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
#include <QSettings>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <climits>
#include <iostream>

#include "SBViews.h"

using shapebench::GlyphColumn;
using shapebench::SBFontChoice;

namespace {

QString FromUtf16(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string ToUtf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

constexpr char kColumnLayoutKey[] = "Glyph table columns";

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
    return parent.isValid() ? 0 : int(std::min<size_t>(document_.glyphRowCount(), INT_MAX));
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(std::size(shapebench::kGlyphColumnIdentifiers));
  }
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
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        size_t(section) >= std::size(shapebench::kGlyphColumnIdentifiers))
      return {};
    return QString(shapebench::kGlyphColumnIdentifiers[section]);
  }
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  shapebench::SBDocument& document_;
};

namespace {

class FontChange : public QUndoCommand {
 public:
  FontChange(SBDocumentWindow* window, SBFontChoice before, SBFontChoice after)
      : QUndoCommand("Font Change"), window_(window), before_(std::move(before)), after_(std::move(after)) {}
  void redo() override { window_->applyFont(after_); }
  void undo() override { window_->applyFont(before_); }

 private:
  SBDocumentWindow* window_;
  SBFontChoice before_, after_;
};

// Typing runs into one change: consecutive string changes merge.
class StringChange : public QUndoCommand {
 public:
  StringChange(SBDocumentWindow* window, std::u16string before, std::u16string after)
      : QUndoCommand("String Change"), window_(window), before_(std::move(before)), after_(std::move(after)) {}
  void redo() override { window_->applyString(after_); }
  void undo() override { window_->applyString(before_); }
  int id() const override { return 1; }
  bool mergeWith(const QUndoCommand* other) override {
    after_ = static_cast<const StringChange*>(other)->after_;
    return true;
  }

 private:
  SBDocumentWindow* window_;
  std::u16string before_, after_;
};

}  // namespace

SBDocumentWindow::SBDocumentWindow(QWidget* parent)
    : QMainWindow(parent), document_(shapebench::DefaultDocumentFont(ApplicationPointSize())) {
  setWindowTitle("Untitled");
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
  text_ = new QLineEdit(central);
  layout->addWidget(text_);
  lorvaneText_ = new SBLorvaneTextField(central);
  lorvaneText_->setSBDocument(&document_);
  layout->addWidget(lorvaneText_);
  glyphsTable_ = new QTableView(central);
  glyphModel_ = new SBGlyphTableModel(document_, glyphsTable_);
  glyphsTable_->setModel(glyphModel_);
  glyphsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  glyphsTable_->verticalHeader()->hide();
  // The column widths and order the user left in the last window closed.
  glyphsTable_->horizontalHeader()->restoreState(QSettings().value(kColumnLayoutKey).toByteArray());
  dataCell_ = new SBGlyphCell(glyphsTable_);
  glyphsTable_->setItemDelegateForColumn(int(GlyphColumn::kGlyph), dataCell_);
  characterCell_ = new SBLorvaneCell(glyphsTable_);
  characterCell_->setDocument(&document_);
  glyphsTable_->setItemDelegateForColumn(int(GlyphColumn::kUnicode), characterCell_);
  layout->addWidget(glyphsTable_, 1);
  setCentralWidget(central);

  featureDrawer_ = new QDockWidget("Features", this);
  featureTable_ = new QTableWidget(0, 3, featureDrawer_);
  featureTable_->setHorizontalHeaderLabels({"On", "Feature", "Selector"});
  featureTable_->verticalHeader()->hide();
  // Names and selectors whole: columns as wide as their texts, the dock as wide as the table.
  featureTable_->setTextElideMode(Qt::ElideNone);
  featureTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  featureDrawer_->setWidget(featureTable_);
  addDockWidget(Qt::RightDockWidgetArea, featureDrawer_);

  connect(fontButton, &QPushButton::clicked, this, [this] { chooseFont(); });
  connect(traceButton, &QPushButton::clicked, this, [this] { trace(); });
  connect(drawerButton, &QPushButton::clicked, this,
          [this] { featureDrawer_->setVisible(!featureDrawer_->isVisible()); });
  connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) { changeString(ToUtf16(text)); });
  connect(featureTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!reloading_ && item->column() == 0) toggleFeature(item->row());
  });
  document_.onChange = [this] {
    reloadGlyphTable();
    reloadFeatureTable();
    lorvaneText_->update();
  };
  buildMenus();
  resize(kDefaultWidth, kDefaultHeight);
  synchData();
}

SBDocumentWindow::~SBDocumentWindow() { document_.onChange = nullptr; }

void SBDocumentWindow::closeEvent(QCloseEvent* event) {
  QSettings().setValue(kColumnLayoutKey, glyphsTable_->horizontalHeader()->saveState());
  QMainWindow::closeEvent(event);
}

void SBDocumentWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("File");
  file->addAction("New", QKeySequence::New, [] {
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
  file->addAction("Close", QKeySequence::Close, [this] { close(); });
  QMenu* edit = menuBar()->addMenu("Edit");
  QAction* undo = undo_->createUndoAction(this);
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = undo_->createRedoAction(this);
  redo->setShortcut(QKeySequence::Redo);
  edit->addAction(undo);
  edit->addAction(redo);
  QMenu* tools = menuBar()->addMenu("Shaping");
  tools->addAction("Font…", QKeySequence("Ctrl+T"), [this] { chooseFont(); });
  tools->addAction("Trace", QKeySequence("Ctrl+R"), [this] { trace(); });
  tools->addAction(featureDrawer_->toggleViewAction());
}

void SBDocumentWindow::synchData() {
  const SBFontChoice& font = document_.font();
  fontField_->setText(QString::fromStdString(font.postScriptName));
  if (document_.fontMissing()) {
    const std::string& shown = document_.shownFontName();
    fontWarning_->setText(
        QString("The font \u201C%1\u201D is not installed. %2 The document keeps its font and size "
                "until you choose another font.")
            .arg(QString::fromStdString(font.postScriptName),
                 shown.empty() ? QString("No installed font can show the text.")
                               : QString("The text is shown in %1.").arg(QString::fromStdString(shown))));
  }
  fontWarning_->setVisible(document_.fontMissing());
  const QString text = FromUtf16(document_.string());
  if (text_->text() != text) text_->setText(text);
  kolm::platform::InstalledFont installed;
  dataCell_->setFace(document_.installedFont(installed)
                         ? kolm::platform::LayoutFont::Open(installed.path, installed.faceIndex,
                                                            std::max(1, int(font.pointSize)))
                         : nullptr);
  glyphsTable_->verticalHeader()->setDefaultSectionSize(std::max(1, int(1.5 * font.pointSize)));
  document_.synchGlyphs();
}

void SBDocumentWindow::reloadGlyphTable() { glyphModel_->reload(); }

void SBDocumentWindow::reloadFeatureTable() {
  // Items are changed in place: a toggle arrives inside the signal of the item it changes.
  reloading_ = true;
  const std::vector<shapebench::SBFeature>& features = document_.featureController().features();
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
  featureTable_->resizeColumnsToContents();
  int width = 2 * featureTable_->frameWidth() + featureTable_->verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < featureTable_->columnCount(); ++column) width += featureTable_->columnWidth(column);
  featureTable_->setMinimumWidth(width);
}

void SBDocumentWindow::applyFont(const SBFontChoice& font) {
  document_.setFont(font);
  synchData();
}

void SBDocumentWindow::applyString(const std::u16string& text) {
  document_.setString(text);
  synchData();
}

void SBDocumentWindow::changeFont(const SBFontChoice& font) {
  undo_->push(new FontChange(this, document_.font(), font));
}

void SBDocumentWindow::changeString(const std::u16string& text) {
  undo_->push(new StringChange(this, document_.string(), text));
}

void SBDocumentWindow::toggleFeature(int row) {
  if (row >= 0) document_.featureController().toggleFeature(size_t(row));
}

bool SBDocumentWindow::useFile(bool (shapebench::SBDocument::*operation)(const std::string&, std::string&),
                               const QString& path, QString& error) {
  std::string reason;
  if (!(document_.*operation)(path.toStdString(), reason)) {
    error = QString::fromStdString(reason);
    return false;
  }
  path_ = path;
  setWindowTitle(QFileInfo(path).fileName());
  return true;
}

bool SBDocumentWindow::openFile(const QString& path, QString& error) {
  if (!useFile(&shapebench::SBDocument::readFromFile, path, error)) return false;
  undo_->clear();
  synchData();
  return true;
}

bool SBDocumentWindow::saveFile(const QString& path, QString& error) {
  if (!useFile(&shapebench::SBDocument::writeToFile, path, error)) return false;
  undo_->setClean();
  return true;
}

void SBDocumentWindow::save(bool choosePath) {
  QString path = path_;
  if (choosePath || path.isEmpty()) {
    path = QFileDialog::getSaveFileName(this, "Save", path, "shapebench documents (*.sbdoc)");
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".sbdoc";
  }
  QString error;
  if (!saveFile(path, error)) QMessageBox::warning(this, "Save", error);
}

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
  QPainter painter(&printer);
  QWidget* content = centralWidget();
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const double scale = std::min(page.width() / content->width(), page.height() / content->height());
  painter.scale(scale, scale);
  content->render(&painter);
}

void SBDocumentWindow::print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) printTo(printer);
}

void SBDocumentWindow::trace() { document_.trace(std::cerr); }

void SBDocumentWindow::chooseFont() {
  SBFontChoice font = document_.font();
  if (ChooseFont(this, font) && !(font == document_.font())) changeFont(font);
}
