#pragma once

class QCoreApplication;

// Qt's own texts (the buttons of a message box, the file dialogs, the context menus) in
// Japanese whatever the locale: loads qtbase_ja from Qt's translation folder into the
// application. Returns whether the translation was found and installed.
bool LoadJapaneseQtTranslation(QCoreApplication& app);

class QCommandLineParser;
class QString;
// The parser's help in Japanese throughout: its own headings are English in every locale.
QString JapaneseHelpText(const QCommandLineParser& parser);
