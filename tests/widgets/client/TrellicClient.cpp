// A program that knows the library only as a client does: the chief header and the shared
// library. It compiles only while the header keeps the native-window stand-in to itself, and it
// links only while the classes it uses are exported.

#include "Trellic.h"

#include <QApplication>
#include <cstdio>

// Names of the stand-in's window calls and constants, free for a client's own use.
int GetWindowRect = 0;
int SetWindowPos = 0;
int HWND_TOPMOST = 0;
int SWP_NOSIZE = 0;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  CBaseDlg dialog;
  CEllipsisLbl label(&dialog);
  label.resize(40, 20);
  const QString text = QStringLiteral("a text far too long for forty pixels");
  label.setEllipsisText(text);
  if (label.text() == text) {
    std::fprintf(stderr, "the label did not shorten its text: %s\n", qPrintable(label.text()));
    return 1;
  }
  return GetWindowRect + SetWindowPos + HWND_TOPMOST + SWP_NOSIZE;
}
