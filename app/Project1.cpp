// Program entry: the application object, the command line and the main window.
#include "app/Translation.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>

#include <cstdio>
#include <string_view>

namespace {

void Describe(QCommandLineParser& Parser) {
  // Where QSettings keeps what is remembered across runs (the folder used last).
  QCoreApplication::setOrganizationName(QStringLiteral("Zantrope"));
  QCoreApplication::setApplicationName(QStringLiteral("Zantrope"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZANTROPE_VERSION));
  Parser.setApplicationDescription(QStringLiteral(
      "Zantrope: edit the loop table of an Ogg Vorbis (.ogg) or Quorvane (.qv) file, hear its\n"
      "seams and save it as a Quorvane file."));
  Parser.addHelpOption();
  Parser.addVersionOption();
  Parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("A file to open at start, as the File menu's Open command does."),
                               QStringLiteral("[FILE]"));
}

// --help and --version need no display: they are answered (and the program ends) before the
// window's application exists.
void AnswerWithoutDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version") {
      QCoreApplication core(argc, argv);
      QCommandLineParser parser;
      Describe(parser);
      parser.process(core);
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  AnswerWithoutDisplay(argc, argv);
  VexaModuleStartup();
  QApplication app(argc, argv);
  // Qt's own options (-platform, -style …) have been taken out of the arguments by now.
  QCommandLineParser parser;
  Describe(parser);
  parser.process(app);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fputs("zantrope: one file at most can be opened\n", stderr);
    return 2;
  }

  // The layout's Japanese proportional gothic is not installed here; this one has its metrics.
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
  const std::unique_ptr<QTranslator> translation = InstallTranslation(QLocale());
  const std::unique_ptr<QTranslator> qtTranslation = InstallQtTranslation(QLocale());
  int status = 1;
  {
    TForm1 form;
    // When start-up failed its message has been shown; nothing else exists to work with.
    if (form.Created()) {
      form.show();
      // Opened once the window is up, so that a message about the file shows over it.
      if (!files.isEmpty())
        QTimer::singleShot(0, &form, [&form, file = files.front()] { form.OpenFromCommandLine(file); });
      status = app.exec();
    }
  }
  VexaModuleShutdown();
  return status;
}
