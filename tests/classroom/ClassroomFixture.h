#pragma once
// What the class server window's tests share: a window set up for class 4 with its own
// folders, the controls a teacher sets a class up with, a free port and a hand on the next
// message box.
#include "tools/ClassroomWindow.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>
#include <memory>

namespace ClassroomFixture {

inline const QString TeacherPassword = QStringLiteral("教師の pass word");
inline const QString ClassPassword = QStringLiteral("クラスの合言葉 3");

// Answers the next message box with the button given once it is open, keeping its text.
inline void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (text)
            *text = box->text();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

inline int FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Every control a teacher sets up a class with.
inline QList<QWidget*> SetUpControls(const ClassroomWindow& w) {
    return {w.cboClass, w.txtTeacher, w.txtPassword, w.txtClassPassword, w.txtHost,
            w.spnPort,  w.txtListen,  w.cmdConnect,  w.cmdOwnServer};
}

// A shown window for class 4 on the loopback, its broker and data in folder.
inline std::unique_ptr<ClassroomWindow> FreshWindow(const QDir& folder, int port) {
    ClassroomWindow::Options options;
    options.brokerFolder = folder.filePath(QStringLiteral("broker"));
    options.dataFolder = folder.filePath(QStringLiteral("data"));
    auto w = std::make_unique<ClassroomWindow>(options);
    w->show();
    w->cboClass->setCurrentIndex(4);
    w->txtTeacher->setText(QStringLiteral("sensei"));
    w->txtPassword->setText(TeacherPassword);
    w->txtClassPassword->setText(ClassPassword);
    w->txtListen->setText(QStringLiteral("127.0.0.1"));
    w->txtHost->setText(QStringLiteral("127.0.0.1"));
    w->spnPort->setValue(port);
    return w;
}

} // namespace ClassroomFixture
