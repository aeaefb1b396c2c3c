#pragma once
// The class dialog's tests share an application folder and a host that records the OK step.
#include "shell/frmMenu.h"
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

// Records what the OK step hands over.
struct RecordingHost : ClassChoiceHost {
    QStringList calls;
    QString dataFolder;
    int classIndex = -1;
    void showMainWindow(const QString& folder, int index) override {
        calls << QStringLiteral("show");
        dataFolder = folder;
        classIndex = index;
    }
    void connectNetwork() override { calls << QStringLiteral("connect"); }
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// An application folder with a shared data folder holding two samples and a pupil's file.
struct AppFolderFixture {
    QTemporaryDir dir;
    QString app;
    AppFolderFixture() {
        app = dir.path() + QDir::separator();
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        writeFile(app + QStringLiteral("data/REI1.zkw"), "one\r\n");
        writeFile(app + QStringLiteral("data/rei2.ZKW"), "two\r\n");
        writeFile(app + QStringLiteral("data/mine.zkw"), "mine\r\n");
    }
};
