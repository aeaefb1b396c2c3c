/*
 * Puts Qt's own texts and the command-line help into Japanese: one installs Qt's qtbase
 * translation into the application, the other rewrites the English headings of the parser's help
 * text.
 */
#include "platform/core/JapaneseQt.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool LoadJapaneseQtTranslation(QCoreApplication& app) {
    // Parented to the application so it lives as long as the application; deleted at once when
    // loading fails.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString JapaneseHelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Every occurrence is replaced, including any inside option descriptions.
    text.replace(QStringLiteral("Usage:"), QStringLiteral("使い方:"))
        .replace(QStringLiteral("Options:"), QStringLiteral("オプション:"))
        .replace(QStringLiteral("Arguments:"), QStringLiteral("引数:"))
        .replace(QStringLiteral("[options]"), QStringLiteral("[オプション]"));
    return text;
}
