// Test entry for the window: an offscreen QApplication with the layout's font substitution.
#include "sound/vexa.h"

#include <QApplication>
#include <QFont>
#include <QSettings>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// ThreadSanitizer: Qt's own threads (its image and font thread pools) copy and free Qt's data
// under Qt's futex-based locks, which the sanitizer cannot see in the uninstrumented Qt
// libraries. What Qt's calls into the C library touch is left out; our code stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\ncalled_from_lib:libQt6Widgets.so.6\n";
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LC_ALL", "C.UTF-8", 1);  // '.' as the decimal separator, whatever the machine says
  std::string runtime = "/tmp/zantrope-xdg-" + std::to_string(getuid());
  mkdir(runtime.c_str(), 0700);
  chmod(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  VexaModuleStartup();
  QApplication app(argc, argv);
  // Settings (the folder used last) go to a folder of the test run's own, not the user's.
  const std::string settings = runtime + "/settings-" + std::to_string(getpid());
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings));
  QCoreApplication::setOrganizationName(QStringLiteral("Zantrope"));
  QCoreApplication::setApplicationName(QStringLiteral("Zantrope"));
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
  const int status = RUN_ALL_TESTS();
  std::filesystem::remove_all(settings);
  return status;
}
