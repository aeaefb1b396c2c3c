/*
 * Maps class-list indices to folder names: index 0 is the no-class entry, 1 to 15 the classes;
 * ClassNameOfFolder inverts ClassSuffix, so both share that range.
 */
#include "model/ClassNames.h"
#include <QDir>
#include <QFileInfo>

QStringList ClassNames() {
    QStringList names{QStringLiteral("クラスなし")};
    const QString digits = QStringLiteral("０１２３４５６７８９");
    for (int i = 1; i <= 15; ++i) {
        QString n;
        // Each ASCII digit indexes its full-width form, so 12 gives "１２組".
        for (const QChar c : QString::number(i))
            n += digits.at(c.digitValue());
        names << n + QStringLiteral("組");
    }
    return names;
}

QString ClassSuffix(int index) {
    if (index < 1 || index > 15)
        return QString();
    return QDir::separator() + QStringLiteral("data%1").arg(index, 2, 10, QLatin1Char('0'));
}

QString ReceivedFolderName(int classNumber) {
    return QStringLiteral("received%1").arg(classNumber, 2, 10, QLatin1Char('0'));
}

QString ClassNameOfFolder(const QString& folder) {
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (name == QLatin1String("data"))
        return ClassNames().first();
    for (int i = 1; i <= 15; ++i)
        if (QDir::separator() + name == ClassSuffix(i))
            return ClassNames().at(i);
    return name;
}
