#pragma once
#include "network/net/Roster.h"
#include <QByteArray>
#include <QHash>
#include <QString>

// "ログインカードを印刷": an A4 PDF of cards to cut out, ten to a page, one per pupil whose
// password is given: the class, 出席番号, 名前, the login and the password, and a place kept
// for the QR code of the pupils' browser page. The file holds passwords: it is made readable
// by this account alone. False with *error when it cannot be written.
bool WriteLoginCards(const QString& path, const QString& className, const Roster& roster,
                     const QHash<QString, QByteArray>& passwords, QString* error);
