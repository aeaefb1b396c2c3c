/*
 * Builds the title window: a fixed 320 by 240 frameless dialog with a picture, a version label,
 * four role captions and an OK button that accepts it. The constructor sets the version text,
 * plays the opening sound, lays out and centres the window, then may animate an outline of its
 * final geometry. ShowAboutBox runs a fresh instance modally.
 */
#include "shell/frmSplash.h"
#include "ZekoVersion.h"
#include "shell/AnimateSplash.h"
#include "shell/Sound.h"
#include "shell/SplashPicture.h"
#include "shell/Twips.h"
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {} // namespace

QStringList frmSplash::MemberTexts() {
    return {QStringLiteral("企画・設計"), QStringLiteral("プログラム"), QStringLiteral("ボード"),
            QStringLiteral("テスト")};
}

frmSplash::frmSplash(QWidget* owner, int twipsPerPixel, bool animate)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    // Closing does not delete the dialog, which matters because ShowAboutBox holds the instance on
    // the stack.
    setAttribute(Qt::WA_DeleteOnClose, false);
    picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(SplashPicture()));
    picture->setGeometry(0, 0, 320, 240);

    lblVersion = new QLabel(this);
    // Background fill is needed for the grey Window colour to be painted behind the text.
    lblVersion->setAutoFillBackground(true);
    QPalette grey = lblVersion->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    grey.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
    lblVersion->setPalette(grey);
    QFont versionFont = lblVersion->font();
    versionFont.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                             QStringLiteral("IPAGothic")});
    versionFont.setBold(true);
    lblVersion->setFont(versionFont);

    const QStringList members = MemberTexts();
    // There are exactly four captions, matching lblMember and the four places in
    // SetSplashFormControls.
    for (int i = 0; i < 4; ++i) {
        lblMember[i] = new QLabel(members[i], this);
        lblMember[i]->setAttribute(Qt::WA_TranslucentBackground);
        QFont f = lblMember[i]->font();
        f.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                       QStringLiteral("DejaVu Serif"), QStringLiteral("IPAPMincho")});
        f.setBold(true);
        lblMember[i]->setFont(f);
        QPalette p = lblMember[i]->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        lblMember[i]->setPalette(p);
    }

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setStyleSheet(QStringLiteral("QPushButton { background-color: white; }"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    tx_ = twipsPerPixel > 0 ? twipsPerPixel : WidgetTwipsPerPixel(this);

    // The load.
    lblVersion->setText(
        QStringLiteral(" Version %1.%2 ").arg(ZekoMajorVersion).arg(ZekoMinorVersion));
    PlayResourceSound(101, QStringLiteral("OPENINGWAVE"));
    // This runs after the version text is set, so adjustSize fits the label to it.
    SetSplashFormControls();
    if (animate)
        AnimateSplash();
}

void frmSplash::SetSplashFormControls() {
    // No border and no title bar: the widget is the client area.
    setFixedSize(320, 240);
    const int points = LayoutFontPoints(tx_, 12);
    // Every direct child first gets LayoutFontPoints for 12; the next line then overrides the
    // button with the value for 9, so the order matters.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        SetFontPoints(w, points);
    SetFontPoints(cmdOK, LayoutFontPoints(tx_, 9));

    cmdOK->setGeometry(235, 5, 80, 20);
    lblVersion->move(160, 130);
    lblVersion->adjustSize();
    // The captions form a two-by-two grid: two per row, with rows 30 pixels apart.
    const QPoint places[4] = {{70, 170}, {180, 170}, {70, 200}, {180, 200}};
    for (int i = 0; i < 4; ++i) {
        lblMember[i]->move(places[i]);
        lblMember[i]->adjustSize();
    }
    CentreOnScreen(this);
}

void frmSplash::AnimateSplash() {
    // Uses geometry() after SetSplashFormControls has sized and centred the window.
    AnimateOutline(geometry());
}

void ShowAboutBox(QWidget* owner) {
    frmSplash about(owner);
    about.setWindowModality(Qt::ApplicationModal);
    about.exec();
}
