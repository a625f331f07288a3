// Program entry: the application object and the main window.
#include "app/Translation.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
  VexaModuleStartup();
  QApplication app(argc, argv);
  // Where QSettings keeps what is remembered across runs (the folder used last).
  QCoreApplication::setOrganizationName(QStringLiteral("Zantrope"));
  QCoreApplication::setApplicationName(QStringLiteral("Zantrope"));
  // The layout's Japanese proportional gothic is not installed here; this one has its metrics.
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
  const std::unique_ptr<QTranslator> translation = InstallTranslation(QLocale());
  int status = 1;
  {
    TForm1 form;
    // When start-up failed its message has been shown; nothing else exists to work with.
    if (form.Created()) {
      form.show();
      status = app.exec();
    }
  }
  VexaModuleShutdown();
  return status;
}
