/*
 * Writes a class's login cards as an A4 PDF, with cards of 90×54 mm laid out two across and five
 * down, centred on each page. WriteLoginCards keeps only the roster pupils that have a password
 * and opens a fresh owner-only file. It then passes each pupil's card rectangle to DrawCard.
 * DrawCard draws the cut line, the class and number, the name, the login and password in a
 * fixed-pitch face, and a dotted box kept for a QR code. Lengths are given in millimetres and
 * turned into device units through the writer's resolution.
 */
#include "tools/LoginCards.h"
#include "layout/Fonts.h"
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr double CardWidthMm = 90;
constexpr double CardHeightMm = 54;
constexpr int Columns = 2;
constexpr int Rows = 5;

// mm is device units per millimetre; every length on the card is a multiple of it, so the card
// comes out the same size at any PDF resolution.
void DrawCard(QPainter& painter, const QRectF& card, double mm, const QString& className,
              const RosterPupil& pupil, const QByteArray& password) {
    // The cut line: dashed, so that it is clear where the scissors go.
    painter.setPen(QPen(Qt::gray, 0.2 * mm, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(card);
    // Text area: inset 4 mm left and right and 3 mm top and bottom from the cut line.
    const QRectF inner = card.adjusted(4 * mm, 3 * mm, -4 * mm, -3 * mm);
    QFont font = painter.font();
    font.setPointSizeF(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double line = 7 * mm;
    // Text rows are 7 mm tall and take the left 62% of the inner width: 82 mm × 0.62 ≈ 50.8 mm,
    // short of the 56 mm to the left of the 26 mm box.
    QRectF row(inner.left(), inner.top(), inner.width() * 0.62, line);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1　出席番号 %2").arg(className).arg(pupil.number));
    row.translate(0, line);
    font.setPointSizeF(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, pupil.name);
    // Login and password in the fixed-pitch face, large: every character is told apart.
    QFont fixed(JapaneseFixedFamily());
    fixed.setPointSizeF(13);
    // font goes back to plain 10 pt for the labels; fixed is for the values, and the two are
    // swapped on each row.
    font.setBold(false);
    font.setPointSizeF(10);
    for (const auto& [label, value] :
         {std::pair{QStringLiteral("ログイン"), pupil.login},
          std::pair{QStringLiteral("パスワード"), QString::fromLatin1(password)}}) {
        // Each of the two rows sits one line plus 1 mm below the one before it.
        row.translate(0, line + 1 * mm);
        painter.setFont(font);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.setFont(fixed);
        painter.drawText(row.adjusted(22 * mm, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, value);
    }
    // The pupils' browser page does not exist yet: its QR code will stand here.
    const double side = 26 * mm;
    // The box is right-aligned in the inner area and centred vertically: the inner height is 48
    // mm, so the box starts 11 mm below the inner top.
    const QRectF qr(inner.right() - side, inner.top() + (inner.height() - side) / 2, side, side);
    painter.setPen(QPen(Qt::darkGray, 0.3 * mm, Qt::DotLine));
    painter.drawRect(qr);
    font.setPointSizeF(7);
    painter.setFont(font);
    painter.setPen(Qt::darkGray);
    painter.drawText(qr.adjusted(1 * mm, 1 * mm, -1 * mm, -1 * mm),
                     Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("QR コード\n（ブラウザのページ、準備中）"));
}

} // namespace

bool WriteLoginCards(const QString& path, const QString& className, const Roster& roster,
                     const QHash<QString, QByteArray>& passwords, QString* error) {
    // Only pupils whose password is known get a card, in roster order.
    QList<RosterPupil> pupils;
    for (const RosterPupil& p : roster.pupils())
        if (passwords.contains(p.login))
            pupils.append(p);
    if (pupils.isEmpty()) {
        *error = QStringLiteral("カードに書けるパスワードがありません（パスワードは作った"
                                "ときにしかわかりません。作り直すとカードにできます）。");
        return false;
    }
    // After the remove, NewOnly with owner-only permissions makes a new file; if something is
    // still at path, the open fails instead of writing into it.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("%1 に書き込めません。").arg(path);
        return false;
    }
    {
        // The writer and painter live in this block, so the painter finishes the PDF when it is
        // destroyed, before the file is flushed and checked.
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("%1 ログインカード").arg(className));
        pdf.setCreator(QStringLiteral("ゼコ君 クラスサーバ"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPainter painter(&pdf);
        // PDF resolution in dots per inch, divided by 25.4 mm per inch.
        const double mm = pdf.resolution() / 25.4;
        // The cards in the middle of the page, touching, so that one cut serves two.
        const double left = (210 - Columns * CardWidthMm) / 2 * mm;
        // Top margin (297 − 5×54)/2 = 13.5 mm; left margin above (210 − 2×90)/2 = 15 mm.
        const double top = (297 - Rows * CardHeightMm) / 2 * mm;
        for (qsizetype i = 0; i < pupils.size(); ++i) {
            // place runs from 0 to 9 on each page, so the 11th, 21st and later cards start new
            // pages; place 3 is column 1, row 1.
            const int place = int(i % (Columns * Rows));
            if (i > 0 && place == 0)
                pdf.newPage();
            const QRectF card(left + (place % Columns) * CardWidthMm * mm,
                              top + (place / Columns) * CardHeightMm * mm, CardWidthMm * mm,
                              CardHeightMm * mm);
            DrawCard(painter, card, mm, className, pupils.at(i),
                     passwords.value(pupils.at(i).login));
        }
    }
    // On failure the partly written file is removed, so no incomplete file of passwords is left
    // behind.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1 に書き込めません。").arg(path);
        file.remove();
        return false;
    }
    return true;
}
