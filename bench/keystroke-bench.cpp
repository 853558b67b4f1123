// keystroke-bench: the time shapebench's window takes for a key typed at the end of its sample
// text, for a short text and a long one, in one process: the window shown on Qt's offscreen
// platform, a document of the font (PostScript name) holding the text, the key sent as a user
// types it and every event it causes handled, the parts of the window it changed painted; what
// the window leaves for later (a layout after a pause in the typing) is timed on its own, beyond
// the pause. Beside it, the same key typed into a bare QLineEdit holding the same text, which
// shapebench's text field is: Qt lays its whole line out again at each key. Prints the medians
// of 21 keys, after 3 that warm up.
//
//   QT_QPA_PLATFORM=offscreen keystroke-bench FONT [LENGTH …]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SBDocumentWindow.h"
#include "SBViews.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures {
  double key = 0;    // the key and what it causes at once, painted
  double later = 0;  // what the window does after the pause, painted
  double bare = 0;   // the key in a bare QLineEdit
};

std::u16string SampleText(size_t length) {
  const std::u16string pattern = u"flashy fish. ";
  std::u16string text;
  while (text.size() < length) text += pattern;
  text.resize(length);
  return text;
}

double BareLineEdit(size_t length, int keys) {
  QLineEdit edit;
  edit.setMaxLength(INT_MAX);
  const std::u16string text = SampleText(length);
  edit.setText(QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())));
  edit.resize(SBDocumentWindow::kDefaultWidth, edit.sizeHint().height());
  edit.show();
  QApplication::processEvents();
  edit.setFocus();
  edit.end(false);
  std::vector<double> times;
  for (int k = 0; k < keys + 3; ++k) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&edit, Qt::Key_A);
    QApplication::processEvents();
    if (k >= 3) times.push_back(timer.nsecsElapsed() / 1e6);
  }
  return Median(times);
}

Figures Measure(const std::string& font, size_t length, int keys) {
  const std::u16string text = SampleText(length);
  SBDocumentWindow window;
  window.changeFont({font, 24});
  window.changeString(text);
  window.show();
  QApplication::processEvents();
  SBTextField* field = window.textField();
  field->setFocus();
  field->end(false);
  std::vector<double> key, later;
  for (int k = 0; k < keys + 3; ++k) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, Qt::Key_A);
    QApplication::processEvents();  // the updates it asked for: the parts of the window it changed
    const double typed = timer.nsecsElapsed() / 1e6;
    // The pause: timers due then fire, and their work is painted.
    timer.restart();
    QTest::qWait(SBDocumentWindow::kLayoutPauseMilliseconds + 20);
    const double waited = timer.nsecsElapsed() / 1e6 - (SBDocumentWindow::kLayoutPauseMilliseconds + 20);
    if (k >= 3) {  // the first keys warm caches up
      key.push_back(typed);
      later.push_back(std::max(0.0, waited));
    }
  }
  if (window.document().string().size() != length + size_t(keys) + 3) std::fprintf(stderr, "keys were lost\n");
  window.document().onChange = nullptr;
  return {Median(key), Median(later), BareLineEdit(length, keys)};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: keystroke-bench FONT [LENGTH ...]\n");
    return 2;
  }
  std::vector<size_t> lengths;
  for (int i = 2; i < argc; ++i) lengths.push_back(std::strtoul(argv[i], nullptr, 10));
  if (lengths.empty()) lengths = {10, 100000};
  std::printf("%-10s %14s %22s %22s\n", "length", "key (ms)", "after the pause (ms)", "bare QLineEdit (ms)");
  for (size_t length : lengths) {
    const Figures f = Measure(argv[1], length, 21);
    std::printf("%-10zu %14.2f %22.2f %22.2f\n", length, f.key, f.later, f.bare);
  }
  return 0;
}
