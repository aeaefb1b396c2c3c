/*
 * Builds what the file tests share: raw byte writing and reading, code page 932 encoding, a main
 * window on temporary class and application folders, and a poller that acts on a file window once
 * it is up. The poller is needed because a file window's Show runs its own loop and returns only
 * when the window closes, so a step must be queued before the call that opens it.
 */
#include "files_helper.h"
#include "editor/Workbench.h"
#include "model/ProgramView.h"
#include "platform/ListBoxEx.h"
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
    // A failed open returns from WriteBytes through QVERIFY without writing.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FilesFixture::FilesFixture() : main(&messages, &board) {
    QDir dir(root.path());
    dir.mkpath(QStringLiteral("app folder/data01"));
    // AppFolder ends with a separator, so appPath only appends the name; DataFolder has none, so
    // dataPath adds one.
    main.workbench().session().AppFolder =
        dir.filePath(QStringLiteral("app folder")) + QDir::separator();
    main.workbench().session().DataFolder = dir.filePath(QStringLiteral("app folder/data01"));
    // The workbench's own clock with the counting pump lets real events run while the code waits.
    main.workbench().setTimeSeams(&main.workbench().clock(), &pump);
    main.show();
}

QString FilesFixture::dataPath(const QString& name) const {
    return main.workbench().session().DataFolder + QDir::separator() + name;
}

QString FilesFixture::appPath(const QString& name) const {
    return main.workbench().session().AppFolder + name;
}

QStringList FilesFixture::viewRows() const {
    QStringList rows;
    // i + 1 < rowCount leaves out the blank last row: for a two-line program rowCount is 3 and
    // rows 0 and 1 are read.
    for (int i = 0; i + 1 < ProgramList(main)->rowCount(); ++i)
        rows << ProgramList(main)->rowText(i);
    return rows;
}

bool FilesFixture::buttonIdle(int i) const {
    // Buttons 0 to 4 rest cyan and the others rest yellow.
    return main.workbench().panel().buttonColour(i) ==
           (i < 5 ? Colour::ButtonIdleCyan : Colour::ButtonIdleYellow);
}

void WhileFileWindowShows(frmMain& main, std::function<void(FileWindow*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    // Polling every 5 ms, the timer stops and deletes itself on the first tick that finds a
    // showing, visible window, so action runs once.
    QObject::connect(timer, &QTimer::timeout, [&main, action, timer] {
        FileWindow* w = main.fileWindow();
        if (!w || !w->isShowing() || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(w);
        // A failed check inside action leaves the window up: close it so the test ends.
        QTimer::singleShot(10000, w, [w] {
            // With w as the single shot's context, Qt drops the call if the window is destroyed
            // before the ten seconds pass.
            if (w->isShowing())
                w->CloseWindow();
        });
    });
    timer->start();
}
