// A second anchor of the start-up benchmark: a plain Qt Widgets dialog with what the class
// dialog shows (a Japanese label, a list of the class names, an OK button) and nothing of the
// program, to tell the cost of the content from the cost of the program around it.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint);
    dialog.setFixedSize(260, 300);
    auto* label = new QLabel(QStringLiteral("クラスを選択してください"), &dialog);
    label->move(20, 10);
    auto* list = new QListWidget(&dialog);
    list->setGeometry(20, 30, 220, 220);
    list->addItem(QStringLiteral("クラスなし"));
    const QString digits = QStringLiteral("０１２３４５６７８９");
    for (int i = 1; i <= 15; ++i) {
        QString n;
        for (const QChar c : QString::number(i))
            n += digits.at(c.digitValue());
        list->addItem(n + QStringLiteral("組"));
    }
    list->setCurrentRow(0);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setGeometry(90, 265, 80, 25);
    dialog.show();
    return app.exec();
}
