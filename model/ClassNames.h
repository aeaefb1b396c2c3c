#pragma once
#include <QString>
#include <QStringList>

// The classes of a school: "クラスなし" and the fifteen classes "１組" to "１５組", each with a
// folder of its own.

// The sixteen entries of the class list, "クラスなし" then "１組" to "１５組".
QStringList ClassNames();
// The folder suffix of a class entry: "" for "クラスなし" (and for no selection, index < 0),
// "/data01" to "/data15" (with the platform's separator) for the classes.
QString ClassSuffix(int index);
// The folder the class server keeps a class's received programs in: "received00" for
// "クラスなし", "received01" to "received15" for the classes.
QString ReceivedFolderName(int classNumber);
// The class a data folder belongs to, for what a picture's page says: "３組" for ".../data03",
// "クラスなし" for the shared folder ".../data", the folder's own name for any other folder.
QString ClassNameOfFolder(const QString& folder);
