#include "files_helper.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTimer>
#include <QtTest>

QByteArray Cp932(const QString& text) {
    QStringEncoder encoder("cp932");
    return encoder(text);
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FilesFixture::FilesFixture() {
    QDir dir(root.path());
    dir.mkpath(QStringLiteral("app folder"));
    dir.mkpath(QStringLiteral("app folder/data01"));
    host.session_.AppFolder = dir.filePath(QStringLiteral("app folder")) + QDir::separator();
    host.session_.DataFolder = dir.filePath(QStringLiteral("app folder/data01"));
    files = std::make_unique<FileOperations>(host);
}

QString FilesFixture::dataPath(const QString& name) const {
    return host.session_.DataFolder + QDir::separator() + name;
}

QString FilesFixture::appPath(const QString& name) const {
    return host.session_.AppFolder + name;
}

void WhileFileWindowShows(TestHost& host, std::function<void(FileWindow*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&host, action, timer] {
        FileWindow* w = host.fileWindow_;
        if (!w || !w->isShowing() || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(w);
        // A failed check inside action leaves the window up: close it so the test ends.
        QTimer::singleShot(10000, w, [w] {
            if (w->isShowing())
                w->CloseWindow();
        });
    });
    timer->start();
}
