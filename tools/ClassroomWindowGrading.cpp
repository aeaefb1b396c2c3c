// The class server window's check of the hand-ins: the assignment, the list for the grade book
// and the hand-in opened in the crossing simulator.
#include "network/net/ClassroomConsole.h"
#include "network/net/ProgramArchive.h"
#include "platform/core/InstalledFiles.h"
#include "tools/ClassPictures.h"
#include "tools/ClassroomWindow.h"
#include "tools/zekosim/Check.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// Turns milliseconds back into the comma-separated seconds the field takes. For example, {5000,
// 40500} gives "5,40.5", because QString::number drops a zero fraction.
QString PressesText(const QList<qint64>& presses) {
    QStringList parts;
    for (qint64 ms : presses)
        parts.append(QString::number(double(ms) / 1000.0));
    return parts.join(QLatin1Char(','));
}

} // namespace

QHBoxLayout* ClassroomWindow::makeAssignmentRow() {
    QSettings settings = Settings();
    cboAssignment = new QComboBox;
    cboAssignment->addItems({QStringLiteral("課題なし"), QStringLiteral("交差点信号機"),
                             QStringLiteral("時間で比べる")});
    // The saved index is used as it is, and applyAssignment reads the index as Assignment::Kind,
    // so the three items must stay in the kinds' order.
    cboAssignment->setCurrentIndex(settings.value(QStringLiteral("classroom/assignment")).toInt());
    txtModel = new QLineEdit(settings.value(QStringLiteral("classroom/model")).toString());
    txtModel->setPlaceholderText(QStringLiteral("お手本のプログラム (.zkw)"));
    // The field is read-only, so the model path changes only through the お手本... dialog.
    txtModel->setReadOnly(true);
    cmdModel = new QPushButton(QStringLiteral("お手本..."));
    spnSeconds = new QSpinBox;
    // The range is one second to one day; 120 is used when nothing is saved.
    spnSeconds->setRange(1, 86400);
    spnSeconds->setSuffix(QStringLiteral(" 秒"));
    spnSeconds->setValue(settings.value(QStringLiteral("classroom/seconds"), 120).toInt());
    txtPresses = new QLineEdit(
        settings.value(QStringLiteral("classroom/presses"), QStringLiteral("5,40")).toString());
    txtPresses->setToolTip(QStringLiteral("押しボタンを押す時刻（秒、コンマ区切り）"));
    cmdSaveList = new QPushButton(QStringLiteral("一覧を保存..."));
    cmdOpenSimulator = new QPushButton(QStringLiteral("シミュレータで開く"));
    cmdSavePictures = new QPushButton(QStringLiteral("図を保存..."));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("課題")));
    row->addWidget(cboAssignment);
    row->addWidget(txtModel, 1);
    row->addWidget(cmdModel);
    row->addWidget(spnSeconds);
    row->addWidget(new QLabel(QStringLiteral("押しボタン")));
    row->addWidget(txtPresses);

    connect(&grades_, &ClassGrades::pupilChanged, this, &ClassroomWindow::showHandIn);
    connect(cboAssignment, &QComboBox::currentIndexChanged, this,
            &ClassroomWindow::applyAssignment);
    // editingFinished is used rather than valueChanged, so every pupil is checked again once per
    // edit, not once per keystroke.
    connect(spnSeconds, &QSpinBox::editingFinished, this, &ClassroomWindow::applyAssignment);
    connect(txtPresses, &QLineEdit::editingFinished, this, &ClassroomWindow::applyAssignment);
    connect(cmdModel, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("お手本のプログラム"), txtModel->text(),
            QStringLiteral("ゼコ君のプログラム (*.zkw *.ZKW)"));
        if (path.isEmpty())
            return;
        txtModel->setText(path);
        // Picking a model switches to comparing. The index change then calls applyAssignment
        // through its connection, so the direct call is needed only when the kind was already
        // Compare; either way it runs once.
        if (cboAssignment->currentIndex() != int(Assignment::Kind::Compare))
            cboAssignment->setCurrentIndex(int(Assignment::Kind::Compare));
        else
            applyAssignment();
    });
    connect(cmdSaveList, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("一覧を保存"),
                                                          QDir::home().filePath(ListFileName()),
                                                          QStringLiteral("CSV (*.csv)"));
        if (!path.isEmpty())
            saveList(path);
    });
    connect(cmdOpenSimulator, &QPushButton::clicked, this, &ClassroomWindow::openInSimulator);
    connect(cmdSavePictures, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("図を保存するフォルダ"));
        if (!folder.isEmpty())
            savePictures(folder);
    });
    return row;
}

bool ClassroomWindow::applyAssignment() {
    Assignment a;
    a.kind = Assignment::Kind(cboAssignment->currentIndex());
    a.model = txtModel->text();
    // Seconds become milliseconds: 120 gives 120000.
    a.ms = qint64(spnSeconds->value()) * 1000;
    QString error;
    const std::optional<CheckRequest> presses =
        ParseCheck(QStringLiteral("1"), {}, txtPresses->text().trimmed(), &error);
    // The model controls follow the kind before any early return, so they match the kind even when
    // the presses are rejected.
    txtModel->setEnabled(a.kind == Assignment::Kind::Compare);
    cmdModel->setEnabled(a.kind == Assignment::Kind::Compare);
    // On bad presses nothing is saved or applied, so the settings and grades keep the last good
    // assignment.
    if (!presses) {
        complain(error);
        return false;
    }
    a.pressesMs = presses->pressesMs;
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("classroom/assignment"), int(a.kind));
    settings.setValue(QStringLiteral("classroom/model"), a.model);
    settings.setValue(QStringLiteral("classroom/seconds"), spnSeconds->value());
    // The presses are saved as rebuilt from the parsed milliseconds, not as typed.
    settings.setValue(QStringLiteral("classroom/presses"), PressesText(a.pressesMs));
    // The assignment is saved and applied before the model is checked, so an unusable model is
    // still kept as the assignment and only reported.
    grades_.setAssignment(a);
    showPreview();
    if (!grades_.modelProblem().isEmpty()) {
        complain(QStringLiteral("お手本のプログラムを使えません: ") + grades_.modelProblem());
        return false;
    }
    showState();
    return true;
}

QString ClassroomWindow::ListFileName() const {
    // The name is the class name, then today's ISO date (year-month-day), then .csv.
    return QStringLiteral("%1_%2.csv")
        .arg(ClassroomConsole::ClassName(cboClass->currentIndex()),
             QDate::currentDate().toString(Qt::ISODate));
}

bool ClassroomWindow::saveList(const QString& path) {
    // Present pupils are known only with a console; without one, an empty hash is passed. The
    // assignment's own lines follow the pupils' lines.
    const QByteArray bytes =
        grades_.csv(ClassroomConsole::ClassName(cboClass->currentIndex()),
                    console_ ? console_->presentByKey() : QHash<QString, QString>()) +
        grades_.assignmentCsv();
    // QSaveFile writes to a temporary file and replaces path only on commit(), so a failed or
    // short write leaves any old list as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        complain(QStringLiteral("%1 に書き込めません。").arg(path));
        return false;
    }
    log(QStringLiteral("一覧を %1 に保存しました。").arg(path));
    return true;
}

// The simulator lies beside this program, or one folder up in a build, or on the PATH.
void ClassroomWindow::openInSimulator() {
    QTreeWidgetItem* item = lstReceived->currentItem();
    // UserRole + 2 of a received row holds the hand-in's file path. A row without one is treated
    // like no selection.
    const QString path = item ? item->data(0, Qt::UserRole + 2).toString() : QString();
    if (path.isEmpty()) {
        complain(QStringLiteral("シミュレータで開くプログラムを選んでください。"));
        return;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    QString program = FindTool(folder, QStringLiteral("zekosim"));
    if (program.isEmpty())
        program = FindTool(QDir(folder).filePath(QStringLiteral("..")), QStringLiteral("zekosim"));
    QStringList arguments{path};
    const QList<qint64>& presses = grades_.assignment().pressesMs;
    // --press is passed only when the assignment has presses, in the same seconds form the field
    // uses.
    if (!presses.isEmpty())
        arguments << QStringLiteral("--press") << PressesText(presses);
    // A failed start gets the same message as a missing program.
    if (program.isEmpty() || !QProcess::startDetached(program, arguments))
        complain(QStringLiteral("交差点信号機のシミュレータ (zekosim) が見つかりません。"));
}

// Every pupil's newest hand-in as two pictures for a worksheet, named by the pupil (as the
// received files are, so that no name reaches outside the folder): the flowchart, and the
// timing chart of the check's run, the one the list shows (run here only when it has not come
// back yet). Written in the background, so that one pupil's hand-in never holds up the window.
bool ClassroomWindow::savePictures(const QString& folder) {
    // The writer and its dialog are created on the first save and reused after that, so their
    // connections are made only once.
    if (!pictures_) {
        pictures_ = new ClassPicturesWriter(this);
        dlgPictures = new QProgressDialog(this);
        dlgPictures->setWindowTitle(QStringLiteral("図を保存"));
        dlgPictures->setCancelButtonText(QStringLiteral("中止"));
        dlgPictures->setWindowModality(Qt::NonModal);
        dlgPictures->setMinimumDuration(0);
        // With neither auto close nor auto reset, the dialog stays up until picturesSaved hides
        // it, even once progress reaches its maximum.
        dlgPictures->setAutoClose(false);
        dlgPictures->setAutoReset(false);
        // The dialog is kept hidden until a writing starts.
        dlgPictures->reset();
        dlgPictures->hide();
        // 中止 only raises the writer's flag. The dialog stays up until finished arrives with
        // cancelled true.
        connect(dlgPictures, &QProgressDialog::canceled, pictures_, &ClassPicturesWriter::cancel);
        connect(pictures_, &ClassPicturesWriter::progress, this,
                [this](int done, int total, const QString& name) {
                    // done counts pupils already finished, so the label counts from one: done 0 of
                    // 30 reads 1 / 30.
                    dlgPictures->setMaximum(total);
                    dlgPictures->setValue(done);
                    dlgPictures->setLabelText(
                        QStringLiteral("%1 さんの図を保存しています（%2 / %3 人）")
                            .arg(name)
                            .arg(done + 1)
                            .arg(total));
                });
        connect(pictures_, &ClassPicturesWriter::finished, this, &ClassroomWindow::picturesSaved);
    }
    QList<PupilPictures> pupils;
    for (const QString& key : grades_.names()) {
        const ClassGrades::Pupil& pupil = *grades_.pupil(key);
        const ClassGrades::Version& newest = pupil.newest();
        // The list's run, pupil.result.run, is passed along so the writer can reuse it instead of
        // running the check again.
        pupils.append({pupil.name, newest.lines, newest.path, pupil.result.run, key});
    }
    const bool started =
        pictures_->start(pupils, folder, ClassroomConsole::ClassName(cboClass->currentIndex()),
                         grades_.assignment());
    // When a pass is already running, the folder, the button and the dialog are left as they are.
    if (!started)
        return false;
    picturesFolder_ = folder;
    cmdSavePictures->setEnabled(false);
    // The maximum is at least 1, so an empty class does not leave minimum and maximum both at 0,
    // which would show a busy indicator.
    dlgPictures->setMaximum(std::max(1, int(pupils.size())));
    dlgPictures->setValue(0);
    dlgPictures->show();
    return true;
}

void ClassroomWindow::picturesSaved(int saved, const QStringList& notes, const QStringList& failed,
                                    bool cancelled) {
    // The dialog is hidden and the button enabled again only here.
    dlgPictures->hide();
    cmdSavePictures->setEnabled(true);
    log(QStringLiteral("%1 人分の図を %2 に保存しました。%3")
            .arg(saved)
            .arg(picturesFolder_, cancelled ? QStringLiteral("（中止しました）") : QString()));
    // Notes come first, then one line of failures joined with 、, and all of it is joined with 。
    // for the state label and the log. Example: failed [A（タイムチャート）, B（フローチャート）] adds 図を保存できなかった生徒:
    // A（タイムチャート）、B（フローチャート）.
    QStringList said = notes;
    if (!failed.isEmpty())
        said.append(QStringLiteral("図を保存できなかった生徒: ") +
                    failed.join(QStringLiteral("、")));
    if (!said.isEmpty())
        complain(said.join(QStringLiteral("。")));
}
