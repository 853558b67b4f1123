// shapebench: one window for each document named on the command line, or a new document.
#include <QApplication>
#include <iostream>

#include "SBDocumentWindow.h"

// Opens a window for each path argument, or an empty one when there are none, then runs the event
// loop. A file that fails is reported and the rest still open; if no window was shown, the exit
// status is 1.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Kolm");
  QApplication::setApplicationName("shapebench");
  const QStringList paths = QApplication::arguments().mid(1);
  int shown = 0;
  for (const QString& path : paths) {
    auto* window = new SBDocumentWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QString error;
    if (!window->openFile(path, error)) {
      std::cerr << "shapebench: " << error.toStdString() << "\n";
      // Never shown, so close-time deletion would not free it.
      delete window;
      continue;
    }
    window->move(0, 0);
    window->show();
    ++shown;
  }
  if (paths.isEmpty()) {
    auto* window = new SBDocumentWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->move(0, 0);
    window->show();
    ++shown;
  }
  return shown ? QApplication::exec() : 1;
}
