#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// A link planted at a name a program is about to be written to, leading out of the folder:
// to a file that must keep its bytes, or to nothing at all. The tests that take it run once
// for each kind (PlantedLink::addRows in their _data function).
class PlantedLink {
public:
    explicit PlantedLink(bool dangling)
        : target_(elsewhere_.filePath(QStringLiteral("precious.txt"))),
          before_(dangling ? Missing() : QByteArray("precious")) {
        if (!dangling) {
            QFile f(target_);
            if (f.open(QIODevice::WriteOnly))
                f.write(before_);
        }
    }

    static void addRows() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }

    // Plants the link at path; false when it could not be made.
    bool plantAt(const QString& path) const { return QFile::link(target_, path); }
    // True while the link's target holds what it held when planted (or still does not exist).
    bool untouched() const {
        QFile f(target_);
        return (f.open(QIODevice::ReadOnly) ? f.readAll() : Missing()) == before_;
    }

private:
    static QByteArray Missing() { return QByteArrayLiteral("<missing>"); }

    QTemporaryDir elsewhere_;
    QString target_;
    QByteArray before_;
};
