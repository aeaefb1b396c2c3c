/*
 * Turns each SendOutcome into the text the pupil sees; the refusals TooLarge, NotEncodable and
 * NoServer open with one shared failure line and a line break, while outcomes that still wait for
 * delivery stand alone.
 */
#include "network/net/NetworkClient.h"
#include "network/net/ClassProtocol.h"

QString SendOutcomeText(SendOutcome outcome) {
    const QString failed = QStringLiteral("送信できませんでした。\r\n");
    switch (outcome) {
    case SendOutcome::Sent:
        return QStringLiteral("送信しました。");
    case SendOutcome::TooSoon:
        return QStringLiteral("少し待ってから送ってください。");
    case SendOutcome::TooLarge:
        // The limits are taken from ClassProtocol, so the text follows any change to them.
        return failed + QStringLiteral("プログラムが大きすぎます（%1 行、1 行 %2 文字まで）。")
                            .arg(ClassProtocol::MaxLines)
                            .arg(ClassProtocol::MaxLineLength);
    case SendOutcome::NotEncodable:
        return failed + QStringLiteral("プログラムファイルに書けない文字があります。");
    case SendOutcome::Undelivered:
        return QStringLiteral("先生にまだ届いていません");
    case SendOutcome::NoServer:
        return failed + QStringLiteral("サーバに接続していません。");
    case SendOutcome::NotKept:
        return QStringLiteral("先生に届くまで、このパソコンに残せませんでした");
    case SendOutcome::NetworkClosed:
        return QStringLiteral("先生がネットワークを閉じているので、まだ届いていません。"
                              "開いたら送ります。");
    }
    // Reached only by a value outside the enumeration, which gets the bare failure line.
    return failed;
}
